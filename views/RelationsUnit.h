#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TField;
class TStringGrid;
namespace platform {
class ProgressSteps;
}

// Which key reaches which door and cylinder and is held by which person, as a flat table led by keys,
// persons, cylinders or doors.
namespace RelationsUnit {

struct TRelationRec
{
    int64_t keyId = 0;
    int64_t cylinderId = 0;
    int64_t doorId = 0;
    int64_t personId = 0;
};

// Every active key's relations: one per (door, person) pair, doors outer; per door or per person when the key
// has only those; one with the key alone when it has neither. With steps, one step per key; nothing once the
// user cancelled.
std::vector<TRelationRec> collectRelations(platform::ProgressSteps* steps = nullptr);
int64_t leadingId(const TRelationRec& relation, int leadingClass);
// The classes of the column groups when that class leads (itself first).
std::array<int, 4> classOrder(int leadingClass);

struct TRelationColumn
{
    const TField* field = nullptr;
    int recordClass = 0;
};

class TRelationCells;

// The rows refer to their relations; a cell is the text of the relation's record of the column's class, made once
// per record and column (TRelationCells), so a list of a million rows holds no string per row.
struct TRelationListing
{
    QStringList captions;
    // The relation each row shows.
    std::vector<size_t> relationOfRow;
    // The rows of each leading record that has more than one, as [first, end) ranges; sorting keeps them.
    std::vector<std::pair<size_t, size_t>> blocks;
    int leadingColumns = 0;
    // Shared by copies of the listing; it reads the relations the listing was made of, which must outlive it.
    std::shared_ptr<TRelationCells> cells;

    size_t rowCount() const { return relationOfRow.size(); }
    QString cell(size_t row, int column) const;
    QStringList rowCells(size_t row) const;
};

// The columns' titles in the language shown now.
QStringList columnCaptions(const std::vector<TRelationColumn>& columns);
// The rows led by the records of the class in name order, then the relations no record led; a row equal to
// one above it in its run of equal first cells is dropped.
TRelationListing listRelations(const std::vector<TRelationRec>& relations, int leadingClass,
                               const std::vector<TRelationColumn>& columns, int leadingColumns);
// Reorders the rows of each block of one leading record by the column's text; nothing for column 0.
void sortBlocks(TRelationListing& listing, int column);

} // namespace RelationsUnit

// The modal window "Liste der Beziehungen/Verknüpfungen".
class TRelationsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRelationsForm(QWidget* parent = nullptr);

    void retranslate();
    // Fills the leading combo and the field lists once.
    void initialise();
    void ListBtnClick();
    void sortByColumn(int column);
    // Gives back the relations, the rows and the grid's cells: the next opening lists anew.
    void releaseRelations();
    // Export offered over what "Auflisten" listed, to a user who prints.
    void offerExport();
    int leadingClass() const;
    const RelationsUnit::TRelationListing& listing() const { return m_listing; }
    QListWidget* fieldList(int recordClass) const;
    QCheckBox* classCheck(int recordClass) const;

    QWidget* TopPanel = nullptr;
    QLabel* LeadLabel = nullptr;
    QComboBox* LeadCombo = nullptr;
    QPushButton* ListBtn = nullptr;
    std::array<QCheckBox*, 4> ClassChecks{};
    std::array<QListWidget*, 4> FieldLists{};
    TStringGrid* Grid = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showListing();

    std::vector<RelationsUnit::TRelationRec> m_relations;
    RelationsUnit::TRelationListing m_listing;
    // The columns of the listing shown, so that a language change can title them anew.
    std::vector<RelationsUnit::TRelationColumn> m_columns;
    bool m_initialised = false;
};

namespace RelationsUnit {
TRelationsForm* relationsForm(bool create);
void destroyRelationsForm();
void showRelations();
} // namespace RelationsUnit
