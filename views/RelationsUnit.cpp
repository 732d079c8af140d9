#include "views/RelationsUnit.h"

#include "foundation/MsgDlgUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/LockingSystemIndex.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "views/ViewsReportUi.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

using namespace ViewsReportUi;

namespace RelationsUnit {

namespace {
constexpr std::array<int, 4> Classes{RecordClass::Key, RecordClass::Person, RecordClass::Cylinder, RecordClass::Door};

int indexOfClass(int recordClass)
{
    return static_cast<int>(std::find(Classes.begin(), Classes.end(), recordClass) - Classes.begin());
}

} // namespace

std::vector<TRelationRec> collectRelations(platform::ProgressSteps* steps)
{
    std::vector<TRelationRec> relations;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return relations;
    TItemList keys;
    db->getActiveIdsOfClass(RecordClass::Key, &keys);
    if (steps)
        steps->setMaximum(keys.count());
    for (int64_t key : keys.ids()) {
        if (steps && !steps->step())
            return {};
        const auto persons = HolderUnit::holdersOfKind(key, UnitMorvek100::owAPerson);
        const auto doors = MandantUnit::getLockedDoors(key);
        if (!doors->isEmpty()) {
            for (int64_t door : doors->ids()) {
                const int64_t cylinder = LockingSystemIndex::firstLink(*db, door, RecordClass::Cylinder);
                if (persons->isEmpty())
                    relations.push_back({key, cylinder, door, 0, false});
                for (int64_t person : persons->ids())
                    relations.push_back({key, cylinder, door, person, false});
            }
        } else if (!persons->isEmpty()) {
            for (int64_t person : persons->ids())
                relations.push_back({key, 0, 0, person, false});
        } else {
            relations.push_back({key, 0, 0, 0, false});
        }
    }
    return relations;
}

int64_t leadingId(const TRelationRec& relation, int leadingClass)
{
    switch (leadingClass) {
    case RecordClass::Key:
        return relation.keyId;
    case RecordClass::Person:
        return relation.personId;
    case RecordClass::Cylinder:
        return relation.cylinderId;
    case RecordClass::Door:
        return relation.doorId;
    default:
        return 0;
    }
}

std::array<int, 4> classOrder(int leadingClass)
{
    switch (leadingClass) {
    case RecordClass::Person:
        return {RecordClass::Person, RecordClass::Key, RecordClass::Cylinder, RecordClass::Door};
    case RecordClass::Cylinder:
        return {RecordClass::Cylinder, RecordClass::Door, RecordClass::Key, RecordClass::Person};
    case RecordClass::Door:
        return {RecordClass::Door, RecordClass::Cylinder, RecordClass::Key, RecordClass::Person};
    default:
        return {RecordClass::Key, RecordClass::Person, RecordClass::Cylinder, RecordClass::Door};
    }
}

TRelationListing listRelations(std::vector<TRelationRec>& relations, int leadingClass,
                               const std::vector<TRelationColumn>& columns, int leadingColumns)
{
    TRelationListing listing;
    listing.leadingColumns = leadingColumns;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return listing;
    for (const TRelationColumn& column : columns) {
        QString caption;
        ListFieldsUnit::fieldCaption(column.field, caption, false);
        listing.captions << caption;
    }
    // Record ids are dense: tables indexed by id serve where hashes of some hundred thousand entries would miss
    // the cache at every look-up. An id beyond them (no record) is looked at without them.
    const size_t capacity = static_cast<size_t>(std::max<int64_t>(db->idCapacity(), 0));
    constexpr size_t None = SIZE_MAX;
    // The relations of each leading record, in collection order: a chain through the relations per id.
    std::vector<size_t> firstOf(capacity, None), lastOf(capacity, None), nextOf(relations.size(), None);
    for (size_t i = 0; i < relations.size(); ++i) {
        relations[i].listed = false;
        const int64_t lead = leadingId(relations[i], leadingClass);
        if (lead < 0 || static_cast<size_t>(lead) >= capacity)
            continue;
        const auto l = static_cast<size_t>(lead);
        (lastOf[l] == None ? firstOf[l] : nextOf[lastOf[l]]) = i;
        lastOf[l] = i;
    }
    TItemList leaders;
    db->getIdsOfClass(leadingClass, &leaders);
    std::vector<std::pair<QString, int64_t>> named;
    named.reserve(static_cast<size_t>(leaders.count()));
    for (int64_t id : leaders.ids())
        named.emplace_back(QString::fromUtf8(db->getCachedName(id)), id);
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });

    // A cell's value depends only on its column's field and the record of the field's class: each is made once
    // per record and column, with its hash, so a row's hash comes from its cells' without reading their texts.
    struct TCell
    {
        QString text;
        size_t hash = 0;
    };
    struct TColumnCells
    {
        std::vector<int32_t> cellOfRecord;
        std::vector<TCell> cells;
    };
    std::vector<TColumnCells> values(columns.size());
    for (TColumnCells& column : values)
        column.cellOfRecord.assign(capacity, -1);
    const auto makeCell = [&](size_t c, int64_t record) {
        TCell cell;
        if (record != 0)
            ListFieldsUnit::fieldValue(*db, columns[c].field, cell.text, record);
        cell.hash = qHash(cell.text);
        return cell;
    };
    const auto cellOf = [&](size_t c, int64_t record) {
        if (record < 0 || static_cast<size_t>(record) >= capacity)
            return makeCell(c, record);
        TColumnCells& column = values[c];
        int32_t& known = column.cellOfRecord[static_cast<size_t>(record)];
        if (known < 0) {
            known = static_cast<int32_t>(column.cells.size());
            column.cells.push_back(makeCell(c, record));
        }
        return column.cells[static_cast<size_t>(known)];
    };
    // The rows kept in the current run of equal first cells, by the hash of their cells.
    QMultiHash<size_t, size_t> runRows;
    const auto addRow = [&](size_t index) {
        TRelationRec& relation = relations[index];
        relation.listed = true;
        QStringList row;
        row.reserve(static_cast<qsizetype>(columns.size()));
        size_t hash = 0;
        for (size_t c = 0; c < columns.size(); ++c) {
            const TCell cell = cellOf(c, leadingId(relation, columns[c].recordClass));
            row << cell.text;
            hash ^= cell.hash + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        }
        if (listing.rows.empty() || row.value(0) != listing.rows.back().value(0))
            runRows.clear();
        for (auto it = runRows.constFind(hash); it != runRows.cend() && it.key() == hash; ++it)
            if (listing.rows[*it] == row)
                return;
        runRows.insert(hash, listing.rows.size());
        listing.rows.push_back(std::move(row));
        listing.relationOfRow.push_back(index);
    };
    for (const auto& entry : named) {
        if (entry.second < 0 || static_cast<size_t>(entry.second) >= capacity)
            continue;
        for (size_t index = firstOf[static_cast<size_t>(entry.second)]; index != None; index = nextOf[index])
            if (!relations[index].listed)
                addRow(index);
    }
    for (size_t i = 0; i < relations.size(); ++i)
        if (!relations[i].listed)
            addRow(i);
    if (leadingColumns > 0 && leadingColumns < static_cast<int>(columns.size()))
        sortBlocks(listing, relations, leadingClass, leadingColumns);
    return listing;
}

void sortBlocks(TRelationListing& listing, const std::vector<TRelationRec>& relations, int leadingClass, int column)
{
    if (column <= 0)
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString none;
    const auto textOf = [&](size_t row) -> const QString& {
        const QStringList& cells = listing.rows[row];
        return column < cells.size() ? cells.at(column) : none;
    };
    size_t start = 0;
    while (start < listing.rows.size()) {
        const int64_t lead = leadingId(relations[listing.relationOfRow[start]], leadingClass);
        size_t end = start + 1;
        while (end < listing.rows.size() && leadingId(relations[listing.relationOfRow[end]], leadingClass) == lead)
            ++end;
        if (end - start > 1) {
            std::vector<size_t> order(end - start);
            std::iota(order.begin(), order.end(), start);
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return collator.compare(textOf(a), textOf(b)) < 0; });
            std::vector<QStringList> rows;
            std::vector<size_t> owners;
            rows.reserve(order.size());
            owners.reserve(order.size());
            for (size_t i : order) {
                rows.push_back(std::move(listing.rows[i]));
                owners.push_back(listing.relationOfRow[i]);
            }
            for (size_t i = 0; i < order.size(); ++i) {
                listing.rows[start + i] = std::move(rows[i]);
                listing.relationOfRow[start + i] = owners[i];
            }
        }
        start = end;
    }
}

} // namespace RelationsUnit

using namespace RelationsUnit;

TRelationsForm::TRelationsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RelationsForm"));
    setWindowFont(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = named(new QSplitter(Qt::Vertical, this), "Splitter");
    splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: maroon; }"));
    TopPanel = named(new QWidget(splitter), "TopPanel");
    auto* top = new QVBoxLayout(TopPanel);
    auto* lead = new QHBoxLayout;
    LeadLabel = named(new QLabel(TopPanel), "LeadLabel");
    LeadCombo = named(new QComboBox(TopPanel), "LeadCombo");
    LeadLabel->setBuddy(LeadCombo);
    ListBtn = named(new QPushButton(TopPanel), "ListBtn");
    lead->addWidget(LeadLabel);
    lead->addWidget(LeadCombo);
    lead->addWidget(ListBtn);
    lead->addStretch(1);
    top->addLayout(lead);
    auto* lists = new QHBoxLayout;
    for (size_t i = 0; i < Classes.size(); ++i) {
        auto* column = new QVBoxLayout;
        ClassChecks[i] = new QCheckBox(TopPanel);
        ClassChecks[i]->setObjectName(QStringLiteral("ClassCheck%1").arg(Classes[i]));
        ClassChecks[i]->setChecked(true);
        FieldLists[i] = new QListWidget(TopPanel);
        FieldLists[i]->setObjectName(QStringLiteral("FieldList%1").arg(Classes[i]));
        column->addWidget(ClassChecks[i]);
        column->addWidget(FieldLists[i], 1);
        lists->addLayout(column);
        connect(ClassChecks[i], &QCheckBox::toggled, FieldLists[i], &QWidget::setVisible);
    }
    top->addLayout(lists, 1);
    Grid = named(new TStringGrid(splitter), "Grid");
    Grid->setFixedCols(0);
    Grid->setFixedRows(1);
    Grid->setColCount(1);
    Grid->setRowCount(2);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    splitter->addWidget(TopPanel);
    splitter->addWidget(Grid);
    splitter->setStretchFactor(1, 1);
    splitter->setCollapsible(0, false);
    TopPanel->setMinimumHeight(50);
    layout->addWidget(splitter, 1);
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(8, 4, 8, 8);
    ExportBtn = named(new QPushButton(this), "ExportBtn");
    CloseBtn = named(new QPushButton(this), "CloseBtn");
    foot->addWidget(ExportBtn);
    foot->addStretch(1);
    foot->addWidget(CloseBtn);
    layout->addLayout(foot);

    connect(ListBtn, &QPushButton::clicked, this, &TRelationsForm::ListBtnClick);
    connect(ExportBtn, &QPushButton::clicked, this,
            [this] { UnitMorvek100Win::exportGridToFile(*Grid->model(), 0, 0, this); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(Grid, &TStringGrid::mouseUp, this, [this](Qt::MouseButton button, int x, int y) {
        if (button == Qt::RightButton) {
            WordWrapUnit::selectGridRowAtMouse(Grid, x, y);
            return;
        }
        int col = 0, row = 0;
        if (button == Qt::LeftButton && Grid->isOverHeader(QPoint(x, y)) && Grid->cellAt(QPoint(x, y), col, row))
            sortByColumn(col);
    });
    retranslate();
}

void TRelationsForm::retranslate()
{
    setWindowTitle(german("Liste der Beziehungen/Verknüpfungen"));
    LeadLabel->setText(german("Ansicht/Sortierung nach"));
    ListBtn->setText(german("Auflisten"));
    ClassChecks[0]->setText(UnitMorvek100::getKeysCaption().text);
    ClassChecks[1]->setText(UnitMorvek100::getHoldersCaption().text);
    ClassChecks[2]->setText(UnitMorvek100::getCylindersCaption().text);
    ClassChecks[3]->setText(german("Türen"));
    ExportBtn->setText(german("Exportieren"));
    ExportBtn->setToolTip(german("Exportieren als Excel- oder CSV-Datei"));
    CloseBtn->setText(german("Schließen"));
    CloseBtn->setToolTip(german("Fenster schließen"));
}

void TRelationsForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    minimiseProgramWith(this, event);
    QDialog::changeEvent(event);
}

void TRelationsForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The last column takes the width that is left.
    if (!m_listing.rows.empty())
        WordWrapUnit::autoSizeGridColumns(Grid, true, 300);
}

void TRelationsForm::initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    LeadCombo->addItem(UnitMorvek100::getKeysCaption().text, RecordClass::Key);
    LeadCombo->addItem(UnitMorvek100::getHoldersCaption().text, RecordClass::Person);
    LeadCombo->addItem(UnitMorvek100::getCylindersCaption().text, RecordClass::Cylinder);
    LeadCombo->addItem(german("Türen"), RecordClass::Door);
    LeadCombo->setCurrentIndex(0);
    for (size_t i = 0; i < Classes.size(); ++i) {
        TWStringList fields;
        Fields().listFieldsOfClass(Classes[i], false, false, true, true, fields);
        for (int f = 0; f < fields.count(); ++f) {
            auto* item = new QListWidgetItem(fields.string(f), FieldLists[i]);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(f == 0 ? Qt::Checked : Qt::Unchecked);
            item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(fields.getObject(f))));
        }
    }
}

int TRelationsForm::leadingClass() const
{
    return LeadCombo->currentIndex() < 0 ? 0 : LeadCombo->currentData().toInt();
}

QListWidget* TRelationsForm::fieldList(int recordClass) const
{
    const int i = indexOfClass(recordClass);
    return i < 4 ? FieldLists[static_cast<size_t>(i)] : nullptr;
}

QCheckBox* TRelationsForm::classCheck(int recordClass) const
{
    const int i = indexOfClass(recordClass);
    return i < 4 ? ClassChecks[static_cast<size_t>(i)] : nullptr;
}

void TRelationsForm::ListBtnClick()
{
    ListBtn->setEnabled(false);
    if (m_relations.empty()) {
        platform::waitPanel().show(german("Bitte warten"), true);
        platform::ProgressSteps steps(0);
        m_relations = collectRelations(&steps);
        platform::waitPanel().hide();
    }
    const int leading = leadingClass();
    if (m_relations.empty() || leading == 0) {
        ListBtn->setEnabled(true);
        return;
    }
    classCheck(leading)->setChecked(true);
    QListWidget* leadList = fieldList(leading);
    bool anyChecked = false;
    for (int i = 0; i < leadList->count(); ++i)
        anyChecked = anyChecked || leadList->item(i)->checkState() == Qt::Checked;
    if (!anyChecked && leadList->count() > 0)
        leadList->item(0)->setCheckState(Qt::Checked);
    std::vector<TRelationColumn> columns;
    int leadingColumns = 0;
    for (int recordClass : classOrder(leading)) {
        QListWidget* list = fieldList(recordClass);
        if (recordClass != leading && list->isHidden())
            continue;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                columns.push_back({reinterpret_cast<const TField*>(list->item(i)->data(Qt::UserRole).value<quintptr>()),
                                   recordClass});
        if (recordClass == leading)
            leadingColumns = static_cast<int>(columns.size());
    }
    platform::processMessagesGuarded();
    m_listing = listRelations(m_relations, leading, columns, leadingColumns);
    showListing();
    ListBtn->setEnabled(true);
}

void TRelationsForm::showListing()
{
    Grid->beginUpdate();
    Grid->setColCount(std::max<int>(1, static_cast<int>(m_listing.captions.size())));
    Grid->setRowCount(1 + std::max<int>(1, static_cast<int>(m_listing.rows.size())));
    Grid->setCells(0, 0, m_listing.captions);
    if (m_listing.rows.empty())
        Grid->setCells(1, 0, QStringList(Grid->colCount(), QString()));
    for (size_t r = 0; r < m_listing.rows.size(); ++r)
        Grid->setCells(static_cast<int>(r) + 1, 0, m_listing.rows[r]);
    WordWrapUnit::autoSizeGridColumns(Grid, true, 300);
    Grid->endUpdate();
    Grid->setRow(1);
}

void TRelationsForm::sortByColumn(int column)
{
    if (column <= 0)
        return;
    sortBlocks(m_listing, m_relations, leadingClass(), column);
    showListing();
}

namespace RelationsUnit {

TRelationsForm* relationsForm(bool create)
{
    if (!keptWindow<TRelationsForm>() && create)
        keptWindow<TRelationsForm>() = new TRelationsForm(UnitMorvek100Win::mainForm());
    return keptWindow<TRelationsForm>().data();
}

void destroyRelationsForm()
{
    delete keptWindow<TRelationsForm>().data();
    keptWindow<TRelationsForm>() = nullptr;
}

void showRelations()
{
    if (!UnitMorvek100::openMainDB()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return;
    }
    LoadFieldsCsv(Fields(), true);
    TRelationsForm* form = relationsForm(true);
    form->initialise();
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    form->exec();
    form->releaseRelations();
}

} // namespace RelationsUnit
