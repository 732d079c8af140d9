#pragma once

#include "foundation/ItemListUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"

#include <QAbstractListModel>
#include <QListView>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class TMiniDB;

// The record lists of the pages and the pickers: one builder that filters, searches and sorts the records of
// a class, the list views it fills, the search suggestions, and the combos with their fixed entries.
namespace UnitMorvek100Win {

using TListEntry = UnitMorvek100::TNamedItem;
using TListEntries = UnitMorvek100::TNamedItems;

// Picker objects: no record, the building's own locking system, and "all".
constexpr int64_t NoneObject = 0;
constexpr int64_t OwnSystemObject = 1001;
constexpr int64_t AllObject = 2147483647;

// Put in front of a copy's text, below its mother.
inline const QString DaughterMark = QStringLiteral(" \u00bb ");

// ---------------------------------------------------------------- the list model and its view

// Entries (text, record id) with an optional check box each, and rows drawn taller to set groups apart.
class TRecordListModel : public QAbstractListModel
{
public:
    enum Roles
    {
        IdRole = Qt::UserRole + 1,
        // True for the last row of a group, which the delegate draws taller.
        GroupEndRole
    };
    explicit TRecordListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setCheckable(bool on) { m_checkable = on; }
    bool checkable() const { return m_checkable; }
    // Replaces every row; checked (when given) holds one flag per entry.
    void setEntries(TListEntries entries, std::vector<bool> checked = {});
    void setGroupEnds(std::vector<bool> ends);
    const TListEntries& entries() const { return m_entries; }
    bool isChecked(int row) const { return row >= 0 && row < static_cast<int>(m_checked.size()) && m_checked[row]; }
    bool isGroupEnd(int row) const
    {
        return row >= 0 && row < static_cast<int>(m_groupEnds.size()) && m_groupEnds[row];
    }
    int rowOfId(int64_t id) const;

private:
    TListEntries m_entries;
    std::vector<bool> m_checked;
    std::vector<bool> m_groupEnds;
    bool m_checkable = false;
};

// Draws the last row of a group 7/4 as tall, so the groups stand apart.
class TRecordListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row's own part at the top; the extra height stays empty below it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A page's record list or check list.
class TRecordListBox : public QListView
{
public:
    explicit TRecordListBox(QWidget* parent = nullptr, bool checkable = false);
    TRecordListModel* recordModel() const { return m_model; }
    // Rows may differ in height (the group spacing of lists sorted by locking code).
    void setVariableItemHeight(bool on);
    bool variableItemHeight() const { return m_variableHeight; }
    int count() const { return m_model->rowCount(); }
    int64_t idAt(int row) const;
    QString textAt(int row) const;
    // 0 when nothing is selected.
    int64_t selectedId() const;
    // False (selection cleared) when the id is not listed.
    bool selectId(int64_t id);

private:
    TRecordListModel* m_model;
    bool m_variableHeight = false;
};

// ---------------------------------------------------------------- list builders

// The locale whose collation orders names as the pages list them, in the program's language ("Öztürk" among the
// O), not by code point.
QLocale collationLocale();
// Entries by text in the pages' order; equal texts keep their order.
void sortByName(TListEntries& list);

// The search text of a search field: trimmed; "alle anzeigen" in any case is no search.
QString prepareSearchText(const QString& text);
// The text before the last blank (before the last tab's last blank for texts with tabs), trimmed of
// characters below 33; '' when there is none.
QString groupPrefix(const QString& text);

// The entries of the ids in sort order, each mother of a listed copy before it; none without ids or when the
// cancel counter changed meanwhile (a new keystroke). systemFilter AllObject filters nothing. With suggestions
// the group prefixes met at least twice, after "alle anzeigen".
std::unique_ptr<TListEntries> buildFilteredList(int recordClass, const TItemList* ids, const QString& searchText,
                                                bool activeOnly, bool wholeText, bool withCopies, int64_t systemFilter,
                                                const int* cancelCounter, QStringList* suggestions);
// The list built last without a search for the class and copy grouping, while it stands for the records as they
// are: a number that tells it apart from every other list made, 0 when there is none (lists with copies below
// their mothers, or sorted by position, are not kept).
uint64_t keptFullList(int recordClass, bool withCopies);
// The places in that list of the rows buildFilteredList would list for the search (an empty search lists all),
// in order; false when that list is no longer kept or does not stand for these ids and filters.
bool narrowKeptList(uint64_t fullList, int recordClass, const TItemList* ids, const QString& searchText,
                    bool activeOnly, bool wholeText, bool withCopies, int64_t systemFilter, std::vector<int32_t>& rows);
// Fills the list keeping its selected record; a cancelled build keeps the old content.
void fillRecordListBox(TRecordListBox* box, int recordClass, const TItemList* ids, QComboBox* searchCombo,
                       bool wholeText, bool withCopies, int64_t systemFilter, const int* cancelCounter);
// The linked records checked and, with showUnlinked, the others unchecked. Filters of 0 filter nothing.
void fillRecordCheckListBox(TRecordListBox* box, int recordClass, const TItemList* linkedIds, QComboBox* searchCombo,
                            bool showUnlinked, bool withCopies, int64_t excludedId, int64_t systemFilter,
                            int64_t buildingFilter);
// The active records of the class, in id order, without those the user's restrictions hide: what the windows
// gather for their own lists, so that none shows a record the pages' lists leave out.
void getListedIdsOfClass(TMiniDB& db, int recordClass, TItemList& ids);
// Adds checked ids that are missing and removes unchecked ones; the list is made when there is none.
void collectCheckedIds(const TRecordListBox* box, std::unique_ptr<TItemList>& ids);
bool addRecordClassCaption(int recordClass, TListEntries* list);

// ---------------------------------------------------------------- combos

// The shared locking-system list ("-" first), and the filter list the locking plan reads ("all" first).
TListEntries& keySystemList();
TListEntries& keySystemFilterList();

void setComboEntries(QComboBox* combo, const TListEntries& entries);
int64_t comboObject(const QComboBox* combo, int index);
void fillComboKeepSelection(QComboBox* combo, const TListEntries& list);
void fillKeySystemLists();
void fillKeySystemFilterCombo(QComboBox* combo, bool keepFirst);
int64_t findKeySystemByName(const QString& name);
TListEntries newBuildingList(bool withAll, bool hideHidden);
void fillBuildingFilterCombos();
void fillIdCombo(QComboBox* combo, const TItemList& ids, bool withDash, int64_t selectId);
void fillClassCombo(QComboBox* combo, int recordClass, int64_t selectId);
// A combo of many records picked by typing part of a name: the entries that hold the typed text, in any case,
// drop down as one types, and picking one selects it as a pick from the list does; so does a whole name typed,
// in any case, when one record bears it. Other text stays in the field when the combo is left, with no entry
// selected: it names nobody, and what was shown before it is not what the user asked for. settled runs whenever
// the field was decided so, on leaving it or on Enter.
void makeTypeAheadCombo(QComboBox* combo, std::function<void()> settled = {});

// What the field of a type-ahead combo names. Its text is the shown entry's, or was typed: then it names the one
// entry whose text or record name it is, in any case; a name several records bear names none of them.
struct TTypedEntry
{
    int64_t id = 0;     // the record named, 0 for none
    QString text;       // the field's text, trimmed
    bool typed = false; // the text is not the shown entry's
    int bearers = 0;    // typed: the entries whose text or record name it is
};
TTypedEntry typedEntry(const QComboBox* combo);
// Decides the field: selects the entry it names, reported as activated as a pick from the list is, or leaves the
// text standing with no entry selected.
TTypedEntry settleTypedEntry(QComboBox* combo);
// Why typed text names no record of the class, for the user; empty where it names one or the field is empty.
QString typedEntryRefusal(const TTypedEntry& entry, int recordClass);
// system 0: all buildings; 1001: only buildings with their own system.
void fillBuildingCombo(QComboBox* combo, int64_t selectId, int64_t system);
void selectComboId(QComboBox* combo, int64_t id);
// The selected entry's object; the 1001 entry answers ownSystemValue.
int64_t getComboId(const QComboBox* combo, int64_t ownSystemValue);
void fillAreaCombo(QComboBox* combo);
void fillDepartmentCombo(QComboBox* combo, bool withAll);
void fillCompanyCombo(QComboBox* combo, bool withAll);
void fillPersonChoiceCombo(QComboBox* combo, bool withFirst);
// selectId 0 keeps the selected template.
void fillTemplateCombo(QComboBox* combo, int dataSetKind, int transferType, int64_t selectId);

} // namespace UnitMorvek100Win
