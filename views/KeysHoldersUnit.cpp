/*
 * Lists who holds which key, one row for each holding, and shows the list in a window that can
 * export and print it. TKeysAndHoldersRows::collect reads the store into key, holder and place
 * records that the rows refer to by index; sortByHolders lays a second order over the same rows
 * and rearranges the columns. Cells are made on demand from these records instead of being stored.
 * The frame's refresh drops the old listing, collects a new one with the chosen filters, sorts it
 * if asked, and gives the grid a header table and the rows as its source.
 */
#include "views/KeysHoldersUnit.h"

#include "exchange/ExcelUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/FramesSizingUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WordWrapUnit.h"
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
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

using namespace ViewsReportUi;

namespace KeysAndHoldersTableUnit {

namespace {

// The columns of the key order, in the sequence of the captions in addHeaderRow. PersonOrderSwaps
// and hiddenWhenRepeated use bare positions, so a column added or moved here has to be followed up
// in all three places.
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

} // namespace

// Accepts a text only in the form in which a 32-bit number would be written back: "0", "340" and
// "-12" pass, while "007", "+5" and "-0" do not and so can keep their spelling as text.
bool isIntegerText(const QString& text)
{
    if (text == QLatin1String("0"))
        return true;
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // The size test catches the empty text and a lone minus before at() reads a character that is
    // not there.
    if (text.size() <= digitsFrom || text.at(digitsFrom) == QLatin1Char('0'))
        return false;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    // Nine characters or fewer fit into 32 bits whatever the digits, so only longer texts need the
    // conversion: "2147483647" passes, "2147483648" overflows and is refused.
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
    // The aligned columns are named by their places in the key order, so the header has to be
    // built before any columns are swapped.
    for (int c = 0; c < captions.size(); ++c) {
        row->setCellText(c, captions[c]);
        row->getCell(c)->rightAligned = c == cStock || c == cTotal || c == cQuantity;
    }
}

namespace {

// The swaps that turn the key order's columns into the person order's, in every row and in the column list.
constexpr std::array<std::pair<int, int>, 6> PersonOrderSwaps{{{0, 9}, {1, 10}, {2, 11}, {3, 6}, {4, 9}, {5, 10}}};

// The key order's column shown in each column of the person order.
std::array<int, ColumnCount> personColumns()
{
    std::array<int, ColumnCount> columns{};
    std::iota(columns.begin(), columns.end(), 0);
    // The swaps build on each other, so their order counts: {0, 9} puts the key at 9 and {4, 9}
    // moves it on to 4. The result is 9, 10, 11, 6, 0, 1, 3, 7, 8, 4, 5, 2, 12, 13, 14, that is
    // holder, department, number, date, key, copy, key type, action, quantity, stock, total and
    // system, with the last three unmoved.
    for (const auto& [a, b] : PersonOrderSwaps)
        std::swap(columns[static_cast<size_t>(a)], columns[static_cast<size_t>(b)]);
    return columns;
}

// Shown columns of a row that repeats the key (key order) or the holder (person order) of the row above it.
bool hiddenWhenRepeated(bool byHolders, int col)
{
    // In the key order these are the key and its system; the copy between them differs from row to
    // row and stays visible. In the person order columns 0 to 2 are holder, department and number,
    // which all repeat together.
    return col == 0 || col == 2 || (byHolders && col == 1);
}

// An Integer cell's content: the number, 0 for a text that is no number, nothing for an empty text.
struct TNumber
{
    bool empty = true;
    int32_t value = 0;
};

TNumber numberOf(const QString& text)
{
    // "12" gives 12, "007" gives 0 because isIntegerText refuses it, and an empty text stays
    // empty, which keeps a missing number apart from a zero.
    return text.isEmpty() ? TNumber{} : TNumber{false, isIntegerText(text) ? text.toInt() : 0};
}

void setNumber(TTableCell& cell, TNumber number)
{
    // The alignment is set for an empty number too; the cell then keeps the text kind and the
    // empty text that fill gave it.
    cell.rightAligned = true;
    if (!number.empty) {
        cell.kind = ckInteger;
        cell.value = number.value;
    }
}

QString name(const TMiniDB& db, int64_t id)
{
    // Id 0 means no record and gives an empty name without asking the store.
    return id == 0 ? QString() : QString::fromUtf8(db.getCachedName(id));
}

// Returns NaN when the text gives no valid date. NaN is unequal even to itself, so callers have to
// test with std::isnan.
double issueDate(const QString& text)
{
    if (text.size() != 10)
        return std::nan("");
    YmdDate ymd = ParamsUnit::parseDateText(text, true, true);
    // Second try, with the ISO form such as "2024-05-31", when the general parser yields 0. For a
    // valid date QDateTime replaces the null time with midnight.
    if (ymd == 0)
        ymd = ParamsUnit::dateTimeToYmd(QDateTime(QDate::fromString(text, Qt::ISODate), QTime()));
    const QDateTime date = ParamsUnit::ymdToDateTime(ymd);
    return date.isValid() ? ParamsUnit::utcToDateTimeDouble(date) : std::nan("");
}

} // namespace

// Holds what the rows have in common once and lets them refer to it by index, which stays right
// when the vectors grow, as a pointer would not. The rows of one key lie next to each other in
// rows, because collect adds item after item; the first-row tests in visitColumnCells build on
// that.
struct TKeysAndHoldersRows::TData
{
    struct Key
    {
        int64_t id = 0;
        QString name, system, type;
        TNumber stock, total;
    };
    struct Holder
    {
        int64_t id = 0;
        QString name, department, number;
        int64_t building = 0;
        // An index into rows, not a shown row number, so it stays right when the person order is
        // laid over the rows.
        int32_t firstRow = 0;
    };
    struct Place
    {
        QString door, building;
        int32_t firstRow = 0;
    };
    // A holding: its key, holder and place by number, and its entry's own values.
    struct Row
    {
        int32_t key = 0, holder = 0, place = 0;
        int32_t copyNumber = 0;
        double date = 0;
        TNumber quantity;
        QString copyText, remark;
        // An index into actions; -1 lies outside the list and shows as an empty text.
        int16_t action = -1;
        // Tells which of copyNumber and copyText counts, since add fills just one of them.
        bool copyIsNumber = false;
    };
    // What only the collecting looks up; it goes with the collecting rather than stay as long as the window.
    struct Lookups
    {
        // Holders by record id: a table of ids serves where a hash of some ten thousand holders would miss the
        // cache at every row; an id beyond the store's (no record) goes through the hash.
        std::vector<int32_t> holderOfRecord;
        QHash<int64_t, int32_t> holderOfOther;
        // The places of the key whose rows are being added, by the holder's building.
        QHash<int64_t, int32_t> placeOfBuilding;
        // Issue dates repeat over thousands of entries: each text is turned into a date once (NaN for none).
        QHash<QString, double> dates;
    };

    // Fetched once when the object is made and null without an open store, which collect tests
    // before anything here uses it.
    TMiniDB* db = UnitMorvek100::openMainDB();
    std::vector<Key> keys;
    std::vector<Holder> holders;
    std::vector<Place> places;
    std::vector<Row> rows;
    // The rows in the person order; empty in the key order.
    std::vector<int32_t> order;
    bool byHolders = false;
    QStringList actions = UnitMorvek100::getText(47).split(QLatin1Char(';'));
    // The function needs its qualified name, because inside the struct the member of the same name
    // hides it.
    std::array<int, ColumnCount> personColumns = KeysAndHoldersTableUnit::personColumns();

    // Turns a shown row into its record, through order in the person order and directly otherwise.
    // It checks no range; that is up to the caller.
    const Row& shown(int row) const { return rows[static_cast<size_t>(order.empty() ? row : order[size_t(row)])]; }

    // The holder's number: one for each id, so that rows of the same holder share it.
    int32_t holderOf(int64_t id, Lookups& seen)
    {
        std::vector<int32_t>& holderOfRecord = seen.holderOfRecord;
        // Made at the first holder, with -1 for an id not met yet. The added 1 keeps the table
        // from being empty even at a capacity of 0, so this runs once for a listing.
        if (holderOfRecord.empty())
            holderOfRecord.assign(static_cast<size_t>(std::max<int64_t>(db->idCapacity(), 0)) + 1, -1);
        // Id 0 has a slot as well, so all entries without a holder share one record with an empty
        // name and building 0.
        const bool inTable = id >= 0 && static_cast<size_t>(id) < holderOfRecord.size();
        const int32_t known = inTable ? holderOfRecord[static_cast<size_t>(id)] : seen.holderOfOther.value(id, -1);
        if (known >= 0)
            return known;
        const auto made = static_cast<int32_t>(holders.size());
        // rows.size() is the index that the row being added will get, so add has to push that row
        // after this call.
        holders.push_back({id, name(*db, id), QString::fromUtf8(db->peekValue(id, "Abt")),
                           QString::fromUtf8(db->peekValue(id, "Nr")), id != 0 ? UnitMorvek100::getBuildingOf(id) : 0,
                           static_cast<int32_t>(rows.size())});
        if (inTable)
            holderOfRecord[static_cast<size_t>(id)] = made;
        else
            seen.holderOfOther.insert(id, made);
        return made;
    }

    void add(const TOwnerInfo& entry, Lookups& seen)
    {
        const int64_t key = entry.itemId;
        // Only the last key is compared, so the entries have to arrive grouped by key; a key that
        // came back later would get a second record.
        if (keys.empty() || keys.back().id != key) {
            keys.push_back({key, name(*db, key), UnitMorvek100::getRecordLockingSystemName(key),
                            UnitMorvek100::getKeyTypeShortName(db, key),
                            numberOf(QString::fromUtf8(db->peekValue(key, "cnt"))),
                            numberOf(QString::fromUtf8(db->peekValue(key, "total")))});
            // A place depends on the key as well as on the holder's building, so what was found
            // for the previous key must not be reused.
            seen.placeOfBuilding.clear();
        }
        Row row;
        row.key = static_cast<int32_t>(keys.size()) - 1;
        row.holder = holderOf(entry.holderId, seen);
        // The reference stays valid for the rest of the call, because holders does not grow again
        // before the row is pushed.
        const Holder& h = holders[static_cast<size_t>(row.holder)];
        auto place = seen.placeOfBuilding.constFind(h.building);
        if (place == seen.placeOfBuilding.cend()) {
            int64_t door = 0, building = 0;
            UnitMorvek100::findRelatedInBuilding(key, h.building, door, building, UnitMorvek100::TNaming::List);
            // When the lookup names no building, the holder's own one is shown; that can be 0 as
            // well.
            if (building == 0)
                building = h.building;
            places.push_back({UnitMorvek100::linkedNameInList(door, name(*db, door)),
                              UnitMorvek100::linkedNameInList(building, name(*db, building)),
                              static_cast<int32_t>(rows.size())});
            place = seen.placeOfBuilding.insert(h.building, static_cast<int32_t>(places.size()) - 1);
        }
        row.place = *place;
        row.copyIsNumber = isIntegerText(entry.copyId);
        if (row.copyIsNumber)
            row.copyNumber = entry.copyId.toInt();
        else
            row.copyText = entry.copyId;
        row.date = std::nan("");
        // Texts of any other length bypass the cache, since issueDate would answer NaN for them
        // anyway.
        if (entry.date.size() == 10) {
            auto date = seen.dates.constFind(entry.date);
            if (date == seen.dates.constEnd())
                date = seen.dates.insert(entry.date, issueDate(entry.date));
            row.date = *date;
        }
        // The mapped codes count from 1 and the list from 0: code 1 shows the first action, and
        // code 0 becomes -1 and shows nothing.
        row.action = static_cast<int16_t>(UnitMorvek100::mapTransferKindCode(entry.ownerType) - 1);
        row.quantity = numberOf(entry.quantity);
        row.remark = entry.remark;
        rows.push_back(std::move(row));
    }

    // The cell of the key order's column.
    void fill(const Row& r, int col, TTableCell& cell) const
    {
        // Callers pass the same cell object again and again, so everything is reset first;
        // otherwise the date or the alignment of the cell before would show in this one.
        cell.kind = ckText;
        cell.text.clear();
        cell.value = 0;
        cell.rightAligned = cell.hidden = cell.bold = false;
        const Key& k = keys[static_cast<size_t>(r.key)];
        const Holder& h = holders[static_cast<size_t>(r.holder)];
        const Place& p = places[static_cast<size_t>(r.place)];
        switch (col) {
        case cKey:
            cell.text = k.name;
            break;
        case cCopy:
            if (r.copyIsNumber)
                setNumber(cell, {false, r.copyNumber});
            else
                cell.text = r.copyText;
            break;
        case cSystem:
            cell.text = k.system;
            break;
        case cKeyType:
            cell.text = k.type;
            break;
        case cStock:
            setNumber(cell, k.stock);
            break;
        case cTotal:
            setNumber(cell, k.total);
            break;
        case cDate:
            // Without a date the cell remains the empty text cell set up above.
            if (!std::isnan(r.date)) {
                cell.kind = ckDate;
                cell.setDateValue(r.date);
            }
            break;
        case cAction:
            cell.text = actions.value(r.action);
            break;
        case cQuantity:
            setNumber(cell, r.quantity);
            break;
        case cHolder:
            cell.text = h.name;
            break;
        case cDepartment:
            cell.text = h.department;
            break;
        case cNumber:
            cell.text = h.number;
            break;
        case cRemark:
            cell.text = r.remark;
            break;
        case cDoor:
            cell.text = p.door;
            break;
        case cBuilding:
            cell.text = p.building;
            break;
        default:
            break;
        }
    }

    // Takes a shown column to the key order's column that fill understands: in the person order, 0
    // becomes 9, the holder.
    int sourceColumn(int col) const { return byHolders ? personColumns[static_cast<size_t>(col)] : col; }
    // Whether the shown row repeats the key (key order) or the holder (person order) of the row above it.
    bool repeats(int row) const
    {
        if (row <= 0)
            return false;
        // Record indexes are compared, not names, so two holders who share a name still form two
        // groups.
        const Row &above = shown(row - 1), &here = shown(row);
        return byHolders ? above.holder == here.holder : above.key == here.key;
    }
};

TKeysAndHoldersRows::TKeysAndHoldersRows() : d(std::make_unique<TData>()) {}
TKeysAndHoldersRows::~TKeysAndHoldersRows() = default;

// False means that the progress steps reported a cancel; the rows collected so far remain. Without
// a store the answer is true with no rows. Use an object for one run, because the lookups start
// empty each time and a second run would append to the first one's rows.
bool TKeysAndHoldersRows::collect(int64_t systemId, bool withLostAndDefect, bool departmentFilterOn,
                                  const QString& department, platform::ProgressSteps* steps)
{
    TMiniDB* db = d->db;
    if (!db)
        return true;
    TData::Lookups lookups;
    TItemList items, bunches;
    UnitMorvek100Win::getListedIdsOfClass(*db, RecordClass::Key, items);
    UnitMorvek100Win::getListedIdsOfClass(*db, RecordClass::Bunch, bunches);
    // Bunches follow the keys and pass through the same filters as items in their own right.
    items.addList(&bunches);
    if (steps)
        steps->setMaximum(items.count());
    for (int64_t item : items.ids()) {
        // Counted before the filters, so skipped items also move the progress toward the maximum
        // set above.
        if (steps && !steps->step())
            return false;
        if (systemId != AllSystems) {
            const int32_t ks = db->peekValue(item, QByteArrayLiteral("ks")).toInt();
            // As values below 1 count as system 0, choosing system 0 lists the items that have
            // none.
            if ((ks < 1 ? 0 : ks) != systemId)
                continue;
        }
        const auto owners = HolderUnit::loadOwnerList(item, 0, withLostAndDefect);
        if (!owners)
            continue;
        for (int32_t i = 0; i < owners->count(); ++i) {
            const TOwnerInfo* entry = owners->at(i);
            const int kind = entry->ownerType;
            // Holdings of a person and lost or damaged entries become rows; entries of other kinds
            // are passed over.
            if (kind != UnitMorvek100::owAPerson && kind != UnitMorvek100::owLost && kind != UnitMorvek100::owDamaged)
                continue;
            // Tested before the row is made, so an entry of a holder hidden from this user reaches
            // neither the grid nor the export or the print.
            if (UnitMorvek100::isHiddenFromUser(entry->holderId))
                continue;
            // Damaged entries pass whichever department is chosen, while lost ones have to match
            // through their holder. The comparison is exact, including upper and lower case.
            if (departmentFilterOn && kind != UnitMorvek100::owDamaged &&
                QString::fromUtf8(db->peekValue(entry->holderId, "Abt")) != department)
                continue;
            d->add(*entry, lookups);
        }
    }
    return true;
}

void TKeysAndHoldersRows::sortByHolders()
{
    // Holders in the order a grid sorts their names, a holder's rows together (the same name twice: by id);
    // the rows then follow their holders' ranks, in their order within a holder.
    std::vector<QString> names;
    names.reserve(d->holders.size());
    for (const auto& holder : d->holders)
        names.push_back(holder.name);
    const std::vector<int> place = WordWrapUnit::gridTextRanks(names);
    std::vector<int32_t> keyed(d->holders.size());
    std::iota(keyed.begin(), keyed.end(), 0);
    std::sort(keyed.begin(), keyed.end(), [&](int32_t a, int32_t b) {
        const size_t x = size_t(a), y = size_t(b);
        return place[x] != place[y] ? place[x] < place[y] : d->holders[x].id < d->holders[y].id;
    });
    // Turns the sorted list round, from holders by place to places by holder: keyed {2, 0, 1}
    // gives rank {1, 2, 0}, so the row sort can look up a holder's place directly.
    std::vector<int32_t> rank(d->holders.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        rank[static_cast<size_t>(keyed[i])] = static_cast<int32_t>(i);
    d->order.resize(d->rows.size());
    std::iota(d->order.begin(), d->order.end(), 0);
    // The stable sort leaves a holder's rows in their collected order. Only the indexes move, so
    // rows keeps its keys together and every firstRow stays right.
    std::stable_sort(d->order.begin(), d->order.end(), [&](int32_t a, int32_t b) {
        return rank[static_cast<size_t>(d->rows[size_t(a)].holder)] <
               rank[static_cast<size_t>(d->rows[size_t(b)].holder)];
    });
    // Switches the columns along with the rows: sourceColumn, repeats and addHeader go by this
    // flag, even when there are no rows and order stays empty.
    d->byHolders = true;
}

bool TKeysAndHoldersRows::byHolders() const
{
    return d->byHolders;
}

int TKeysAndHoldersRows::rowCount() const
{
    return static_cast<int>(d->rows.size());
}

bool TKeysAndHoldersRows::cellAt(int row, int col, TTableCell& cell) const
{
    // Outside the list the cell is left as it was, so the caller has to heed the false.
    if (row < 0 || row >= rowCount() || col < 0 || col >= ColumnCount)
        return false;
    d->fill(d->shown(row), d->sourceColumn(col), cell);
    const bool repeated = d->repeats(row);
    // A hidden cell still carries its text, which lets fillTable write out every row in full when
    // it is called unmarked.
    cell.hidden = repeated && hiddenWhenRepeated(byHolders(), col);
    // The first column is bold where a new key or holder begins, exactly where its text is not
    // hidden.
    cell.bold = col == 0 && !repeated;
    return true;
}

// Visits a column's cells with shared texts given once: for a key with three rows, the key column
// brings one call and the remark column three. The sequence is that of collecting, not the shown
// one. The same cell object is reused, so visit has to copy what it wants to keep.
void TKeysAndHoldersRows::visitColumnCells(int col, const std::function<void(const TTableCell&)>& visit) const
{
    if (col < 0 || col >= ColumnCount)
        return;
    const int source = d->sourceColumn(col);
    TTableCell cell(nullptr);
    // A key's, holder's or place's texts once, from its first row: each shows unhidden there (or, hidden in later
    // rows, the same text). The entry's own cells row by row.
    const auto visitRow = [&](int32_t row) {
        d->fill(d->rows[static_cast<size_t>(row)], source, cell);
        cell.bold = col == 0;
        visit(cell);
    };
    switch (source) {
    case cKey:
    case cSystem:
    case cKeyType:
    case cStock:
    case cTotal:
        // Compares neighbours in rows itself, not in the shown order, where the person order may
        // scatter the rows of a key.
        for (size_t r = 0; r < d->rows.size(); ++r)
            if (r == 0 || d->rows[r].key != d->rows[r - 1].key)
                visitRow(static_cast<int32_t>(r));
        break;
    case cHolder:
    case cDepartment:
    case cNumber:
        for (const TData::Holder& h : d->holders)
            visitRow(h.firstRow);
        break;
    case cDoor:
    case cBuilding:
        for (const TData::Place& p : d->places)
            visitRow(p.firstRow);
        break;
    default:
        for (size_t r = 0; r < d->rows.size(); ++r)
            visitRow(static_cast<int32_t>(r));
    }
}

int64_t TKeysAndHoldersRows::keyOf(int row) const
{
    // The row is counted as shown, in either order; a row outside the list gives 0.
    return row >= 0 && row < rowCount() ? d->keys[static_cast<size_t>(d->shown(row).key)].id : 0;
}

int64_t TKeysAndHoldersRows::holderOf(int row) const
{
    return row >= 0 && row < rowCount() ? d->holders[static_cast<size_t>(d->shown(row).holder)].id : 0;
}

void TKeysAndHoldersRows::addHeader(TTable* table) const
{
    if (!table)
        return;
    addHeaderRow(table->getRow(table->count()));
    // The same swaps in the same sequence as in personColumns, so each caption stands above the
    // cells that sourceColumn picks for it.
    if (byHolders())
        for (const auto& [a, b] : PersonOrderSwaps)
            table->exchangeColumns(a, b, true);
}

// With marked, repeated texts are hidden and group starts are bold, as the print wants them.
// Without it, as in buildKeysAndHoldersTable, every row is complete and plain.
void TKeysAndHoldersRows::fillTable(TTable* table, bool marked) const
{
    if (!table)
        return;
    // The header has to come before the rows: its column swaps work on the table, while cellAt
    // already delivers the cells in their shown columns.
    addHeader(table);
    TTableCell cell(nullptr);
    for (int r = 0; r < rowCount(); ++r) {
        TTableRow* row = table->getRow(table->count());
        row->reserveCells(ColumnCount);
        row->sortId1 = keyOf(r);
        row->sortId2 = holderOf(r);
        for (int c = 0; c < ColumnCount; ++c) {
            cellAt(r, c, cell);
            TTableCell* out = row->getCell(c);
            out->kind = cell.kind;
            out->text = cell.text;
            out->value = cell.value;
            out->rightAligned = cell.rightAligned;
            out->hidden = marked && cell.hidden;
            out->bold = marked && cell.bold;
        }
    }
}

// After a cancel the rows collected so far are still written, and false tells that the table is
// incomplete. Without a table or a store nothing is written and the answer is true. The rows come
// in the key order.
bool buildKeysAndHoldersTable(TTable* table, int64_t systemId, bool withLostAndDefect, bool departmentFilterOn,
                              const QString& department, platform::ProgressSteps* steps)
{
    if (!table || !UnitMorvek100::openMainDB())
        return true;
    TKeysAndHoldersRows rows;
    const bool built = rows.collect(systemId, withLostAndDefect, departmentFilterOn, department, steps);
    rows.fillTable(table, false);
    return built;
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
    // Set before the signals are connected further down, so the preset starts no refresh, which
    // would reach for a grid not made yet. The same holds for LostCheck.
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
    // A long system or department name widens its list when opened, not the row: the check box beside them
    // stays whole on a smaller screen.
    for (QComboBox* combo : {SystemCombo, DepartmentCombo}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(20);
    }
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

    // Switching the order toggles both buttons; answering only the one turned on lists once
    // instead of twice.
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
    // The frame does not close anything itself but asks its host window; without one the button
    // does nothing.
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        if (TWindowFrame* window = hostWindowFrame())
            window->requestClose(wrClose);
    });
    retranslate();
}

void TKeysAndHoldersFrame::retranslate()
{
    // The group box is not kept as a member but reached as the parent of the radio button, so that
    // button has to stay its direct child.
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
    // The pickers are filled at the first refresh, once. The blockers keep the filling from
    // starting a refresh within this one through currentIndexChanged, and end with this block so
    // that later choices do.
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
    // No selection counts as all systems; otherwise the number stored with the entry is the system
    // to list.
    const int64_t system = SystemCombo->currentIndex() < 0
                               ? AllSystems
                               : UnitMorvek100Win::comboObject(SystemCombo, SystemCombo->currentIndex());
    // The rows of the last listing go before the new ones are made.
    Grid->clear(true);
    // Null from here until a new listing is complete, so export, print and the two buttons that
    // jump to a record do nothing meanwhile or after a cancel.
    m_rows.reset();
    platform::processMessagesGuarded();
    auto rows = std::make_shared<TKeysAndHoldersRows>();
    platform::waitPanel().show(german("Bitte warten"), true);
    // Starts at 0 because the number of items is known only inside collect, which sets the
    // maximum.
    platform::ProgressSteps steps(0);
    // Index 0 of the department list stands for all departments, so the filter is on from index 1
    // and the entry's text is then what has to match.
    const bool built = rows->collect(system, LostCheck->isChecked(), DepartmentCombo->currentIndex() > 0,
                                     DepartmentCombo->currentText(), &steps);
    platform::waitPanel().hide();
    // Cancelled: the list stays empty until the next refresh.
    if (!built)
        return;
    // Has to happen before the header is made, since addHeader arranges the captions by the order
    // chosen here.
    if (byHolders())
        rows->sortByHolders();
    // This table holds just the caption row; the listed rows reach the grid through the row
    // source.
    auto header = std::make_unique<TTable>();
    rows->addHeader(header.get());
    header->fixedRows = 1;
    Grid->setTable(header.release(), true, true);
    Grid->setRowSource(rows);
    m_rows = std::move(rows);
    Grid->fitColumnWidths(true, 300);
}

int TKeysAndHoldersFrame::currentRow() const
{
    // The table's own rows come first in the grid: with one header row, grid row 5 is listed row
    // 4, and the header itself gives -1, the answer for no usable row.
    const int row = Grid->currentGridRow() - Grid->table()->count();
    return m_rows && Grid->rowSource() && row >= 0 && row < m_rows->rowCount() ? row : -1;
}

void TKeysAndHoldersFrame::GotoKeyBtnClick()
{
    if (const int row = currentRow(); row >= 0) {
        // The id is stored before the close request, so it is already there when the window ends
        // with wrOk.
        gotoKeyId = m_rows->keyOf(row);
        if (TWindowFrame* window = hostWindowFrame())
            window->requestClose(wrOk);
    }
}

void TKeysAndHoldersFrame::GotoPersonBtnClick()
{
    if (const int row = currentRow(); row >= 0) {
        // The id is 0 when the entry has no holder.
        gotoPersonId = m_rows->holderOf(row);
        if (TWindowFrame* window = hostWindowFrame())
            window->requestClose(wrOk);
    }
}

void TKeysAndHoldersFrame::ExportBtnClick()
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint) || !m_rows)
        return;
    const QString file = UnitMorvek100Win::askExportFileName();
    if (file.isEmpty())
        return;
    UnitMorvek100Win::showExportMessage();
    platform::processMessagesGuarded();
    // Header and rows go in separately, so the export needs no filled table of its own.
    const bool done = ExcelUnit::saveTableToSpreadsheet(Grid->table(), *m_rows, 0, 0, file, ExcelUnit::FormatByName);
    // Taken down before the result is looked at, so the message disappears after a failed export
    // too.
    UnitMorvek100Win::closeWaitMessage();
    if (done)
        BasicsWinUnit::showFileInExplorer(file);
    else
        MsgDlgUnit::showError(UnitMorvek100::getText(74));
}

void TKeysAndHoldersFrame::PrintBtnClick()
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint) || !m_rows)
        return;
    // The print needs the form as its host, so this is settled before the whole table is built.
    TContentForm* form = getHostForm();
    if (!form) {
        MsgDlgUnit::showError(QStringLiteral("Error: wrong type of parent window"));
        return;
    }
    // The list print lays out a table: the rows as the grid shows them, made for it and gone with it.
    TTable table;
    m_rows->fillTable(&table, true);
    table.fixedRows = 1;
    FramesSizingUnit::printGridAsList(&table, form);
}

namespace KeysAndHoldersFrameUnit {

// Returns null when form is no TContentForm or gives no window; otherwise the window is already
// filled when the caller gets it.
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
    // The constructor lists nothing, so without this call the grid would stay empty until a filter
    // is changed.
    frame->refresh();
    return window;
}

} // namespace KeysAndHoldersFrameUnit
