#pragma once

#include "foundation/ItemListUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QFontMetrics;
class QPainter;
class QSplitter;
class QLabel;
class QListView;
class QMenu;
class QAction;
class TMiniDB;

// What the record list filters by; a filter whose combo is hidden is off.
struct TListingFilters
{
    int64_t building = 0; // 0: all buildings
    bool departmentOn = false;
    QString department; // the combo's text
    bool companyOn = false;
    QString company;
    int externIndex = -1; // 1 internal only, 2 external only, else all
    std::function<bool(int64_t)> hook1;
    std::function<bool(int64_t)> hook2;
};

// The ids a record list shows before the search: the records of its classes (inactive ones too when asked),
// narrowed by building (sub-buildings included), department, company, internal/external and the page's hooks.
class TListingLogic
{
public:
    int recordClass = 0;
    int secondClass = 0;
    bool showInactive = false;

    void collectIds(TMiniDB& db, const TListingFilters& filters, TItemList& ids) const;
};

// One line of a record list: its display text and its record id.
struct TListEntry
{
    QString text;
    int64_t id = 0;
};

// The display list of ids through the main window's list builder: unknown records (and inactive ones unless
// listed on purpose) left out, the search applied to the text before a tab unless wholeText ("alle anzeigen"
// searches nothing), in the class's sort order; withCopies puts each listed copy below its mother.
std::vector<TListEntry> buildDisplayList(TMiniDB& db, int recordClass, const TItemList& ids, const QString& searchText,
                                         bool withInactive, bool wholeText = false, bool withCopies = false);
// The same list as the builder hands it out: a list it keeps for the next search is shared, not copied.
UnitMorvek100::TNamedItems buildDisplayItems(TMiniDB& db, int recordClass, const TItemList& ids,
                                             const QString& searchText, bool withInactive, bool wholeText,
                                             bool withCopies);

// The list box's rows: the entries made, all of them or only those a search left.
class TRecordListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    static constexpr int IdRole = Qt::UserRole;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Every entry shown.
    void setEntries(UnitMorvek100::TNamedItems entries);
    // Only the entries at these places, in this order; the entries stay as they were made.
    void showOnly(std::vector<int32_t> places);
    int64_t idAt(int row) const;
    int rowOf(int64_t id) const;
    // The rows shown.
    std::vector<TListEntry> entries() const;
    // The entries made, shown or not.
    int madeCount() const { return static_cast<int>(m_entries.size()); }
    // The width the widest entry made needs in the font, its right part after the gap; measured once per entries.
    int widestEntry(const QFont& font) const;

private:
    const UnitMorvek100::TNamedItem& entryAt(int row) const;

    UnitMorvek100::TNamedItems m_entries;
    bool m_narrowed = false;
    std::vector<int32_t> m_shown;
    mutable int m_widest = -1;
};

// Draws a list item's text before a tab on the left and the text after it on the right, on one line.
class TTabbedItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The searchable, filterable record list on the left of a record page.
class TListingFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TListingFrame(QWidget* parent = nullptr);
    ~TListingFrame() override;

    void setRecordClasses(int recordClass, int secondClass, int width, int height);
    void fillList();
    // The ids shown, in display order; the caller owns the list.
    std::unique_ptr<TItemList> getListedIds() const;
    void selectFirstIfNone();

    // The list's selection as a record id (0 none), and selecting by id.
    int64_t selectedId() const;
    bool selectId(int64_t id);
    void clearSelection();
    int count() const;
    // Forgets the search text and turns every filter back to its all-entry, without making the list anew: what
    // one login searched for is not the next one's list, which the next fill makes whole.
    void clearSearch();

    TListingLogic& logic() { return m_logic; }
    const TListingLogic& logic() const { return m_logic; }
    uint32_t fillCounter() const { return m_fillCounter; }
    // The search looks at the whole item text, the detail after the tab too.
    bool listOption = false;
    bool buildingSearchOffered = false;
    std::function<bool(int64_t)> filterHook1;
    std::function<bool(int64_t)> filterHook2;

    QLabel* captionLabel() const { return m_caption; }
    QComboBox* seekCombo() const { return m_seek; }
    QComboBox* houseCombo() const { return m_house; }
    QComboBox* sysCombo() const { return m_sys; }
    QComboBox* deptCombo() const { return m_dept; }
    QComboBox* companyCombo() const { return m_company; }
    QComboBox* externCombo() const { return m_extern; }
    QListView* listBox() const { return m_list; }
    TRecordListModel* model() const { return m_model; }

    // The filters as the visible combos hold them.
    TListingFilters currentFilters() const;

    // The width the list needs to show its widest entry whole, frame and scroll bar included.
    int neededWidth() const;

signals:
    // The user picked a row (left or right click, or keyboard).
    void recordClicked(int64_t id);
    // The list's entries were made anew.
    void entriesMade();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SeekComboChange();
    void comboChanged(QComboBox* combo);
    void ListingPopupPopup();
    void SeekBuildings1Click();
    void selectAllEntry(QComboBox* combo);
    QLabel* filterLabel(const char* name, const QString& text);
    void placeFilterRows();

    TListingLogic m_logic;
    uint32_t m_fillCounter = 0;
    // The shell's list that the model's entries were made as, while they are every entry without a search: a
    // search then only chooses among them.
    uint64_t m_madeList = 0;
    // Whether the last list made without a search was kept: when not (copies listed, or a sort by position), a
    // search builds only the rows it finds.
    bool m_listsKept = true;
    QFrame* m_top = nullptr;
    QLabel* m_caption = nullptr;
    QComboBox* m_seek = nullptr;
    QComboBox* m_house = nullptr;
    QComboBox* m_sys = nullptr;
    QComboBox* m_dept = nullptr;
    QComboBox* m_company = nullptr;
    QComboBox* m_extern = nullptr;
    QLabel* m_inHouse = nullptr;
    QLabel* m_inSys = nullptr;
    QLabel* m_inDept = nullptr;
    QLabel* m_inCompany = nullptr;
    QListView* m_list = nullptr;
    TRecordListModel* m_model = nullptr;
    QMenu* m_listingPopup = nullptr;
    QAction* m_seekBuildings = nullptr;
};

namespace ListingFrameUnit {
// The text of the department combo's all-entry, in the current language.
QString allDepartmentsText();
// The selected item's id of a combo (its item data), 0 when none.
int64_t comboId(const QComboBox* combo);

// A text with a tab on one line of a cell: the part before the tab on the left, the part after it right-aligned,
// each shortened with an ellipsis where both do not fit, so that neither is drawn over the other.
struct TTabbedLine
{
    QString left;
    QString right;
    QRect leftRect;
    QRect rightRect;
};
TTabbedLine layoutTabbedText(const QFontMetrics& fm, const QString& text, const QRect& rect);
// The list, first in the splitter, keeps the width its widest entry needs, up to half the splitter and as far as
// the other side keeps its least width, until the user moves the splitter.
void keepListWidthFitted(QSplitter* splitter, TListingFrame* list);
void drawTabbedText(QPainter* painter, const QRect& rect, const QString& text);
} // namespace ListingFrameUnit
