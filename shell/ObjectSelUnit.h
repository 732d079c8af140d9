#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QPushButton;
class TStringGrid;

// A small modal window for picking one record out of a list a caller prepared (names with their ids).
class TObjectSelWin : public QDialog
{
    Q_OBJECT
public:
    explicit TObjectSelWin(QWidget* parent = nullptr);

    TStringGrid* Grid = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* ESCBtn = nullptr;
    QPushButton* AllBtn = nullptr;

    void GridClick();
    void GridDblClick();
};

namespace ObjectSelUnit {

struct TPickEntry
{
    QString text;
    int64_t id = 0;
};

constexpr int64_t AllChosen = -1;

// The chosen id; 0 when nothing was chosen or the list is empty; AllChosen for "Alle auswählen".
int64_t pickFromList(const QList<TPickEntry>& entries, bool allowAll);
// The active buildings by name; the chosen building's id, 0 when none.
int64_t pickBuilding();
// The building's doors whose "flr" is the floor exactly, by name with their room; the chosen door, 0 when none.
// The window shows even for a floor without doors; it does not go through the picker below.
int64_t pickDoorOnFloor(int64_t buildingId, const QString& floor);
// The id cell of a row: short ids are padded with two blanks per missing digit up to three.
QString idCellText(int64_t id);

// Answers pickFromList in place of its window (tests); nullptr restores the window.
using TPicker = std::function<int64_t(const QList<TPickEntry>& entries, bool allowAll)>;
void setPicker(TPicker picker);

} // namespace ObjectSelUnit
