#include "views/RelationsUnit.h"

#include "foundation/MsgDlgUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/LockingSystemIndex.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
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
#include <cmath>
#include <numeric>

using namespace ViewsReportUi;

namespace RelationsUnit {

namespace {
constexpr std::array<int, 4> Classes{RecordClass::Key, RecordClass::Person, RecordClass::Cylinder, RecordClass::Door};

// The rows kept in the current run of equal first cells, found by the hash of their cells' numbers. A million rows
// make tens of thousands of runs: the table is emptied for each without giving its memory back.
class TRunRows
{
public:
    // Whether a row of this hash for which same(row) holds is kept.
    template <typename Same> bool contains(size_t hash, const Same& same) const
    {
        for (size_t i = slotOf(hash);; i = (i + 1) & (m_slots.size() - 1)) {
            const TSlot& slot = m_slots[i];
            if (slot.row == Empty)
                return false;
            if (slot.hash == hash && same(slot.row))
                return true;
        }
    }
    void insert(size_t hash, size_t row)
    {
        if ((m_used.size() + 1) * 2 > m_slots.size())
            grow();
        place(hash, row);
    }
    void clear()
    {
        for (size_t i : m_used)
            m_slots[i].row = Empty;
        m_used.clear();
    }

private:
    static constexpr size_t Empty = SIZE_MAX;
    struct TSlot
    {
        size_t hash = 0;
        size_t row = Empty;
    };
    size_t slotOf(size_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ULL) >> m_shift); }
    void place(size_t hash, size_t row)
    {
        size_t i = slotOf(hash);
        while (m_slots[i].row != Empty)
            i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = {hash, row};
        m_used.push_back(i);
    }
    void grow()
    {
        std::vector<TSlot> kept;
        kept.reserve(m_used.size());
        for (size_t i : m_used)
            kept.push_back(m_slots[i]);
        m_slots.assign(m_slots.size() * 2, TSlot{});
        --m_shift;
        m_used.clear();
        for (const TSlot& slot : kept)
            place(slot.hash, slot.row);
    }

    std::vector<TSlot> m_slots = std::vector<TSlot>(16);
    int m_shift = 64 - 4;
    std::vector<size_t> m_used;
};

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
    UnitMorvek100Win::getListedIdsOfClass(*db, RecordClass::Key, keys);
    if (steps)
        steps->setMaximum(keys.count());
    // The doors and holders of every key first: a million relations are then written once into their place,
    // not moved again and again while the list grows.
    struct TKeyReach
    {
        std::unique_ptr<TItemList> persons, doors;
    };
    std::vector<TKeyReach> reach;
    reach.reserve(static_cast<size_t>(keys.count()));
    size_t count = 0;
    for (int64_t key : keys.ids()) {
        if (steps && !steps->step())
            return {};
        TKeyReach r{HolderUnit::holdersOfKind(key, UnitMorvek100::owAPerson), MandantUnit::getLockedDoors(key)};
        // A key in view may still reach doors and holders the user's restrictions hide.
        r.persons->removeIf(UnitMorvek100::isHiddenFromUser);
        r.doors->removeIf(UnitMorvek100::isHiddenFromUser);
        count +=
            static_cast<size_t>(std::max(r.persons->count(), 1)) * static_cast<size_t>(std::max(r.doors->count(), 1));
        reach.push_back(std::move(r));
    }
    relations.reserve(count);
    for (size_t k = 0; k < reach.size(); ++k) {
        const int64_t key = keys.ids()[k];
        const TItemList& persons = *reach[k].persons;
        const TItemList& doors = *reach[k].doors;
        if (!doors.isEmpty()) {
            for (int64_t door : doors.ids()) {
                const int64_t cylinder = LockingSystemIndex::firstLink(*db, door, RecordClass::Cylinder);
                if (persons.isEmpty())
                    relations.push_back({key, cylinder, door, 0});
                for (int64_t person : persons.ids())
                    relations.push_back({key, cylinder, door, person});
            }
        } else if (!persons.isEmpty()) {
            for (int64_t person : persons.ids())
                relations.push_back({key, 0, 0, person});
        } else {
            relations.push_back({key, 0, 0, 0});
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

// Each column's texts, numbered: a record's text is made once per column, and equal texts get one number, so rows
// compare by their numbers and sort by the ranks of their texts.
class TRelationCells
{
public:
    TRelationCells(const std::vector<TRelationRec>& relations, const std::vector<TRelationColumn>& columns, TMiniDB& db)
        : m_relations(relations), m_db(db)
    {
        // Record ids are dense: tables indexed by id serve where hashes of some hundred thousand entries would
        // miss the cache at every look-up. An id beyond them (no record) goes through a hash.
        m_capacity = static_cast<size_t>(std::max<int64_t>(db.idCapacity(), 0));
        m_columns.resize(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            m_columns[c].field = columns[c].field;
            m_columns[c].recordClass = columns[c].recordClass;
            m_columns[c].textOfRecord.assign(m_capacity, -1);
        }
    }

    size_t columnCount() const { return m_columns.size(); }
    // The number of the text of the relation's cell in the column.
    int32_t textOf(size_t column, size_t relation)
    {
        TColumn& c = m_columns[column];
        const int64_t record = leadingId(m_relations[relation], c.recordClass);
        if (record >= 0 && static_cast<size_t>(record) < m_capacity) {
            int32_t& known = c.textOfRecord[static_cast<size_t>(record)];
            if (known < 0)
                known = numberText(c, record);
            return known;
        }
        const auto it = c.textOfOther.constFind(record);
        if (it != c.textOfOther.cend())
            return *it;
        const int32_t n = numberText(c, record);
        c.textOfOther.insert(record, n);
        return n;
    }
    const QString& text(size_t column, int32_t number) const
    {
        return m_columns[column].texts[static_cast<size_t>(number)];
    }
    // The rank of the text among the column's texts in the case-insensitive order of the user's language; equal
    // ranks for texts that order does not tell apart.
    int32_t rank(size_t column, int32_t number)
    {
        TColumn& c = m_columns[column];
        if (c.rankOfText.size() != c.texts.size())
            rankTexts(c);
        return c.rankOfText[static_cast<size_t>(number)];
    }
    size_t textCount(size_t column) const { return m_columns[column].texts.size(); }
    bool ranked(size_t column) const { return m_columns[column].rankOfText.size() == m_columns[column].texts.size(); }
    // Ranks the texts of the numbers (each once) among themselves: rankOf[number] for each, from 0.
    void rankAmong(size_t column, std::vector<int32_t>& numbers, std::vector<int32_t>& rankOf) const
    {
        rankNumbers(m_columns[column], numbers, rankOf);
    }
    void visitTexts(size_t column, const std::function<void(QStringView)>& visit) const
    {
        for (const QString& text : m_columns[column].texts)
            visit(text);
    }
    // The listing is made: texts met later no longer need to find their equals.
    void listed()
    {
        for (TColumn& c : m_columns)
            c.numberOfText = {};
    }

private:
    struct TColumn
    {
        const TField* field = nullptr;
        int recordClass = 0;
        std::vector<int32_t> textOfRecord;
        QHash<int64_t, int32_t> textOfOther;
        std::vector<QString> texts;
        QHash<QString, int32_t> numberOfText;
        std::vector<int32_t> rankOfText;
    };

    int32_t numberText(TColumn& c, int64_t record)
    {
        QString text;
        if (record != 0)
            ListFieldsUnit::fieldValue(m_db, c.field, text, record, ListFieldsUnit::TNaming::List);
        const auto it = c.numberOfText.constFind(text);
        if (it != c.numberOfText.cend())
            return *it;
        const auto n = static_cast<int32_t>(c.texts.size());
        c.numberOfText.insert(text, n);
        c.texts.push_back(std::move(text));
        return n;
    }
    static void rankTexts(TColumn& c)
    {
        std::vector<int32_t> all(c.texts.size());
        std::iota(all.begin(), all.end(), 0);
        c.rankOfText.assign(c.texts.size(), 0);
        rankNumbers(c, all, c.rankOfText);
    }
    // The collator's own comparison, as a sort of the rows by their texts asks it: its sort keys order some texts
    // otherwise.
    static void rankNumbers(const TColumn& c, std::vector<int32_t>& numbers, std::vector<int32_t>& rankOf)
    {
        QCollator collator(UnitMorvek100Win::collationLocale());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const auto text = [&c](int32_t n) -> const QString& { return c.texts[static_cast<size_t>(n)]; };
        std::sort(numbers.begin(), numbers.end(),
                  [&](int32_t a, int32_t b) { return collator.compare(text(a), text(b)) < 0; });
        int32_t rank = 0;
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (i > 0 && collator.compare(text(numbers[i - 1]), text(numbers[i])) != 0)
                ++rank;
            rankOf[static_cast<size_t>(numbers[i])] = rank;
        }
    }

    const std::vector<TRelationRec>& m_relations;
    TMiniDB& m_db;
    size_t m_capacity = 0;
    std::vector<TColumn> m_columns;
};

QString TRelationListing::cell(size_t row, int column) const
{
    if (!cells || row >= relationOfRow.size() || column < 0 || static_cast<size_t>(column) >= cells->columnCount())
        return {};
    const auto c = static_cast<size_t>(column);
    return cells->text(c, cells->textOf(c, relationOfRow[row]));
}

QStringList TRelationListing::rowCells(size_t row) const
{
    QStringList out;
    for (int c = 0; cells && c < static_cast<int>(cells->columnCount()); ++c)
        out << cell(row, c);
    return out;
}

QStringList columnCaptions(const std::vector<TRelationColumn>& columns)
{
    QStringList captions;
    for (const TRelationColumn& column : columns) {
        QString caption;
        ListFieldsUnit::fieldCaption(column.field, caption, false);
        captions << caption;
    }
    return captions;
}

TRelationListing listRelations(const std::vector<TRelationRec>& relations, int leadingClass,
                               const std::vector<TRelationColumn>& columns, int leadingColumns)
{
    TRelationListing listing;
    listing.leadingColumns = leadingColumns;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return listing;
    listing.captions = columnCaptions(columns);
    const size_t capacity = static_cast<size_t>(std::max<int64_t>(db->idCapacity(), 0));
    constexpr size_t None = SIZE_MAX;
    // The relations of each leading record, in collection order: a chain through the relations per id.
    std::vector<size_t> firstOf(capacity, None), lastOf(capacity, None), nextOf(relations.size(), None);
    for (size_t i = 0; i < relations.size(); ++i) {
        const int64_t lead = leadingId(relations[i], leadingClass);
        if (lead < 0 || static_cast<size_t>(lead) >= capacity)
            continue;
        const auto l = static_cast<size_t>(lead);
        (lastOf[l] == None ? firstOf[l] : nextOf[lastOf[l]]) = i;
        lastOf[l] = i;
    }
    lastOf = {};
    TItemList leaders;
    db->getIdsOfClass(leadingClass, &leaders);
    UnitMorvek100Win::TListEntries named;
    named.reserve(leaders.count());
    for (int64_t id : leaders.ids())
        named.append({QString::fromUtf8(db->getCachedName(id)), id});
    UnitMorvek100Win::sortByName(named);

    listing.cells = std::make_shared<TRelationCells>(relations, columns, *db);
    TRelationCells& cells = *listing.cells;
    const size_t columnCount = columns.size();
    // A row is the numbers of its cells' texts; rows are equal when their numbers are. The rows kept in the
    // current run of equal first cells, by the hash of their numbers.
    std::vector<int32_t> row(columnCount);
    const auto sameRow = [&](size_t kept) {
        for (size_t c = 0; c < columnCount; ++c)
            if (cells.textOf(c, listing.relationOfRow[kept]) != row[c])
                return false;
        return true;
    };
    // Which relations a row already shows: a bit each, beside the relations, which a million rows make large enough
    // that every byte more in each costs fresh memory to fault in.
    std::vector<bool> listed(relations.size(), false);
    listing.relationOfRow.reserve(relations.size());
    TRunRows runRows;
    int32_t runFirst = -1;
    // The rows of one leading record follow each other: where a leader's rows begin, kept as they are added, since
    // finding them again later reads the relations in row order, all over memory.
    int64_t blockLead = 0;
    size_t blockStart = 0;
    const auto endBlock = [&] {
        if (listing.relationOfRow.size() - blockStart > 1)
            listing.blocks.emplace_back(blockStart, listing.relationOfRow.size());
        blockStart = listing.relationOfRow.size();
    };
    const auto addRow = [&](size_t index, int64_t lead) {
        listed[index] = true;
        size_t hash = 0;
        for (size_t c = 0; c < columnCount; ++c) {
            row[c] = cells.textOf(c, index);
            hash ^= qHash(row[c]) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        }
        const int32_t first = columnCount > 0 ? row[0] : -1;
        if (listing.relationOfRow.empty() || first != runFirst)
            runRows.clear();
        runFirst = first;
        if (runRows.contains(hash, sameRow))
            return;
        runRows.insert(hash, listing.relationOfRow.size());
        if (lead != blockLead || listing.relationOfRow.empty()) {
            endBlock();
            blockLead = lead;
        }
        listing.relationOfRow.push_back(index);
    };
    for (const auto& entry : named) {
        if (entry.object < 0 || static_cast<size_t>(entry.object) >= capacity)
            continue;
        for (size_t index = firstOf[static_cast<size_t>(entry.object)]; index != None; index = nextOf[index])
            if (!listed[index])
                addRow(index, entry.object);
    }
    for (size_t i = 0; i < relations.size(); ++i)
        if (!listed[i])
            addRow(i, leadingId(relations[i], leadingClass));
    endBlock();
    cells.listed();
    // Few rows are dropped as a rule: only a list much shorter than its relations is copied to a smaller place.
    if (listing.relationOfRow.size() < relations.size() / 2)
        listing.relationOfRow.shrink_to_fit();
    if (leadingColumns > 0 && leadingColumns < static_cast<int>(columns.size()))
        sortBlocks(listing, leadingColumns);
    return listing;
}

void sortBlocks(TRelationListing& listing, int column)
{
    if (column <= 0 || !listing.cells || static_cast<size_t>(column) >= listing.cells->columnCount())
        return;
    TRelationCells& cells = *listing.cells;
    const auto c = static_cast<size_t>(column);
    std::vector<size_t>& rows = listing.relationOfRow;
    const std::vector<std::pair<size_t, size_t>>& blocks = listing.blocks;
    // Rows are ordered by the ranks of their texts: of all the column's texts at once, or, where that would compare
    // more texts (a column of many names over blocks of few), of the few different texts of each block.
    const size_t texts = cells.textCount(c);
    std::vector<int32_t> localRank(texts, -1);
    const auto comparisons = [](size_t n) { return static_cast<double>(n) * std::log2(static_cast<double>(n) + 1); };
    double blockwise = 0;
    std::vector<int32_t> distinct;
    const auto collectDistinct = [&](const std::pair<size_t, size_t>& block) {
        distinct.clear();
        for (size_t r = block.first; r < block.second; ++r) {
            const int32_t n = cells.textOf(c, rows[r]);
            if (localRank[static_cast<size_t>(n)] < 0) {
                localRank[static_cast<size_t>(n)] = 0;
                distinct.push_back(n);
            }
        }
    };
    const auto forgetDistinct = [&] {
        for (int32_t n : distinct)
            localRank[static_cast<size_t>(n)] = -1;
    };
    if (!cells.ranked(c))
        for (const auto& block : blocks) {
            collectDistinct(block);
            blockwise += comparisons(distinct.size());
            forgetDistinct();
        }
    const bool global = cells.ranked(c) || blockwise >= comparisons(texts);
    std::vector<std::pair<int32_t, size_t>> keyed;
    for (const auto& block : blocks) {
        if (!global) {
            collectDistinct(block);
            cells.rankAmong(c, distinct, localRank);
        }
        keyed.clear();
        for (size_t r = block.first; r < block.second; ++r) {
            const int32_t n = cells.textOf(c, rows[r]);
            keyed.emplace_back(global ? cells.rank(c, n) : localRank[static_cast<size_t>(n)], rows[r]);
        }
        if (!global)
            forgetDistinct();
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            rows[block.first + i] = keyed[i].second;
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
    // Its captions come after the first showing and change with the language and the word for persons.
    LeadCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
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
    WordWrapUnit::clearGridSelection(Grid);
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
    connect(ExportBtn, &QPushButton::clicked, this, [this] {
        // Only what "Auflisten" listed is put out: before it, or over no relation, there is nothing to write.
        if (m_listing.rowCount() > 0)
            UnitMorvek100Win::exportGridToFile(*Grid->model(), 0, 0, this);
    });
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
    // The field lists, the leading choice and the listed columns are titled from the field dictionary and the
    // class captions: they follow the language too.
    for (QListWidget* list : FieldLists)
        for (int i = 0; list && i < list->count(); ++i) {
            QString caption;
            ListFieldsUnit::fieldCaption(
                reinterpret_cast<const TField*>(list->item(i)->data(Qt::UserRole).value<quintptr>()), caption, false);
            list->item(i)->setText(caption);
        }
    const std::pair<int, QString> leading[] = {{RecordClass::Key, UnitMorvek100::getKeysCaption().text},
                                               {RecordClass::Person, UnitMorvek100::getHoldersCaption().text},
                                               {RecordClass::Cylinder, UnitMorvek100::getCylindersCaption().text},
                                               {RecordClass::Door, german("Türen")}};
    for (const auto& [recordClass, caption] : leading)
        if (const int i = LeadCombo->findData(recordClass); i >= 0)
            LeadCombo->setItemText(i, caption);
    // The titles of the columns last listed stay over the grid while it is empty (its listing given back when the
    // window closed): they follow the language as the listed ones do.
    if (!m_columns.empty()) {
        const QStringList captions = RelationsUnit::columnCaptions(m_columns);
        if (m_listing.captions.size() == captions.size())
            m_listing.captions = captions;
        if (Grid->colCount() == captions.size())
            Grid->setCells(0, 0, captions);
    }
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
    if (m_listing.rowCount() > 0)
        WordWrapUnit::autoSizeGridColumns(Grid, true, 300);
}

void TRelationsForm::initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    for (const int recordClass : Classes)
        LeadCombo->addItem(QString(), recordClass);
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
    retranslate();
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
    // The wait panel over the window while the relations are collected and listed; the old rows are not shown.
    Grid->hide();
    platform::waitPanel().show(german("Bitte warten"), m_relations.empty());
    platform::processMessagesGuarded();
    const auto done = [this] {
        platform::waitPanel().hide();
        Grid->show();
        ListBtn->setEnabled(true);
    };
    if (m_relations.empty()) {
        platform::ProgressSteps steps(0);
        m_relations = collectRelations(&steps);
    }
    const int leading = leadingClass();
    if (m_relations.empty() || leading == 0) {
        done();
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
    // The rows of the last listing go before the new ones are made.
    Grid->setRowCount(Grid->fixedRows());
    m_listing = {};
    m_listing = listRelations(m_relations, leading, columns, leadingColumns);
    m_columns = std::move(columns);
    showListing();
    done();
}

namespace {

// The grid's rows are the listing's: cells made when they are shown.
class TRelationRows : public TGridRowSource
{
public:
    explicit TRelationRows(const TRelationListing& listing) : m_listing(listing) {}
    int rowCount() const override { return static_cast<int>(m_listing.rowCount()); }
    int colCount() const override { return static_cast<int>(m_listing.captions.size()); }
    QString headerText(int col) const override { return m_listing.captions.value(col); }
    QString cellText(int row, int col) const override { return m_listing.cell(static_cast<size_t>(row), col); }
    void visitColumnTexts(int col, const std::function<void(QStringView)>& visit) const override
    {
        if (m_listing.cells && col >= 0 && static_cast<size_t>(col) < m_listing.cells->columnCount())
            m_listing.cells->visitTexts(static_cast<size_t>(col), visit);
    }

private:
    const TRelationListing& m_listing;
};

} // namespace

void TRelationsForm::showListing()
{
    Grid->beginUpdate();
    Grid->setColCount(std::max<int>(1, static_cast<int>(m_listing.captions.size())));
    Grid->setRowCount(1);
    Grid->setCells(0, 0, m_listing.captions);
    if (m_listing.rowCount() == 0) {
        Grid->setRowCount(2);
        Grid->setCells(1, 0, QStringList(Grid->colCount(), QString()));
    } else {
        Grid->setRowSource(std::make_shared<TRelationRows>(m_listing));
    }
    WordWrapUnit::autoSizeGridColumns(Grid, true, 300);
    Grid->endUpdate();
    WordWrapUnit::selectGridRow(Grid, 1);
    offerExport();
}

void TRelationsForm::offerExport()
{
    // What is listed is exported under the print right, asked of whoever has the window now.
    ExportBtn->setEnabled(m_listing.rowCount() > 0 && UserAuthUnit::CurrentUserAuth().offersFor(UserCanPrint, 0));
}

void TRelationsForm::sortByColumn(int column)
{
    if (column <= 0)
        return;
    platform::waitPanel().show(german("Bitte warten"), false);
    platform::processMessagesGuarded();
    // The row the user selected stays selected: its relation is found again in the new order.
    const int selected = Grid->row() - Grid->fixedRows();
    const bool known = selected >= 0 && static_cast<size_t>(selected) < m_listing.rowCount();
    const size_t relation = known ? m_listing.relationOfRow[static_cast<size_t>(selected)] : 0;
    sortBlocks(m_listing, column);
    showListing();
    if (known) {
        const auto& rows = m_listing.relationOfRow;
        const auto at = std::find(rows.begin(), rows.end(), relation);
        if (at != rows.end())
            WordWrapUnit::selectGridRow(Grid, Grid->fixedRows() + static_cast<int>(at - rows.begin()));
    }
    platform::waitPanel().hide();
}

void TRelationsForm::releaseRelations()
{
    Grid->setRowCount(Grid->fixedRows() + 1);
    // The empty row stands for no listing: nothing in it shows selected.
    WordWrapUnit::clearGridSelection(Grid);
    m_listing = {};
    m_relations.clear();
    m_relations.shrink_to_fit();
    giveBackFreedMemory();
    offerExport();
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
    form->offerExport();
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    form->exec();
    form->releaseRelations();
}

} // namespace RelationsUnit
