#include "views/KeysHoldersUnit.h"

#include "exchange/ExcelUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "platform/DesktopServices.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "shell/ContentFormUnit.h"
#include "shell/FramesSizingUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WindowFrameUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tools/TableGridUnit.h"
#include "views/ViewsReportUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using namespace ViewsReportUi;

namespace KeysAndHoldersTableUnit {

namespace {

enum Column
{
    cKey,
    cCopy,
    cSystem,
    cKeyType,
    cStock,
    cTotal,
    cDate,
    cAction,
    cQuantity,
    cHolder,
    cDepartment,
    cNumber,
    cRemark,
    cDoor,
    cBuilding
};

// An Integer cell: the number, 0 for a text that is no number, nothing for an empty text.
void setIntegerCell(TTableRow* row, int col, const QString& text)
{
    TTableCell* cell = row->getCell(col);
    cell->rightAligned = true;
    if (text.isEmpty())
        return;
    row->setCellInteger(col, isIntegerText(text) ? text.toInt() : 0);
}

QString name(const TMiniDB& db, int64_t id)
{
    return id == 0 ? QString() : QString::fromUtf8(db.getCachedName(id));
}

} // namespace

bool isIntegerText(const QString& text)
{
    if (text == QLatin1String("0"))
        return true;
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() <= digitsFrom || text.at(digitsFrom) == QLatin1Char('0'))
        return false;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    if (text.size() < 10)
        return true;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && QString::number(value) == text;
}

void addHeaderRow(TTableRow* row)
{
    row->kind = rkHeader;
    const QStringList captions{UnitMorvek100::getKeyCaption().text,
                               UnitMorvek100::getText(115),
                               UnitMorvek100::getText(1),
                               UnitMorvek100::getText(8),
                               UnitMorvek100::getText(101),
                               german("Gesamt"),
                               german("Ausgabedatum"),
                               german("Aktion"),
                               UnitMorvek100::getText(6),
                               UnitMorvek100::getHolderCaption().text,
                               UnitMorvek100::getText(62),
                               UnitMorvek100::getText(61),
                               UnitMorvek100::getText(10),
                               UnitMorvek100::getDoorCaption().text,
                               UnitMorvek100::getBuildingCaption().text};
    for (int c = 0; c < captions.size(); ++c) {
        row->setCellText(c, captions[c]);
        row->getCell(c)->rightAligned = c == cStock || c == cTotal || c == cQuantity;
    }
}

namespace {

// What rows of one key, one holder or one key in one building share: read once per table. A key's rows
// follow each other, so its values and its places are kept only while its rows are made.
struct TRowCache
{
    struct Key
    {
        int64_t id = -1;
        QString name, system, type, stock, total;
        // The door shown per building of a holder, and that door's building (else the holder's).
        QHash<int64_t, QPair<QString, QString>> places;
    };
    struct Holder
    {
        QString name, department, number;
        int64_t building = 0;
    };
    Key key;
    // By record id, numbered as met: a table of record ids serves where a hash of some ten thousand holders
    // would miss the cache at every row.
    std::vector<int32_t> holderOfRecord;
    std::vector<Holder> holders;
    // Issue dates repeat over thousands of entries: each text is turned into a date once (NaN for none).
    QHash<QString, double> dates;
    QStringList actions = UnitMorvek100::getText(47).split(QLatin1Char(';'));
};

double issueDate(const QString& text)
{
    if (text.size() != 10)
        return std::nan("");
    YmdDate ymd = ParamsUnit::parseDateText(text, true, true);
    if (ymd == 0)
        ymd = ParamsUnit::dateTimeToYmd(QDateTime(QDate::fromString(text, Qt::ISODate), QTime()));
    const QDateTime date = ParamsUnit::ymdToDateTime(ymd);
    return date.isValid() ? ParamsUnit::utcToDateTimeDouble(date) : std::nan("");
}

void fillEntryRowCached(TMiniDB& db, TTableRow* row, const TOwnerInfo& entry, TRowCache& cache)
{
    const int64_t key = entry.itemId, holder = entry.holderId;
    row->reserveCells(ColumnCount);
    row->sortId1 = key;
    row->sortId2 = holder;
    TRowCache::Key* k = &cache.key;
    if (k->id != key)
        *k = {key,
              name(db, key),
              UnitMorvek100::getRecordLockingSystemName(key),
              UnitMorvek100::getKeyTypeShortName(&db, key),
              QString::fromUtf8(db.peekValue(key, "cnt")),
              QString::fromUtf8(db.peekValue(key, "total")),
              {}};
    if (cache.holderOfRecord.empty())
        cache.holderOfRecord.assign(static_cast<size_t>(std::max<int64_t>(db.idCapacity(), 0)) + 1, -1);
    // Ids beyond the store's (no record) share the last place; such a holder shows empty texts either way.
    const size_t slot = std::min(static_cast<size_t>(std::max<int64_t>(holder, 0)), cache.holderOfRecord.size() - 1);
    int32_t& known = cache.holderOfRecord[slot];
    if (known < 0) {
        known = static_cast<int32_t>(cache.holders.size());
        cache.holders.push_back({name(db, holder), QString::fromUtf8(db.peekValue(holder, "Abt")),
                                 QString::fromUtf8(db.peekValue(holder, "Nr")),
                                 holder != 0 ? UnitMorvek100::getBuildingOf(holder) : 0});
    }
    const TRowCache::Holder* h = &cache.holders[static_cast<size_t>(known)];
    auto place = k->places.find(h->building);
    if (place == k->places.end()) {
        int64_t door = 0, building = 0;
        UnitMorvek100::findRelatedInBuilding(key, h->building, door, building);
        place = k->places.insert(h->building, {name(db, door), name(db, building != 0 ? building : h->building)});
    }
    row->setCellText(cKey, k->name);
    if (isIntegerText(entry.copyId))
        setIntegerCell(row, cCopy, entry.copyId);
    else
        row->setCellText(cCopy, entry.copyId);
    row->setCellText(cSystem, k->system);
    row->setCellText(cKeyType, k->type);
    setIntegerCell(row, cStock, k->stock);
    setIntegerCell(row, cTotal, k->total);
    if (entry.date.size() == 10) {
        auto date = cache.dates.constFind(entry.date);
        if (date == cache.dates.constEnd())
            date = cache.dates.insert(entry.date, issueDate(entry.date));
        if (!std::isnan(*date))
            row->setCellDate(cDate, *date);
    }
    row->setCellText(cAction, cache.actions.value(UnitMorvek100::mapTransferKindCode(entry.ownerType) - 1));
    setIntegerCell(row, cQuantity, entry.quantity);
    row->setCellText(cHolder, h->name);
    row->setCellText(cDepartment, h->department);
    row->setCellText(cNumber, h->number);
    row->setCellText(cRemark, entry.remark);
    row->setCellText(cDoor, place->first);
    row->setCellText(cBuilding, place->second);
}

} // namespace

void fillEntryRow(TTableRow* row, const TOwnerInfo& entry)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || !row)
        return;
    TRowCache cache;
    fillEntryRowCached(*db, row, entry, cache);
}

bool buildKeysAndHoldersTable(TTable* table, int64_t systemId, bool withLostAndDefect, bool departmentFilterOn,
                              const QString& department, platform::ProgressSteps* steps)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!table || !db)
        return true;
    addHeaderRow(table->getRow(0));
    TItemList items, bunches;
    db->getActiveIdsOfClass(RecordClass::Key, &items);
    db->getActiveIdsOfClass(RecordClass::Bunch, &bunches);
    items.addList(&bunches);
    TRowCache cache;
    if (steps)
        steps->setMaximum(items.count());
    for (int64_t item : items.ids()) {
        if (steps && !steps->step())
            return false;
        if (systemId != AllSystems) {
            const int32_t ks = db->peekValue(item, QByteArrayLiteral("ks")).toInt();
            if ((ks < 1 ? 0 : ks) != systemId)
                continue;
        }
        const auto owners = HolderUnit::loadOwnerList(item, 0, withLostAndDefect);
        if (!owners)
            continue;
        for (int32_t i = 0; i < owners->count(); ++i) {
            const TOwnerInfo* entry = owners->at(i);
            const int kind = entry->ownerType;
            if (kind != UnitMorvek100::owAPerson && kind != UnitMorvek100::owLost && kind != UnitMorvek100::owDamaged)
                continue;
            if (departmentFilterOn && kind != UnitMorvek100::owDamaged &&
                QString::fromUtf8(db->peekValue(entry->holderId, "Abt")) != department)
                continue;
            fillEntryRowCached(*db, table->getRow(table->count()), *entry, cache);
        }
    }
    table->shareRepeatedTexts();
    return true;
}

void sortByHolders(TTable* table)
{
    if (!table)
        return;
    for (const auto& [a, b] : {std::pair{0, 9}, {1, 10}, {2, 11}, {3, 6}, {4, 9}, {5, 10}})
        table->exchangeColumns(a, b, true);
    for (int32_t r = 0; r < table->count(); ++r) {
        TTableRow* row = table->at(r);
        if (row->kind == rkHeader)
            continue;
        QString text;
        if (TTableCell* cell = row->getCell(0))
            cell->getSortText(text);
        QString folded;
        for (const QChar c : text.normalized(QString::NormalizationForm_D))
            if (c.category() != QChar::Mark_NonSpacing)
                folded += c;
        row->sortKey = folded + QStringLiteral("%1").arg(static_cast<quint64>(row->sortId2), 16, 16, QLatin1Char('0'));
    }
    table->sortRows();
}

namespace {

void markRepeated(TTable* table, bool byHolder, std::initializer_list<int> hiddenCells)
{
    if (!table)
        return;
    int64_t previous = -1;
    for (int32_t r = 0; r < table->count(); ++r) {
        TTableRow* row = table->at(r);
        if (row->kind == rkHeader)
            continue;
        const int64_t id = byHolder ? row->sortId2 : row->sortId1;
        const bool repeated = id == previous;
        for (int c : hiddenCells)
            row->getCell(c)->hidden = repeated;
        row->getCell(0)->bold = !repeated;
        previous = id;
    }
}

} // namespace

void markRepeatedKeys(TTable* table)
{
    markRepeated(table, false, {0, 2});
}

void markRepeatedHolders(TTable* table)
{
    markRepeated(table, true, {0, 1, 2});
}

} // namespace KeysAndHoldersTableUnit

using namespace KeysAndHoldersTableUnit;

TKeysAndHoldersFrame::TKeysAndHoldersFrame(QWidget* parent) : TContentFrame(parent)
{
    setObjectName(QStringLiteral("KeysAndHoldersFrame"));
    setWindowFont(this);
    setDesignSize(905, 571);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopPanel = named(new QWidget(this), "TopPanel");
    auto* top = new QHBoxLayout(TopPanel);
    auto* sortBox = named(new QGroupBox(TopPanel), "SortGroup");
    auto* sortLayout = new QHBoxLayout(sortBox);
    SortKeysRadio = named(new QRadioButton(sortBox), "SortKeysRadio");
    SortHoldersRadio = named(new QRadioButton(sortBox), "SortHoldersRadio");
    SortKeysRadio->setChecked(true);
    sortLayout->addWidget(SortKeysRadio);
    sortLayout->addWidget(SortHoldersRadio);
    SystemLabel = named(new QLabel(TopPanel), "SystemLabel");
    SystemCombo = named(new QComboBox(TopPanel), "SystemCombo");
    SystemCombo->setMinimumWidth(180);
    SystemLabel->setBuddy(SystemCombo);
    DepartmentLabel = named(new QLabel(TopPanel), "DepartmentLabel");
    DepartmentCombo = named(new QComboBox(TopPanel), "DepartmentCombo");
    DepartmentCombo->setMinimumWidth(180);
    DepartmentLabel->setBuddy(DepartmentCombo);
    LostCheck = named(new QCheckBox(TopPanel), "LostCheck");
    LostCheck->setChecked(true);
    top->addWidget(sortBox);
    top->addSpacing(12);
    top->addWidget(SystemLabel);
    top->addWidget(SystemCombo);
    top->addSpacing(12);
    top->addWidget(DepartmentLabel);
    top->addWidget(DepartmentCombo);
    top->addSpacing(12);
    top->addWidget(LostCheck);
    top->addStretch(1);
    layout->addWidget(TopPanel);

    Grid = named(new TTableGrid(this), "Grid");
    layout->addWidget(Grid, 1);

    FootPanel = named(new QWidget(this), "FootPanel");
    auto* foot = new QHBoxLayout(FootPanel);
    ExportBtn = named(new QPushButton(FootPanel), "ExportBtn");
    PrintBtn = named(new QPushButton(FootPanel), "PrintBtn");
    GotoKeyBtn = named(new QPushButton(FootPanel), "GotoKeyBtn");
    GotoPersonBtn = named(new QPushButton(FootPanel), "GotoPersonBtn");
    CloseBtn = named(new QPushButton(FootPanel), "CloseBtn");
    for (QPushButton* b : {ExportBtn, PrintBtn, GotoKeyBtn, GotoPersonBtn})
        foot->addWidget(b);
    foot->addStretch(1);
    foot->addWidget(CloseBtn);
    layout->addWidget(FootPanel);

    for (QRadioButton* radio : {SortKeysRadio, SortHoldersRadio})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                refresh();
        });
    connect(LostCheck, &QCheckBox::toggled, this, &TKeysAndHoldersFrame::refresh);
    connect(SystemCombo, &QComboBox::currentIndexChanged, this, &TKeysAndHoldersFrame::refresh);
    connect(DepartmentCombo, &QComboBox::currentIndexChanged, this, &TKeysAndHoldersFrame::refresh);
    connect(ExportBtn, &QPushButton::clicked, this, &TKeysAndHoldersFrame::ExportBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &TKeysAndHoldersFrame::PrintBtnClick);
    connect(GotoKeyBtn, &QPushButton::clicked, this, &TKeysAndHoldersFrame::GotoKeyBtnClick);
    connect(GotoPersonBtn, &QPushButton::clicked, this, &TKeysAndHoldersFrame::GotoPersonBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        if (TWindowFrame* window = hostWindowFrame())
            window->requestClose(wrClose);
    });
    retranslate();
}

void TKeysAndHoldersFrame::retranslate()
{
    qobject_cast<QGroupBox*>(SortKeysRadio->parentWidget())->setTitle(german(" Sortierung "));
    SortKeysRadio->setText(UnitMorvek100::getKeysCaption().text);
    SortHoldersRadio->setText(UnitMorvek100::getHoldersCaption().text);
    SystemLabel->setText(UnitMorvek100::getText(1));
    DepartmentLabel->setText(UnitMorvek100::getText(62));
    LostCheck->setText(german("Defekte und verlorene Schlüssel anzeigen"));
    ExportBtn->setText(german("Exportieren"));
    ExportBtn->setToolTip(german("Exportieren als Excel- oder CSV-Datei"));
    PrintBtn->setText(german("PDF/Drucken"));
    GotoKeyBtn->setText(german("Schlüssel aufrufen"));
    GotoPersonBtn->setText(german("Person aufrufen"));
    CloseBtn->setText(german("Schließen"));
}

bool TKeysAndHoldersFrame::byHolders() const
{
    return SortHoldersRadio->isChecked();
}

void TKeysAndHoldersFrame::refresh()
{
    if (!m_filled) {
        m_filled = true;
        const QSignalBlocker blockSystems(SystemCombo);
        const QSignalBlocker blockDepartments(DepartmentCombo);
        UnitMorvek100::TNamedItems systems;
        UnitMorvek100::fillLockingSystemPicker(systems, true);
        UnitMorvek100Win::setComboEntries(SystemCombo, systems);
        SystemCombo->setCurrentIndex(0);
        UnitMorvek100Win::fillDepartmentCombo(DepartmentCombo, true);
        DepartmentCombo->setCurrentIndex(0);
    }
    const int64_t system = SystemCombo->currentIndex() < 0
                               ? AllSystems
                               : UnitMorvek100Win::comboObject(SystemCombo, SystemCombo->currentIndex());
    Grid->clear(true);
    platform::processMessagesGuarded();
    auto table = std::make_unique<TTable>();
    platform::waitPanel().show(german("Bitte warten"), true);
    platform::ProgressSteps steps(0);
    const bool built =
        buildKeysAndHoldersTable(table.get(), system, LostCheck->isChecked(), DepartmentCombo->currentIndex() > 0,
                                 DepartmentCombo->currentText(), &steps);
    platform::waitPanel().hide();
    // Cancelled: the list stays empty until the next refresh.
    if (!built)
        return;
    if (byHolders()) {
        sortByHolders(table.get());
        markRepeatedHolders(table.get());
    } else {
        markRepeatedKeys(table.get());
    }
    table->fixedRows = 1;
    Grid->setTable(table.release(), true, true);
    Grid->fitColumnWidths(true, 300);
}

TTableRow* TKeysAndHoldersFrame::currentRow() const
{
    TTable* table = Grid->table();
    const int row = Grid->currentGridRow();
    if (!table || row < 0 || row >= table->count())
        return nullptr;
    TTableRow* found = table->at(row);
    return found && found->kind == rkData ? found : nullptr;
}

void TKeysAndHoldersFrame::GotoKeyBtnClick()
{
    if (TTableRow* row = currentRow()) {
        gotoKeyId = row->sortId1;
        if (TWindowFrame* window = hostWindowFrame())
            window->requestClose(wrOk);
    }
}

void TKeysAndHoldersFrame::GotoPersonBtnClick()
{
    if (TTableRow* row = currentRow()) {
        gotoPersonId = row->sortId2;
        if (TWindowFrame* window = hostWindowFrame())
            window->requestClose(wrOk);
    }
}

void TKeysAndHoldersFrame::ExportBtnClick()
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint) || !Grid->table())
        return;
    const QString file = UnitMorvek100Win::askExportFileName();
    if (file.isEmpty())
        return;
    UnitMorvek100Win::showExportMessage();
    platform::processMessagesGuarded();
    const bool done = ExcelUnit::saveTableToSpreadsheet(Grid->table(), 0, 0, file, ExcelUnit::FormatByName);
    UnitMorvek100Win::closeWaitMessage();
    if (done)
        platform::desktopServices().showFile(file);
    else
        MsgDlgUnit::showError(UnitMorvek100::getText(74));
}

void TKeysAndHoldersFrame::PrintBtnClick()
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint) || !Grid->table())
        return;
    TContentForm* form = getHostForm();
    if (!form) {
        MsgDlgUnit::showError(QStringLiteral("Error: wrong type of parent window"));
        return;
    }
    FramesSizingUnit::printGridAsList(Grid->table(), form);
}

namespace KeysAndHoldersFrameUnit {

TWindowFrame* showKeysAndHolders(QWidget* form)
{
    auto* contentForm = qobject_cast<TContentForm*>(form);
    TWindowFrame* window = contentForm ? contentForm->newWindowFrame(true) : nullptr;
    if (!window)
        return nullptr;
    auto* frame = new TKeysAndHoldersFrame(window);
    window->setContent(frame, true);
    // The window closes through its own button; the frame's OK and Cancel would stand beside it.
    window->footPanel()->hide();
    window->fitToContent();
    window->maximize();
    window->setTitle(german("Schlüssel und Besitzer"), langFinal);
    // The table goes with the window's widgets, after the window itself announced its end.
    QObject::connect(window, &QObject::destroyed, qApp, [] { QTimer::singleShot(0, qApp, &giveBackFreedMemory); });
    frame->refresh();
    return window;
}

} // namespace KeysAndHoldersFrameUnit
