#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

class QListWidget;
class QPushButton;
class QRadioButton;
class TStringGrid;

// The kinds of data a locking plan holds: 18 column kinds of the cylinder list (area 1) and 4 row kinds of the
// group-key block (area 2). A kind is its place in this order; area and index follow from it.
namespace PlanKinds {

enum Kind : int
{
    Position = 0,
    LockingNumber,
    Door,
    Room,
    RoomNumber,
    SingleKey,
    KeyCount,
    Cylinder,
    CylinderCount,
    CylinderType,
    LengthA,
    LengthB,
    Surface,
    Building,
    Floor,
    KeyRemark,
    CylinderRemark,
    DoorRemark,
    GroupKey,
    KeyType,
    GroupKeyCount,
    Group,
    Count
};
constexpr int ColumnKinds = 18;
constexpr int RowKinds = 4;

inline int areaOf(int kind)
{
    return kind < ColumnKinds ? 1 : 2;
}
inline int indexOf(int kind)
{
    return kind < ColumnKinds ? kind : kind - ColumnKinds;
}
// -1 for an area or index outside the kinds.
inline int kindOf(int area, int index)
{
    if (area == 1 && index >= 0 && index < ColumnKinds)
        return index;
    if (area == 2 && index >= 0 && index < RowKinds)
        return ColumnKinds + index;
    return -1;
}
// The id of the kind's default title words in the locking-plan language file.
int wordId(int kind);
// The caption the window shows for the kind, in the program's language.
QString caption(int kind);

} // namespace PlanKinds

// One area definition: a cell the user named as title or first data cell of a kind.
struct TIndiDefRec
{
    uint8_t area = 0;
    int32_t index = 0;
    QString titleText;
    int32_t dataCol = -1;
    int32_t dataRow = -1;
    int32_t titleCol = -1;
    int32_t titleRow = -1;
};

// The area definitions of the locking-plan import, with the last definitions file and sheet file; the
// ".pis" files hold them.
class TIndiDefList
{
public:
    int count() const { return static_cast<int>(m_items.size()); }
    const TIndiDefRec& at(int i) const { return m_items[static_cast<size_t>(i)]; }
    TIndiDefRec& at(int i) { return m_items[static_cast<size_t>(i)]; }
    void append(const TIndiDefRec& rec) { m_items.push_back(rec); }
    void removeAt(int i) { m_items.erase(m_items.begin() + i); }
    void clear() { m_items.clear(); }

    bool modified = false;
    QString lastDefinitionsFile;
    QString lastSheetFile;

    int getDataColumn(int kind) const;
    int getDataRow(int kind) const;
    QString getTitleText(int kind) const;
    int getHeaderRow() const;
    int getGroupKeyHeaderColumn() const;
    int getFirstDataRow() const;
    int getFirstMatrixColumn() const;
    int getAreaAtCell(int col, int row) const;
    // One line per definition of the cell ("manuelle Definition: Daten" / "... Überschrift"), each ending in a
    // line break.
    QString getCellDefinitionText(int col, int row) const;
    static void addAutoTitle(TIndiDefList& list, int area, int col, int row);

    // False with the list unchanged when the file cannot be read; false with the list emptied when it lacks
    // the format line.
    bool loadFromFile(const QString& fileName);
    bool loadFromBytes(const QByteArray& bytes);
    // The file appears whole or not at all: a failed write keeps the file that was there.
    bool saveToFile(const QString& fileName) const;
    QByteArray toBytes() const;

private:
    std::vector<TIndiDefRec> m_items;
};

// The dialog that tells what the current cell of the plan grid is.
class TImportPlanDefForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportPlanDefForm(QWidget* parent = nullptr);

    QRadioButton* TitleRadio;
    QRadioButton* DataRadio;
    QRadioButton* NothingRadio;
    QListWidget* Box1;
    QListWidget* Box2;
    QPushButton* OkBtn;
    QPushButton* EscBtn;

    // Shows the dialog for the cell; true when it ended with OK.
    bool editCell(TStringGrid* grid, int col, int row);
    // Prepares the dialog for the cell without showing it (editCell, and tests that drive the controls).
    void prepare(TStringGrid* grid, int col, int row);
    void OkBtnClick();
    void RadioClick();

private:
    void refill();
    TStringGrid* m_grid = nullptr;
};

namespace ImportPlanDefUnit {

QString getText(int number);

// The saved definitions of the run; null until the import window or the dialog made them.
TIndiDefList* savedDefinitions();
TIndiDefList& ensureSavedDefinitions();
void freeSavedDefinitions();

// On the saved list, for the cell given by the grid's text there and its position.
void defineTitle(int area, int index, const QString& cellText, int col, int row);
void defineData(int area, int index, int col, int row);
void removeDefinitionsAtCell(int col, int row);

TImportPlanDefForm* defForm();
void freeDefForm();

} // namespace ImportPlanDefUnit
