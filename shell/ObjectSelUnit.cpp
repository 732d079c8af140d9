#include "shell/ObjectSelUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "shell/StringGrid.h"
#include "shell/WordWrapUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

ObjectSelUnit::TPicker& picker()
{
    static ObjectSelUnit::TPicker p;
    return p;
}

} // namespace

TObjectSelWin::TObjectSelWin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ObjectSelWin"));
    setWindowTitle(LngUnit::translateGerman(" Objekt auswählen"));
    resize(376, 422);
    Grid = new TStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColCount(2);
    Grid->setFixedCols(0);
    Grid->setFixedRows(1);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->horizontalHeader()->setStretchLastSection(true);
    OkBtn = new QPushButton(LngUnit::translateGerman("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    ESCBtn = new QPushButton(LngUnit::translateGerman("Abbrechen"), this);
    ESCBtn->setObjectName(QStringLiteral("ESCBtn"));
    AllBtn = new QPushButton(LngUnit::translateGerman("Alle auswählen"), this);
    AllBtn->setObjectName(QStringLiteral("AllBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OkBtn);
    buttons->addWidget(ESCBtn);
    buttons->addStretch();
    buttons->addWidget(AllBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid, 1);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(ESCBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(AllBtn, &QPushButton::clicked, this, [this] { done(5); });
    connect(Grid, &QAbstractItemView::clicked, this, [this] { GridClick(); });
    // A row chosen with the arrow keys (or Space) is chosen as by a click: OK takes it, and Return with it.
    connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (Grid->selectionModel()->hasSelection())
            GridClick();
    });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { GridDblClick(); });
}

void TObjectSelWin::GridClick()
{
    OkBtn->setEnabled(Grid->row() > 0);
    OkBtn->setDefault(OkBtn->isEnabled());
}

void TObjectSelWin::GridDblClick()
{
    if (Grid->row() > 0)
        done(1);
}

namespace ObjectSelUnit {

QString idCellText(int64_t id)
{
    const QString digits = QString::number(id);
    return QString(2 * std::max<qsizetype>(0, 3 - digits.size()), QLatin1Char(' ')) + digits;
}

namespace {

struct TPickRow
{
    QString first;
    QString second;
    int64_t id = 0;
};

// Shows the window over the rows (one empty data row when there are none) under the two captions; the id of
// the row chosen with OK, AllChosen for "Alle auswählen", else 0.
int64_t showPicker(const QString& caption0, const QString& caption1, const QList<TPickRow>& rows, bool allowAll)
{
    TObjectSelWin window(QApplication::activeWindow());
    TStringGrid* grid = window.Grid;
    grid->setRowCount(std::max(static_cast<int>(rows.size()), 1) + 1);
    grid->setCell(0, 0, caption0);
    grid->setCell(1, 0, caption1);
    for (int i = 0; i < rows.size(); ++i) {
        grid->setCell(0, i + 1, rows.at(i).first);
        grid->setCell(1, i + 1, rows.at(i).second);
    }
    // A door's name is longer than an id: the first column is as wide as what it shows, within half the window.
    WordWrapUnit::autoSizeGridColumns(grid, false, window.width() / 2);
    // Nothing shows chosen while OK is off.
    WordWrapUnit::clearGridSelection(grid);
    window.OkBtn->setEnabled(false);
    window.AllBtn->setEnabled(allowAll);
    grid->setFocus();
    const int result = window.exec();
    const int row = grid->row();
    if (result == 5)
        return AllChosen;
    if (result == 1 && row > 0 && row <= rows.size())
        return rows.at(row - 1).id;
    return 0;
}

} // namespace

int64_t pickFromList(const QList<TPickEntry>& entries, bool allowAll)
{
    if (entries.isEmpty())
        return 0;
    if (picker())
        return picker()(entries, allowAll);
    QList<TPickRow> rows;
    rows.reserve(entries.size());
    for (const TPickEntry& entry : entries)
        rows.append({idCellText(entry.id), QLatin1Char(' ') + entry.text, entry.id});
    return showPicker(QStringLiteral(" ID"), QLatin1Char(' ') + UnitMorvek100::getText(2), rows, allowAll);
}

int64_t pickBuilding()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    TItemList ids;
    if (db == nullptr || !db->getActiveIdsOfClass(RecordClass::Building, &ids))
        return 0;
    QList<TPickEntry> entries;
    entries.reserve(ids.count());
    for (int64_t id : ids.ids())
        if (!UnitMorvek100::isHiddenFromUser(id))
            entries.append({QString::fromUtf8(db->getCachedDisplayText(id, true)), id});
    // Stable, so buildings of one name stay in id order.
    std::stable_sort(entries.begin(), entries.end(), [](const TPickEntry& a, const TPickEntry& b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    return pickFromList(entries, false);
}

int64_t pickDoorOnFloor(int64_t buildingId, const QString& floor)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (db == nullptr || buildingId <= 0)
        return 0;
    TItemList doors;
    UnitMorvek100::getRecordsOfBuilding(RecordClass::Door, buildingId, doors);
    QList<TPickRow> rows;
    for (int64_t id : doors.ids()) {
        if (db->getValueW(id, "flr") != floor || UnitMorvek100::isHiddenFromUser(id))
            continue;
        const QString room =
            BasicsUnit::trimBlanks(db->getValueW(id, "romn") + QLatin1Char(' ') + db->getValueW(id, "rom"));
        // The display name without the extra text the list formatter puts after a tab.
        const QString name = QString::fromUtf8(db->getCachedDisplayText(id, false)).section(QLatin1Char('\t'), 0, 0);
        rows.append({name, room, id});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TPickRow& a, const TPickRow& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (TPickRow& row : rows) {
        row.first.prepend(QLatin1Char(' '));
        row.second.prepend(QLatin1Char(' '));
    }
    // A floor without doors still shows the window, with its one empty row.
    return showPicker(QLatin1Char(' ') + UnitMorvek100::getDoorCaption().text,
                      QLatin1Char(' ') + UnitMorvek100::getText(87), rows, false);
}

void setPicker(TPicker p)
{
    picker() = std::move(p);
}

} // namespace ObjectSelUnit
