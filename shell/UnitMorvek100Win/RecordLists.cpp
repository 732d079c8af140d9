#include "shell/UnitMorvek100Win/RecordLists.h"

#include "foundation/LargePages.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/WorkerPool.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/PageServices.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Namesakes.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QHash>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace UnitMorvek100Win {

QLocale collationLocale()
{
    const QString code = LngUnit::getCurrentLangCode().toLower();
    // Without a known language the C locale would compare code points: the common order of Latin letters
    // (English has no rules of its own) stands in.
    QLocale locale(code);
    if (code.isEmpty() || locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    return locale;
}

namespace {

const QByteArray SystemField = QByteArrayLiteral("ks");
const QString Dash = QStringLiteral("-");
// Marks a combo filled by fillClassCombo with the version of the list it shows.
const char* const ListVersionProperty = "classListVersion";

int32_t systemOf(const TMiniDB& db, int64_t id)
{
    return db.peekValue(id, SystemField).trimmed().toInt();
}

// The text a list's sort key is collated as. The mark that puts an entry after all others of its group (the
// last Latin-1 letter) becomes the highest character there is, which the collation also sorts last.
QString collationText(const QByteArray& key)
{
    QString text = QString::fromUtf8(key);
    text.replace(QChar(0xFF), QChar(0xFFFF));
    return text;
}

// This thread's collator of the locale, made once per thread and locale: a collator does not promise to be safe
// to share between threads.
const QCollator& threadCollator(const QLocale& locale)
{
    thread_local QHash<QString, QCollator> collators;
    const QString name = locale.name();
    auto it = collators.find(name);
    if (it == collators.end())
        it = collators.insert(name, QCollator(locale));
    return *it;
}

// The collation keys of n texts (textOf(i) for i below n). Making a key is the costly part of sorting a long
// list: they are made in pieces on the worker threads.
template <typename TextOf> std::vector<std::optional<QCollatorSortKey>> collationKeys(size_t n, const TextOf& textOf)
{
    std::vector<std::optional<QCollatorSortKey>> keys(n);
    constexpr size_t PieceTexts = 1024;
    const int pieces = static_cast<int>((n + PieceTexts - 1) / PieceTexts);
    const QLocale locale = collationLocale();
    WorkerPool::runPieces(pieces, [&](int piece) {
        const QCollator& own = threadCollator(locale);
        for (size_t i = static_cast<size_t>(piece) * PieceTexts, last = std::min(n, i + PieceTexts); i < last; ++i)
            keys[i].emplace(own.sortKey(textOf(i)));
    });
    return keys;
}

// Texts in the collation's order; equal keys keep their order. Equal texts (a list of persons holds many of
// each name) share one key. The leading entries, unsorted, go before them.
template <typename T>
void sortByCollation(QList<T>& list, const std::function<const QString&(const T&)>& textOf,
                     const QList<T>& leading = {})
{
    QHash<QString, qsizetype> distinctIndex;
    distinctIndex.reserve(list.size());
    std::vector<qsizetype> distinctOf(static_cast<size_t>(list.size()));
    std::vector<QString> distinct;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& text = textOf(list[i]);
        auto it = distinctIndex.constFind(text);
        if (it == distinctIndex.constEnd()) {
            it = distinctIndex.insert(text, static_cast<qsizetype>(distinct.size()));
            distinct.push_back(text);
        }
        distinctOf[static_cast<size_t>(i)] = it.value();
    }
    const std::vector<std::optional<QCollatorSortKey>> keys =
        collationKeys(distinct.size(), [&](size_t i) -> const QString& { return distinct[i]; });
    // Each distinct text's place in the order, equal keys sharing one.
    std::vector<size_t> byKey(distinct.size());
    std::iota(byKey.begin(), byKey.end(), size_t(0));
    std::sort(byKey.begin(), byKey.end(), [&](size_t a, size_t b) { return keys[a]->compare(*keys[b]) < 0; });
    std::vector<size_t> rank(distinct.size());
    for (size_t r = 0, place = 0; r < byKey.size(); ++r) {
        if (r > 0 && keys[byKey[r - 1]]->compare(*keys[byKey[r]]) != 0)
            place = r;
        rank[byKey[r]] = place;
    }
    std::vector<qsizetype> order(static_cast<size_t>(list.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return rank[static_cast<size_t>(distinctOf[static_cast<size_t>(a)])] <
               rank[static_cast<size_t>(distinctOf[static_cast<size_t>(b)])];
    });
    QList<T> sorted;
    sorted.reserve(leading.size() + list.size());
    sorted.append(leading);
    for (const qsizetype i : order)
        sorted.append(std::move(list[i]));
    list = std::move(sorted);
}

// A stable sort of a long list in pieces on the worker threads, the sorted pieces merged in pairs, also on the
// workers: comparing collation keys waits on memory more than it computes.
template <typename T, typename Less> void sortInPieces(std::vector<T>& items, const Less& less)
{
    constexpr size_t PieceItems = 8192;
    const size_t n = items.size();
    if (n < 2 * PieceItems) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    const auto begin = [&](std::vector<T>& v, size_t at) { return v.begin() + static_cast<std::ptrdiff_t>(at); };
    WorkerPool::runPieces(static_cast<int>((n + PieceItems - 1) / PieceItems), [&](int piece) {
        const size_t from = static_cast<size_t>(piece) * PieceItems;
        std::stable_sort(begin(items, from), begin(items, std::min(n, from + PieceItems)), less);
    });
    std::vector<T> merged(n);
    for (size_t width = PieceItems; width < n; width *= 2) {
        WorkerPool::runPieces(static_cast<int>((n + 2 * width - 1) / (2 * width)), [&](int pair) {
            const size_t from = static_cast<size_t>(pair) * 2 * width;
            const size_t middle = std::min(n, from + width), to = std::min(n, from + 2 * width);
            std::merge(begin(items, from), begin(items, middle), begin(items, middle), begin(items, to),
                       begin(merged, from), less);
        });
        items.swap(merged);
    }
}

void sortEntries(TListEntries& list, const TListEntries& leading = {})
{
    sortByCollation<TListEntry>(
        list, [](const TListEntry& e) -> const QString& { return e.text; }, leading);
}

// Counts group prefixes; those met at least twice become the search suggestions, "alle anzeigen" first.
class SuggestionCounter
{
public:
    void count(const QString& text)
    {
        const QString prefix = groupPrefix(text);
        if (!prefix.isEmpty())
            ++m_counts[prefix];
    }
    QStringList result() const
    {
        QStringList out;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            if (it.value() >= 2)
                out << it.key();
        sortByCollation<QString>(out, [](const QString& t) -> const QString& { return t; });
        out.prepend(UnitMorvek100::getText(70));
        return out;
    }

private:
    QHash<QString, int> m_counts;
};

// Replaces the search field's items, keeping what the user typed and where; the refill flag tells the field's
// own change handler to ignore it.
void refillSearchCombo(QComboBox* combo, const QStringList& items, bool reselect)
{
    const QString text = combo->currentText();
    const int cursor = combo->lineEdit() ? combo->lineEdit()->cursorPosition() : 0;
    combo->setProperty("refilling", true);
    {
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(items);
        const int found = reselect ? combo->findText(text, Qt::MatchFixedString) : -1;
        combo->setCurrentIndex(found);
        combo->setEditText(text);
        if (combo->lineEdit())
            combo->lineEdit()->setCursorPosition(cursor);
    }
    combo->setProperty("refilling", false);
}

// The texts and sort keys of listed records, kept between refills so a refill per keystroke only searches and
// orders. An entry holds while the record's line (which holds everything of its own the key is made of), its
// display text and its mother's are what they were when it was made, and the store, the language and the sort
// settings are the same; a change of any of them makes it anew. A record unpacked with a change not yet
// written back to its line gets a key of its own, not kept.
class TListKeyCache
{
public:
    // The mother a copy is listed below: its id, display text, key and the collation key of that.
    struct Mother
    {
        int64_t id = 0;
        QByteArray shown, key;
        std::optional<QCollatorSortKey> order;
    };
    // One per record listed: a long list holds tens of thousands, so what only copies have is kept apart.
    struct Entry
    {
        QByteArray line;
        QByteArray shown; // the display text the entry was made from
        QString text;
        QByteArray key;
        // The collation key of the key as listed (after its mother's for a copy).
        std::optional<QCollatorSortKey> order;
        std::unique_ptr<Mother> mother;
        // The store's edit counter when the entry was last found to match its record's line.
        uint64_t checkedEdits = 0;
        // The entry's place among the entries of the last list sorted by key, and that sort's number: entries
        // of one sort are put in order by their places alone, without comparing keys.
        uint64_t rankedIn = 0;
        int32_t rank = 0;
        bool made = false;
    };

    // Forgets everything unless the store, the language and the sort settings of the class are the same.
    void begin(const TMiniDB& db, int recordClass, bool withCopies, UnitMorvek100::TSortKeyBuilder builder)
    {
        const Stamp now{&db,
                        LngUnit::getCurrentLangCode(),
                        recordClass,
                        withCopies,
                        builder,
                        UnitMorvek100::CompareModes,
                        UnitMorvek100::NaturalSortFlags};
        if (now == m_stamp)
            return;
        m_stamp = now;
        m_slots.clear();
        m_chunks.clear();
        m_made = 0;
        m_full = {};
    }
    // An entry stays where it is until the cache forgets everything: a list's build holds on to its entries.
    Entry& at(int64_t id)
    {
        // No record has an id below 1; such ids share one entry, which is checked against its text like any.
        const size_t k = id > 0 ? static_cast<size_t>(id) : 0;
        if (k >= m_slots.size())
            m_slots.resize(std::max(k + 1, m_slots.size() * 2), -1);
        int32_t& slot = m_slots[k];
        if (slot < 0) {
            slot = m_made++;
            // Slots are made in order: the new one is the next entry of the last chunk, made when first asked for.
            // A chunk's room is taken at once, so its entries never move.
            if (static_cast<size_t>(slot) == chunkStart(m_chunks.size())) {
                m_chunks.emplace_back();
                m_chunks.back().reserve(FirstChunkEntries << (m_chunks.size() - 1));
            }
            return m_chunks.back().emplace_back();
        }
        // Chunk k holds FirstChunkEntries << k entries from chunkStart(k) on.
        const size_t place = static_cast<size_t>(slot);
        const size_t chunk = static_cast<size_t>(std::bit_width(place / FirstChunkEntries + 1)) - 1;
        return m_chunks[chunk][place - chunkStart(chunk)];
    }
    // The last list without a search, in its order: a search typed into it takes the entries that match
    // from it while the store, the records asked for, the filters and every entry's text stand still.
    struct FullList
    {
        bool valid = false;
        // Told apart from every other full list made, so a list box can ask whether the rows it shows are these.
        uint64_t serial = 0;
        uint64_t edits = 0;
        std::vector<int64_t> ids;
        bool activeOnly = false;
        bool wholeText = false;
        int64_t systemFilter = 0;
        std::vector<int64_t> hiddenSystems, hiddenBuildings;
        // The store's text of each record asked for, in the order asked: compared in that order, which is the
        // store's, rather than in the order listed.
        LargePages::Vector<QByteArray> shown;
        TListEntries rows;
        // The searched part of every row, one after the other; row i's from searchedFrom[i] to searchedFrom[i + 1].
        // Made for the first search (searchedFrom empty until then).
        QString searched;
        LargePages::Vector<qsizetype> searchedFrom;
        // The same lowered, made for the first search of a matcher that searches lowered texts: a keystroke then
        // lowers no row again. In pieces of LoweredRows rows, each with its rows' starts within it.
        static constexpr size_t LoweredRows = 4096;
        struct LoweredPiece
        {
            QString text;
            std::vector<qsizetype> from;
        };
        std::vector<LoweredPiece> lowered;
    };
    FullList& fullList() { return m_full; }
    uint64_t ranking() const { return m_ranking; }
    uint64_t newRanking()
    {
        static uint64_t sequence = 0;
        m_ranking = ++sequence;
        return m_ranking;
    }

private:
    struct Stamp
    {
        const TMiniDB* db = nullptr;
        QString language;
        int recordClass = 0;
        bool withCopies = false;
        UnitMorvek100::TSortKeyBuilder builder = nullptr;
        std::array<uint8_t, 256> modes{};
        std::array<uint8_t, 256> natural{};
        bool operator==(const Stamp&) const = default;
    };
    Stamp m_stamp;
    // The entries made, in chunks allocated one after the other rather than one by one, each twice as large as
    // the one before: a short list takes little, a long one is made in large pages. Found by id through their
    // slots.
    static constexpr size_t FirstChunkEntries = 512;
    static constexpr size_t chunkStart(size_t chunk) { return FirstChunkEntries * ((size_t{1} << chunk) - 1); }
    std::vector<int32_t> m_slots;
    std::vector<LargePages::Vector<Entry>> m_chunks;
    int32_t m_made = 0;
    uint64_t m_ranking = 0;
    FullList m_full;
};

// A hint that the text's shared block is wanted soon: its header, with the reference count, stands just before
// the characters of a text made in one piece.
void prefetchBlock(const QString& text)
{
#if defined(__GNUC__)
    __builtin_prefetch(reinterpret_cast<const char*>(text.constData()) - sizeof(QArrayData));
#else
    Q_UNUSED(text);
#endif
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool sameFilters(const TListKeyCache::FullList& full, const TMiniDB& db, const TItemList& ids, bool activeOnly,
                 bool wholeText, int64_t systemFilter, const TUserAuth& auth)
{
    return full.valid && full.edits == db.editCounter() && full.activeOnly == activeOnly &&
           full.wholeText == wholeText && full.systemFilter == systemFilter &&
           full.hiddenSystems == auth.hiddenLockingSystems.ids() &&
           full.hiddenBuildings == auth.hiddenBuildings.ids() && full.ids == ids.ids();
}

// Appends the text as QString::toLower makes it, without making a string of its own when it is plain ASCII.
void appendLowered(QString& to, QStringView text)
{
    if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        to.append(text.toString().toLower());
        return;
    }
    const qsizetype at = to.size();
    to.append(text);
    QChar* p = to.data() + at;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (p[i].unicode() >= u'A' && p[i].unicode() <= u'Z')
            p[i] = QChar(static_cast<char16_t>(p[i].unicode() + (u'a' - u'A')));
}

// The searched part of every row of the full list one after the other, made once for its first search.
void makeSearchedParts(TListKeyCache::FullList& full)
{
    if (!full.searchedFrom.empty())
        return;
    const auto searchedPart = [&](qsizetype row) {
        const QString& text = full.rows.at(row).text;
        const qsizetype tab = full.wholeText ? -1 : text.indexOf(QLatin1Char('\t'));
        return QStringView(text).left(tab < 0 ? text.size() : tab);
    };
    // The parts' lengths and then the parts, each in pieces on the worker threads.
    constexpr qsizetype PieceRows = 4096;
    const qsizetype rowCount = full.rows.size();
    const int pieces = static_cast<int>((rowCount + PieceRows - 1) / PieceRows);
    const auto forRowsOf = [&](int piece, const auto& onRow) {
        const qsizetype first = piece * PieceRows;
        for (qsizetype row = first, last = std::min(rowCount, first + PieceRows); row < last; ++row)
            onRow(row);
    };
    full.searchedFrom.assign(static_cast<size_t>(rowCount) + 1, 0);
    WorkerPool::runPieces(pieces, [&](int piece) {
        forRowsOf(piece,
                  [&](qsizetype row) { full.searchedFrom[static_cast<size_t>(row) + 1] = searchedPart(row).size(); });
    });
    for (size_t row = 1; row < full.searchedFrom.size(); ++row)
        full.searchedFrom[row] += full.searchedFrom[row - 1];
    full.searched.resize(full.searchedFrom.back());
    QChar* const searched = full.searched.data();
    WorkerPool::runPieces(pieces, [&](int piece) {
        forRowsOf(piece, [&](qsizetype row) {
            const QStringView part = searchedPart(row);
            std::copy(part.begin(), part.end(), searched + full.searchedFrom[static_cast<size_t>(row)]);
        });
    });
}

// The places of the rows of the last full list that match the search, in its order; false when that list does
// not stand for the records as they are now.
bool matchingRows(TListKeyCache::FullList& full, const TMiniDB& db, bool activeOnly, const shell::TextMatcher* matcher,
                  std::vector<size_t>& matching)
{
    for (size_t i = 0; i < full.ids.size(); ++i)
        if (!db.isCachedDisplayText(full.ids[i], activeOnly, full.shown[i])) {
            full.valid = false;
            return false;
        }
    matching.clear();
    // Room for every row at once: grown match by match, the list would be copied over and over into fresh memory.
    matching.reserve(static_cast<size_t>(full.rows.size()));
    if (!matcher) {
        matching.resize(static_cast<size_t>(full.rows.size()));
        std::iota(matching.begin(), matching.end(), size_t{0});
        return true;
    }
    makeSearchedParts(full);
    if (matcher->searchesLowered()) {
        using Full = TListKeyCache::FullList;
        const size_t rowCount = static_cast<size_t>(full.rows.size());
        if (full.lowered.empty() && rowCount > 0) {
            // Lowered on the worker threads, row by row, as the rows are searched one by one.
            full.lowered.resize((rowCount + Full::LoweredRows - 1) / Full::LoweredRows);
            WorkerPool::runPieces(static_cast<int>(full.lowered.size()), [&](int piece) {
                const size_t first = static_cast<size_t>(piece) * Full::LoweredRows;
                const size_t last = std::min(first + Full::LoweredRows, rowCount);
                Full::LoweredPiece& made = full.lowered[static_cast<size_t>(piece)];
                made.text.reserve(full.searchedFrom[last] - full.searchedFrom[first]);
                made.from.reserve(last - first + 1);
                made.from.push_back(0);
                for (size_t i = first; i < last; ++i) {
                    const qsizetype start = full.searchedFrom[i];
                    const QStringView row(full.searched.constData() + start, full.searchedFrom[i + 1] - start);
                    appendLowered(made.text, row);
                    made.from.push_back(made.text.size());
                }
            });
        }
        for (size_t i = 0; i < rowCount; ++i) {
            const Full::LoweredPiece& piece = full.lowered[i / Full::LoweredRows];
            const size_t k = i % Full::LoweredRows;
            if (matcher->isMatchLowered(
                    QString::fromRawData(piece.text.constData() + piece.from[k], piece.from[k + 1] - piece.from[k])))
                matching.push_back(i);
        }
        return true;
    }
    for (size_t i = 0; i < static_cast<size_t>(full.rows.size()); ++i) {
        const QString part = QString::fromRawData(full.searched.constData() + full.searchedFrom[i],
                                                  full.searchedFrom[i + 1] - full.searchedFrom[i]);
        if (matcher->isMatch(part))
            matching.push_back(i);
    }
    return true;
}

// The entries of the last full list that match the search, in its order; null when that list does not stand for
// the records as they are now.
std::unique_ptr<TListEntries> narrowFullList(TListKeyCache::FullList& full, const TMiniDB& db, bool activeOnly,
                                             const shell::TextMatcher& matcher)
{
    std::vector<size_t> matching;
    if (!matchingRows(full, db, activeOnly, &matcher, matching))
        return nullptr;
    // Each copy of a text writes its block's reference count under a lock, which waits for the block to come
    // in from memory before the next copy starts: asked for ahead, the blocks come in together.
    constexpr size_t Ahead = 16;
    auto result = std::make_unique<TListEntries>();
    result->reserve(static_cast<qsizetype>(matching.size()));
    for (size_t j = 0; j < matching.size(); ++j) {
        if (j + Ahead < matching.size())
            prefetchBlock(full.rows.at(static_cast<qsizetype>(matching[j + Ahead])).text);
        result->append(full.rows.at(static_cast<qsizetype>(matching[j])));
    }
    return result;
}

bool keptListStands(TListKeyCache& cache, const TMiniDB& db, const TItemList& ids, bool activeOnly, bool wholeText,
                    int64_t systemFilter)
{
    return !db.cacheChanged() &&
           sameFilters(cache.fullList(), db, ids, activeOnly, wholeText, systemFilter, UserAuthUnit::CurrentUserAuth());
}

// One cache per record class and copy grouping, so lists of other classes refilled in between keep theirs.
TListKeyCache* listKeyCache(int recordClass, bool withCopies)
{
    static std::array<TListKeyCache, 512> caches;
    if (recordClass < 0 || recordClass > 255)
        return nullptr;
    return &caches[static_cast<size_t>(recordClass) * 2 + (withCopies ? 1 : 0)];
}

QString searchTextOf(const QComboBox* combo)
{
    return combo ? prepareSearchText(combo->currentText()) : QString();
}

// Items from a value list of the store; the previous text stays selected when it is still there.
void fillValueCombo(QComboBox* combo, QStringList values, const QString& firstEntry)
{
    if (!combo)
        return;
    const QString previous = combo->currentText();
    if (!firstEntry.isEmpty())
        values.prepend(firstEntry);
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(values);
    const int found = previous.isEmpty() ? -1 : combo->findText(previous, Qt::MatchFixedString);
    combo->setCurrentIndex(found >= 0 ? found : (combo->count() > 0 ? 0 : -1));
}

} // namespace

void sortByName(TListEntries& list)
{
    sortEntries(list);
}

// ---------------------------------------------------------------- the list model and its view

int TRecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant TRecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const TListEntry& entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.text;
    case IdRole:
        return QVariant::fromValue<qlonglong>(entry.object);
    case GroupEndRole:
        return isGroupEnd(index.row());
    case Qt::CheckStateRole:
        if (m_checkable)
            return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool TRecordListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_checkable || role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount())
        return false;
    m_checked.resize(m_entries.size(), false);
    m_checked[index.row()] = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TRecordListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (m_checkable && index.isValid())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void TRecordListModel::setEntries(TListEntries entries, std::vector<bool> checked)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_checked = std::move(checked);
    m_checked.resize(m_entries.size(), false);
    m_groupEnds.clear();
    endResetModel();
}

void TRecordListModel::setGroupEnds(std::vector<bool> ends)
{
    m_groupEnds = std::move(ends);
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {GroupEndRole, Qt::SizeHintRole});
    emit layoutChanged();
}

int TRecordListModel::rowOfId(int64_t id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].object == id)
            return static_cast<int>(i);
    return -1;
}

QSize TRecordListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(TRecordListModel::GroupEndRole).toBool())
        size.setHeight(size.height() / 4 * 7);
    return size;
}

void TRecordListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(TRecordListModel::GroupEndRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem top = option;
    top.rect.setHeight(option.rect.height() * 4 / 7);
    QStyledItemDelegate::paint(painter, top, index);
}

TRecordListBox::TRecordListBox(QWidget* parent, bool checkable) : QListView(parent), m_model(new TRecordListModel(this))
{
    m_model->setCheckable(checkable);
    setModel(m_model);
    setItemDelegate(new TRecordListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TRecordListBox::setVariableItemHeight(bool on)
{
    m_variableHeight = on;
    setUniformItemSizes(!on);
}

int64_t TRecordListBox::idAt(int row) const
{
    return row >= 0 && row < count() ? m_model->entries()[row].object : 0;
}

QString TRecordListBox::textAt(int row) const
{
    return row >= 0 && row < count() ? m_model->entries()[row].text : QString();
}

int64_t TRecordListBox::selectedId() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? idAt(current.row()) : 0;
}

bool TRecordListBox::selectId(int64_t id)
{
    const int row = id == 0 ? -1 : m_model->rowOfId(id);
    if (row < 0) {
        clearSelection();
        setCurrentIndex({});
        return false;
    }
    const QModelIndex index = m_model->index(row);
    setCurrentIndex(index);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
    return true;
}

// ---------------------------------------------------------------- list builders

QString prepareSearchText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(UnitMorvek100::getText(70), Qt::CaseInsensitive) == 0)
        return {};
    return trimmed;
}

QString groupPrefix(const QString& text)
{
    qsizetype end = text.size();
    const qsizetype tab = text.lastIndexOf(QLatin1Char('\t'));
    if (tab >= 0)
        end = tab;
    const qsizetype blank = end > 0 ? text.lastIndexOf(QLatin1Char(' '), end - 1) : -1;
    if (blank <= 0)
        return {};
    qsizetype from = 0, to = blank;
    while (from < to && text[from].unicode() < 33)
        ++from;
    while (to > from && text[to - 1].unicode() < 33)
        --to;
    return text.mid(from, to - from);
}

std::unique_ptr<TListEntries> buildFilteredList(int recordClass, const TItemList* ids, const QString& searchText,
                                                bool activeOnly, bool wholeText, bool withCopies, int64_t systemFilter,
                                                const int* cancelCounter, QStringList* suggestions)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!ids || !db)
        return nullptr;
    const int noted = cancelCounter ? *cancelCounter : 0;
    UnitMorvek100::selectSortCompare(recordClass);
    const UnitMorvek100::TSortKeyBuilder sortKey = UnitMorvek100::SortKeyBuilder;
    const std::unique_ptr<shell::TextMatcher> matcher = shell::pageServices().newTextMatcher();
    const QString search = prepareSearchText(searchText);
    matcher->setSearchText(search, false);
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    // A system filter of its own replaces the test of the hidden systems.
    const bool testBuildings = !auth.hiddenBuildings.isEmpty();
    const auto hiddenFromUser = [&](int64_t id) {
        return systemFilter == AllObject ? UnitMorvek100::isHiddenFromUser(id)
                                         : testBuildings && !UnitMorvek100::isInUserScope(id);
    };
    const QString unknown = QStringLiteral("unknown");

    // Door and cylinder positions read other records' texts: their keys are made anew on every refill.
    TListKeyCache* cache = sortKey == UnitMorvek100::defaultSortKey ? listKeyCache(recordClass, withCopies) : nullptr;
    if (cache)
        cache->begin(*db, recordClass, withCopies, sortKey);
    const bool pendingRecord = db->cacheChanged();
    if (cache && !search.isEmpty() && !suggestions &&
        keptListStands(*cache, *db, *ids, activeOnly, wholeText, systemFilter))
        if (auto narrowed = narrowFullList(cache->fullList(), *db, activeOnly, *matcher))
            return narrowed;

    // The entries are gathered with their keys and put in order once at the end: inserting each into the
    // middle of the list would cost time with the square of the list's length.
    struct Keyed
    {
        std::optional<QCollatorSortKey> order; // made after the pass when the entry kept none
        QByteArray key;
        TListEntry entry;
        TListKeyCache::Entry* cached = nullptr;          // none for a mother's group entry
        std::optional<QCollatorSortKey>* keep = nullptr; // where the order made is kept
        // The store's text the entry's text is made from after the pass, with the keys, when nothing in the
        // pass reads it; whether the entry made its cache entry, which then keeps that text.
        QByteArray textSource;
        bool textPending = false;
        bool keepsText = false;
        // Listed below its mother, its text after the mark.
        bool marked = false;
    };
    LargePages::Vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(ids->count()));
    std::vector<uint8_t> listed(static_cast<size_t>(std::max<int64_t>(db->idCapacity(), 1)), 0);
    const auto isListed = [&](int64_t id) {
        return id > 0 && id < static_cast<int64_t>(listed.size()) && listed[static_cast<size_t>(id)] != 0;
    };
    const auto markListed = [&](int64_t id) {
        if (id > 0 && id < static_cast<int64_t>(listed.size()))
            listed[static_cast<size_t>(id)] = 1;
    };
    SuggestionCounter counter;
    // Places given by a sort that listed such copies below their mothers do not order them on their own.
    bool anyMotherHidden = false;
    const bool keepFullList = cache && search.isEmpty() && !pendingRecord;
    // Without a search and suggestions the pass reads no entry's text: made on the worker threads afterwards.
    const bool textsAfterPass = search.isEmpty() && !suggestions;
    LargePages::Vector<QByteArray> shownOfIds;
    if (keepFullList)
        shownOfIds.reserve(static_cast<size_t>(ids->count()));
    for (int32_t i = 0; i < ids->count(); ++i) {
        if (cancelCounter && i % 64 == 0) {
            platform::processMessagesGuarded();
            if (*cancelCounter != noted)
                return nullptr;
        }
        const int64_t id = ids->get(i);
        QByteArray shown = db->getCachedDisplayText(id, activeOnly);
        if (keepFullList)
            shownOfIds.push_back(shown);
        if (shown.isEmpty()) {
            if (activeOnly)
                continue;
        }
        TListKeyCache::Entry* cached =
            cache && !(db->cachedId() == id && db->cacheChanged()) ? &cache->at(id) : nullptr;
        // An entry's line is compared only when the store changed since the entry was last checked: a refill
        // per keystroke finds every entry as it left it.
        const bool checkLine = cached && (!cached->made || cached->checkedEdits != db->editCounter());
        QByteArray line;
        if (checkLine && !db->getRecordLine(id, line))
            cached = nullptr;
        if (cached && cached->made &&
            ((checkLine && !sameBytes(cached->line, line)) || !sameBytes(cached->shown, shown) ||
             (cached->mother && db->getCachedDisplayText(cached->mother->id, false) != cached->mother->shown)))
            cached->made = false;
        // Sharing the store's text again lets the next refill see it unchanged without comparing it.
        if (cached && cached->made) {
            if (cached->shown.constData() != shown.constData())
                cached->shown = shown;
            if (checkLine && cached->line.constData() != line.constData())
                cached->line = line;
        }
        if (cached && checkLine)
            cached->checkedEdits = db->editCounter();
        // A kept entry without a text is one this pass made (an id asked for twice): its text comes with it.
        const bool keptText = cached && cached->made && !cached->text.isNull();
        const bool textPending = !keptText && textsAfterPass;
        const QString text = keptText          ? cached->text
                             : textPending     ? QString()
                             : shown.isEmpty() ? unknown
                                               : QString::fromUtf8(shown);
        if (systemFilter != AllObject) {
            const bool inSystem = recordClass == RecordClass::Door
                                      ? UnitMorvek100::isRecordInLockingSystem(id, static_cast<int32_t>(systemFilter))
                                      : systemOf(*db, id) == systemFilter;
            if (!inSystem)
                continue;
        }
        if (hiddenFromUser(id))
            continue;
        if (suggestions)
            counter.count(text);
        if (!search.isEmpty()) {
            const qsizetype tab = wholeText ? -1 : text.indexOf(QLatin1Char('\t'));
            if (!matcher->isMatch(tab < 0 ? text : QString::fromRawData(text.constData(), tab)))
                continue;
        }
        // A mother already listed came in as the group entry of one of its copies.
        if (isListed(id) && !db->peekLinkText(id, LinkSlot::Daughters).isEmpty())
            continue;
        int cls = recordClass;
        int64_t motherId = 0;
        QByteArray motherText, key, motherKey;
        bool keepsText = false;
        if (cached && cached->made) {
            if (cached->mother) {
                motherId = cached->mother->id;
                motherText = cached->mother->shown;
                motherKey = cached->mother->key;
            }
            key = cached->key;
        } else {
            const QByteArray own = shown;
            sortKey(id, cls, shown, withCopies, motherId, motherText, key, motherKey);
            if (cached) {
                TListKeyCache::Entry made;
                made.line = line;
                made.shown = own;
                made.text = text;
                made.key = key;
                if (motherId != 0)
                    made.mother = std::make_unique<TListKeyCache::Mother>(
                        TListKeyCache::Mother{motherId, motherText, motherKey, std::nullopt});
                made.checkedEdits = db->editCounter();
                made.made = true;
                *cached = std::move(made);
                keepsText = textPending;
            }
        }
        // A copy of a mother the user may not see stands on its own: no entry of the list shows what is hidden.
        const bool motherHidden = motherId != 0 && hiddenFromUser(motherId);
        if (motherHidden) {
            motherId = 0;
            anyMotherHidden = true;
        }
        const QByteArray listedKey = motherId != 0 ? motherKey + key : key;
        if (motherId != 0 && !isListed(motherId)) {
            Keyed& group = keyed.emplace_back();
            if (cached)
                group.order = cached->mother->order;
            group.key = motherKey;
            group.entry = {QString::fromUtf8(motherText), motherId};
            group.keep = cached ? &cached->mother->order : nullptr;
            markListed(motherId);
        }
        Keyed& k = keyed.emplace_back();
        // The order kept is that of the key below the mother.
        if (cached && !motherHidden)
            k.order = cached->order;
        k.key = listedKey;
        k.marked = motherId != 0;
        k.entry.object = id;
        if (textPending) {
            k.textSource = cached && cached->made ? cached->shown : shown;
            k.textPending = true;
            k.keepsText = keepsText;
            if (motherId != 0)
                k.entry.text = DaughterMark;
        } else {
            k.entry.text = motherId != 0 ? DaughterMark + text : text;
        }
        k.cached = cached;
        k.keep = cached && !motherHidden ? &cached->order : nullptr;
        markListed(id);
    }
    // The texts still to be made and the orders the entries kept none of, made together in pieces on the
    // worker threads; what the cache keeps of them is handed over afterwards, on this thread.
    std::vector<size_t> unmade;
    for (size_t i = 0; i < keyed.size(); ++i)
        if (!keyed[i].order || keyed[i].textPending)
            unmade.push_back(i);
    {
        constexpr size_t PieceEntries = 1024;
        const int pieces = static_cast<int>((unmade.size() + PieceEntries - 1) / PieceEntries);
        const QLocale locale = collationLocale();
        WorkerPool::runPieces(pieces, [&](int piece) {
            const QCollator& own = threadCollator(locale);
            const size_t first = static_cast<size_t>(piece) * PieceEntries;
            for (size_t j = first, last = std::min(unmade.size(), first + PieceEntries); j < last; ++j) {
                Keyed& k = keyed[unmade[j]];
                if (k.textPending) {
                    // The mark of a copy stands in the text already.
                    if (k.textSource.isEmpty())
                        k.entry.text += unknown;
                    else
                        k.entry.text += QString::fromUtf8(k.textSource);
                }
                if (!k.order)
                    k.order.emplace(own.sortKey(collationText(k.key)));
            }
        });
    }
    for (const size_t i : unmade) {
        Keyed& k = keyed[i];
        if (k.keepsText)
            k.cached->text = k.marked ? k.entry.text.mid(DaughterMark.size()) : k.entry.text;
        k.textSource.clear();
        if (k.keep && !*k.keep)
            *k.keep = k.order;
    }

    // The entries are put in order by their places; each place compares the keys of two entries, which stay
    // where they are.
    std::vector<uint32_t> sorted(keyed.size());
    std::iota(sorted.begin(), sorted.end(), uint32_t{0});
    // A refill per keystroke lists entries of the last sort by key: their places order them, so the cost of a
    // keystroke does not grow with the cost of comparing keys of a long list.
    const bool ranked = cache && !anyMotherHidden && std::all_of(keyed.begin(), keyed.end(), [&](const Keyed& k) {
                            return k.cached && k.cached->rankedIn != 0 && k.cached->rankedIn == cache->ranking();
                        });
    if (ranked) {
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](uint32_t a, uint32_t b) { return keyed[a].cached->rank < keyed[b].cached->rank; });
    } else {
        const auto keyedBefore = [&](uint32_t a, uint32_t b) {
            const int c = keyed[a].order->compare(*keyed[b].order);
            return c != 0 ? c < 0 : keyed[a].key < keyed[b].key;
        };
        sortInPieces(sorted, keyedBefore);
        // Places are given only where every entry stands for itself: a mother's group entry has none.
        if (cache && !anyMotherHidden &&
            std::all_of(keyed.begin(), keyed.end(), [](const Keyed& k) { return k.cached != nullptr; })) {
            // Entries of equal keys share a place, so they keep the order they come in, as the sort by key keeps it.
            const uint64_t ranking = cache->newRanking();
            int32_t rank = 0;
            for (size_t i = 0; i < sorted.size(); ++i) {
                if (i > 0 && keyedBefore(sorted[i - 1], sorted[i]))
                    ++rank;
                keyed[sorted[i]].cached->rankedIn = ranking;
                keyed[sorted[i]].cached->rank = rank;
            }
        }
    }
    auto result = std::make_unique<TListEntries>();
    result->reserve(static_cast<qsizetype>(keyed.size()));
    for (const uint32_t i : sorted)
        result->append(std::move(keyed[i].entry));
    // Copies listed below their mothers are left to the full refill: a search changes which mothers are listed.
    if (keepFullList) {
        TListKeyCache::FullList& full = cache->fullList();
        full.valid = std::all_of(keyed.begin(), keyed.end(),
                                 [](const Keyed& k) { return k.cached != nullptr && !k.cached->mother; });
        full.rows.clear();
        full.searched.clear();
        full.searchedFrom.clear();
        full.lowered.clear();
        if (full.valid) {
            static uint64_t serials = 0;
            full.serial = ++serials;
            full.edits = db->editCounter();
            full.ids = ids->ids();
            full.activeOnly = activeOnly;
            full.wholeText = wholeText;
            full.systemFilter = systemFilter;
            full.hiddenSystems = auth.hiddenLockingSystems.ids();
            full.hiddenBuildings = auth.hiddenBuildings.ids();
            full.shown = std::move(shownOfIds);
            // The rows are the list handed out, shared while neither changes. Their searched parts are made for
            // the first search: a page shown without one needs neither their time nor their memory.
            full.rows = *result;
        }
    }
    if (suggestions)
        *suggestions = counter.result();
    return result;
}

uint64_t keptFullList(int recordClass, bool withCopies)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    UnitMorvek100::selectSortCompare(recordClass);
    if (!db || UnitMorvek100::SortKeyBuilder != UnitMorvek100::defaultSortKey)
        return 0;
    TListKeyCache* cache = listKeyCache(recordClass, withCopies);
    if (!cache)
        return 0;
    cache->begin(*db, recordClass, withCopies, UnitMorvek100::SortKeyBuilder);
    return cache->fullList().valid ? cache->fullList().serial : 0;
}

bool narrowKeptList(uint64_t fullList, int recordClass, const TItemList* ids, const QString& searchText,
                    bool activeOnly, bool wholeText, bool withCopies, int64_t systemFilter, std::vector<int32_t>& rows)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!ids || !db || fullList == 0 || keptFullList(recordClass, withCopies) != fullList)
        return false;
    TListKeyCache& cache = *listKeyCache(recordClass, withCopies);
    if (!keptListStands(cache, *db, *ids, activeOnly, wholeText, systemFilter))
        return false;
    // No search lists every row, as the build without a search does.
    const QString search = prepareSearchText(searchText);
    std::unique_ptr<shell::TextMatcher> matcher;
    if (!search.isEmpty()) {
        matcher = shell::pageServices().newTextMatcher();
        matcher->setSearchText(search, false);
    }
    std::vector<size_t> matching;
    if (!matchingRows(cache.fullList(), *db, activeOnly, matcher.get(), matching))
        return false;
    rows.assign(matching.begin(), matching.end());
    return true;
}

void fillRecordListBox(TRecordListBox* box, int recordClass, const TItemList* ids, QComboBox* searchCombo,
                       bool wholeText, bool withCopies, int64_t systemFilter, const int* cancelCounter)
{
    if (!box)
        return;
    const bool wasEnabled = box->isEnabled();
    const QPalette palette = box->palette();
    if (wasEnabled)
        box->setEnabled(false);
    if (box->parentWidget()) {
        QPalette waiting = palette;
        waiting.setColor(QPalette::Base, box->parentWidget()->palette().color(QPalette::Window));
        box->setPalette(waiting);
    }
    const auto restore = [&] {
        box->setPalette(palette);
        box->setEnabled(wasEnabled);
    };
    const QString search = searchCombo ? searchCombo->currentText() : QString();
    QStringList suggestions;
    const int64_t selected = box->selectedId();
    std::unique_ptr<TListEntries> entries =
        buildFilteredList(recordClass, ids, search, false, wholeText, withCopies, systemFilter, cancelCounter,
                          searchCombo ? &suggestions : nullptr);
    if (!entries) {
        restore();
        return;
    }
    TRecordListModel* model = box->recordModel();
    const bool groupSpacing = (recordClass == RecordClass::Key || recordClass == RecordClass::Cylinder) &&
                              UnitMorvek100::CompareModes[static_cast<size_t>(recordClass)] == 2 &&
                              box->variableItemHeight();
    std::vector<bool> groupEnds;
    if (groupSpacing) {
        const auto afterTab = [](const QString& text) {
            const qsizetype tab = text.indexOf(QLatin1Char('\t'));
            return tab < 0 ? QString() : text.mid(tab + 1);
        };
        groupEnds.assign(static_cast<size_t>(entries->size()), false);
        for (qsizetype i = 0; i + 1 < entries->size(); ++i)
            groupEnds[static_cast<size_t>(i)] = afterTab((*entries)[i].text) != afterTab((*entries)[i + 1].text);
    }
    model->setEntries(std::move(*entries));
    if (groupSpacing)
        model->setGroupEnds(std::move(groupEnds));
    if (searchCombo) {
        const bool hadSelection = searchCombo->currentIndex() >= 0;
        refillSearchCombo(searchCombo, suggestions, hadSelection);
    }
    restore();
    box->selectId(selected);
}

void fillRecordCheckListBox(TRecordListBox* box, int recordClass, const TItemList* linkedIds, QComboBox* searchCombo,
                            bool showUnlinked, bool withCopies, int64_t excludedId, int64_t systemFilter,
                            int64_t buildingFilter)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!box || !db)
        return;
    UnitMorvek100::selectSortCompare(recordClass);
    const UnitMorvek100::TSortKeyBuilder sortKey = UnitMorvek100::SortKeyBuilder;
    const QString search = searchCombo && searchCombo->isVisible() ? searchTextOf(searchCombo) : QString();
    const std::unique_ptr<shell::TextMatcher> matcher = shell::pageServices().newTextMatcher();
    matcher->setSearchText(search, false);
    const int64_t selected = box->selectedId();
    TItemList ofClass;
    db->getIdsOfClass(recordClass, &ofClass);
    std::vector<int64_t> all = ofClass.ids();
    std::sort(all.begin(), all.end());
    const auto isLinked = [&](int64_t id) { return linkedIds && linkedIds->contains(id); };
    const auto matches = [&](const QString& text) { return search.isEmpty() || matcher->isMatch(text); };

    struct Keyed
    {
        std::optional<QCollatorSortKey> order;
        QByteArray key;
        TListEntry entry;
        bool checked;
    };
    std::vector<Keyed> keyed;
    const auto add = [&](int64_t id, QByteArray shown, bool checked) {
        int cls = recordClass;
        int64_t motherId = 0;
        QByteArray motherText, key, motherKey;
        const QString text = QString::fromUtf8(shown);
        sortKey(id, cls, shown, withCopies, motherId, motherText, key, motherKey);
        keyed.push_back({std::nullopt, key, {text, id}, checked});
    };
    // A linked record the user may not see is left out and stays linked: collectCheckedIds keeps what is not listed.
    for (int64_t id : all) {
        if (!isLinked(id) || (buildingFilter != 0 && UnitMorvek100::getBuildingOf(id) != buildingFilter) ||
            UnitMorvek100::isHiddenFromUser(id))
            continue;
        const QByteArray shown = db->getCachedDisplayText(id, false);
        if (matches(QString::fromUtf8(shown)))
            add(id, shown, true);
    }
    SuggestionCounter counter;
    for (int64_t id : all) {
        if (id == excludedId || isLinked(id))
            continue;
        if (systemFilter != 0 && systemOf(*db, id) != systemFilter)
            continue;
        if ((buildingFilter != 0 && UnitMorvek100::getBuildingOf(id) != buildingFilter) ||
            UnitMorvek100::isHiddenFromUser(id))
            continue;
        const QByteArray shown = db->getCachedDisplayText(id, true);
        if (shown.isEmpty())
            continue;
        const QString text = QString::fromUtf8(shown);
        counter.count(text);
        if (showUnlinked && matches(text))
            add(id, shown, false);
    }
    std::vector<std::optional<QCollatorSortKey>> orders =
        collationKeys(keyed.size(), [&](size_t i) { return collationText(keyed[i].key); });
    for (size_t i = 0; i < keyed.size(); ++i)
        keyed[i].order = std::move(orders[i]);
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int c = a.order->compare(*b.order);
        return c != 0 ? c < 0 : a.key < b.key;
    });
    TListEntries entries;
    std::vector<bool> checked;
    entries.reserve(static_cast<qsizetype>(keyed.size()));
    for (Keyed& k : keyed) {
        entries.append(std::move(k.entry));
        checked.push_back(k.checked);
    }
    box->recordModel()->setEntries(std::move(entries), std::move(checked));
    if (searchCombo) {
        const QStringList suggestions = counter.result();
        QStringList current;
        for (int i = 0; i < searchCombo->count(); ++i)
            current << searchCombo->itemText(i);
        if (current != suggestions) {
            const bool wasEnabled = searchCombo->isEnabled();
            searchCombo->setEnabled(false);
            refillSearchCombo(searchCombo, suggestions, searchCombo->currentIndex() >= 0);
            searchCombo->setEnabled(wasEnabled);
        }
    }
    box->selectId(selected);
}

void getListedIdsOfClass(TMiniDB& db, int recordClass, TItemList& ids)
{
    db.getActiveIdsOfClass(recordClass, &ids);
    ids.removeIf(UnitMorvek100::isHiddenFromUser);
}

void collectCheckedIds(const TRecordListBox* box, std::unique_ptr<TItemList>& ids)
{
    if (!ids)
        ids = std::make_unique<TItemList>();
    if (!box)
        return;
    const TRecordListModel* model = box->recordModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const int64_t id = box->idAt(row);
        if (id == 0)
            continue;
        if (model->isChecked(row)) {
            if (!ids->contains(id))
                ids->add(id);
        } else {
            ids->remove(id);
        }
    }
}

bool addRecordClassCaption(int recordClass, TListEntries* list)
{
    if (recordClass == 0 || !list)
        return false;
    const QString caption = UnitMorvek100::getClassCaption(UnitMorvek100::mainDB(), recordClass, true).text;
    if (caption.isEmpty())
        return false;
    list->append({caption, recordClass});
    return true;
}

// ---------------------------------------------------------------- combos

namespace {

// The entries of a combo filled with records: text (display and edit role) and object (user role) of each row,
// other roles kept as given. Rows may be added and removed one by one, as a combo's own calls do.
class TComboEntriesModel : public QAbstractListModel
{
public:
    explicit TComboEntriesModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // As a standard item's: a view on the combo's entries treats them alike.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    // Appended in one insertion. An empty combo shares the list it is given: the list of all persons, kept
    // for the next fill, is neither copied nor turned into item data row by row.
    void append(const TListEntries& entries);

private:
    // What a row holds beyond its entry: user data that is not an object (or none at all, as a row added
    // without any has), and the values of other roles. Rows of an appended list have none.
    struct Extra
    {
        bool ownUser = false;
        QVariant user;
        QMap<int, QVariant> other;
    };
    const Extra* extraOf(int row) const;
    Extra& extra(int row);

    TListEntries m_entries;
    // Empty while no row has anything extra, else one (possibly empty) slot per row.
    std::vector<std::unique_ptr<Extra>> m_extras;
};

TComboEntriesModel::TComboEntriesModel(QObject* parent) : QAbstractListModel(parent) {}

const TComboEntriesModel::Extra* TComboEntriesModel::extraOf(int row) const
{
    return m_extras.empty() ? nullptr : m_extras[static_cast<size_t>(row)].get();
}

TComboEntriesModel::Extra& TComboEntriesModel::extra(int row)
{
    if (m_extras.empty())
        m_extras.resize(static_cast<size_t>(m_entries.size()));
    std::unique_ptr<Extra>& slot = m_extras[static_cast<size_t>(row)];
    if (!slot)
        slot = std::make_unique<Extra>();
    return *slot;
}

int TComboEntriesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant TComboEntriesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TListEntry& entry = m_entries[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return entry.text;
    const Extra* x = extraOf(index.row());
    if (role == Qt::UserRole)
        return x && x->ownUser ? x->user : QVariant::fromValue<qlonglong>(entry.object);
    return x ? x->other.value(role) : QVariant();
}

bool TComboEntriesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    const int row = index.row();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        m_entries[row].text = value.toString();
        role = Qt::DisplayRole;
    } else if (role == Qt::UserRole) {
        if (value.metaType() == QMetaType::fromType<qlonglong>()) {
            m_entries[row].object = value.toLongLong();
            if (!m_extras.empty() && m_extras[static_cast<size_t>(row)])
                m_extras[static_cast<size_t>(row)]->ownUser = false;
        } else {
            Extra& x = extra(row);
            x.ownUser = true;
            x.user = value;
        }
    } else if (value.isValid()) {
        extra(row).other.insert(role, value);
    } else if (!m_extras.empty() && m_extras[static_cast<size_t>(row)]) {
        m_extras[static_cast<size_t>(row)]->other.remove(role);
    }
    emit dataChanged(index, index,
                     role == Qt::DisplayRole ? QList<int>{Qt::DisplayRole, Qt::EditRole} : QList<int>{role});
    return true;
}

Qt::ItemFlags TComboEntriesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
           Qt::ItemIsEnabled;
}

bool TComboEntriesModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1)
        return false;
    beginInsertRows({}, row, row + count - 1);
    if (m_extras.empty())
        m_extras.resize(static_cast<size_t>(m_entries.size()));
    m_entries.insert(row, count, TListEntry{});
    // A row added on its own has no user data until it is given some.
    std::vector<std::unique_ptr<Extra>> added(static_cast<size_t>(count));
    m_extras.insert(m_extras.begin() + row, std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
    for (int i = row; i < row + count; ++i)
        extra(i).ownUser = true;
    endInsertRows();
    return true;
}

bool TComboEntriesModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    m_entries.remove(row, count);
    if (!m_extras.empty())
        m_extras.erase(m_extras.begin() + row, m_extras.begin() + row + count);
    if (m_entries.isEmpty())
        m_extras.clear();
    endRemoveRows();
    return true;
}

void TComboEntriesModel::append(const TListEntries& entries)
{
    if (entries.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(entries.size()) - 1);
    if (m_entries.isEmpty())
        m_entries = entries;
    else
        m_entries.append(entries);
    if (!m_extras.empty())
        m_extras.resize(static_cast<size_t>(m_entries.size()));
    endInsertRows();
}

} // namespace

TListEntries& keySystemList()
{
    static TListEntries list;
    return list;
}

TListEntries& keySystemFilterList()
{
    static TListEntries list;
    return list;
}

void setComboEntries(QComboBox* combo, const TListEntries& entries)
{
    const QSignalBlocker blocker(combo);
    combo->setProperty(ListVersionProperty, QVariant());
    // A combo of its own entries takes them as rows of a plain list: a list of all persons is given in one
    // insertion and taken away at once, without an item object for each entry.
    auto* model = dynamic_cast<TComboEntriesModel*>(combo->model());
    if (!model && qobject_cast<QStandardItemModel*>(combo->model()) && combo->model()->parent() == combo) {
        model = new TComboEntriesModel(combo);
        combo->setModel(model);
    }
    combo->clear();
    if (model) {
        model->append(entries);
        return;
    }
    for (const TListEntry& e : entries)
        combo->addItem(e.text, QVariant::fromValue<qlonglong>(e.object));
}

int64_t comboObject(const QComboBox* combo, int index)
{
    return combo && index >= 0 && index < combo->count() ? combo->itemData(index).toLongLong() : 0;
}

void fillComboKeepSelection(QComboBox* combo, const TListEntries& list)
{
    if (!combo || list.isEmpty())
        return;
    int64_t keep = 0;
    if (combo->currentIndex() < 0 && list.first().object == AllObject)
        keep = AllObject;
    else
        keep = getComboId(combo, OwnSystemObject);
    setComboEntries(combo, list);
    const int found = combo->findData(QVariant::fromValue<qlonglong>(keep));
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(found >= 0 ? found : 0);
    BasicsWinUnit::fitFontSizeToWidth(combo);
}

void fillKeySystemLists()
{
    TListEntries systems;
    UnitMorvek100::addLockingSystemNames(systems, true);
    sortEntries(systems);
    const auto withSecond = [&](const QString& second) {
        TListEntries list = systems;
        list.prepend({second, OwnSystemObject});
        list.prepend({Dash, NoneObject});
        return list;
    };
    const auto fill = [](int page, QComboBox* (shell::RecordPage::*combo)(), const TListEntries& list) {
        if (shell::RecordPage* frame = getFrameOfPage(page))
            fillComboKeepSelection((frame->*combo)(), list);
    };
    fill(shell::pgBuildings, &shell::RecordPage::keySystemCombo, withSecond(getText(2)));
    fill(shell::pgDoors, &shell::RecordPage::keySystemCombo, withSecond(getText(3)));

    TListEntries& shared = keySystemList();
    shared.clear();
    UnitMorvek100::addOwnLockingSystems(shared, true);
    shared.append(systems);
    sortEntries(shared);
    shared.prepend({Dash, NoneObject});
    for (int page : {shell::pgKeys, shell::pgCyls, shell::pgGroups})
        fill(page, &shell::RecordPage::keySystemCombo, shared);

    TListEntries& filter = keySystemFilterList();
    filter = shared;
    filter.first() = {LngUnit::lngTextById(185), NoneObject};
    filter.prepend({LngUnit::lngTextById(186), AllObject});
    for (int page : {shell::pgKeys, shell::pgCyls, shell::pgDoors, shell::pgGroups, shell::pgCabinet})
        fill(page, &shell::RecordPage::systemFilterCombo, filter);
}

void fillKeySystemFilterCombo(QComboBox* combo, bool keepFirst)
{
    if (!combo)
        return;
    if (keySystemList().isEmpty())
        fillKeySystemLists();
    TListEntries copy = keySystemList();
    if (!keepFirst && copy.size() > 1)
        copy.removeFirst();
    if (copy.isEmpty())
        copy.append({Dash, NoneObject});
    setComboEntries(combo, copy);
    if (combo->currentIndex() < 0) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
    }
}

int64_t findKeySystemByName(const QString& name)
{
    const QString wanted = name.trimmed();
    const TListEntries& list = keySystemList();
    for (qsizetype i = 1; i < list.size(); ++i)
        if (list[i].text.compare(wanted, Qt::CaseInsensitive) == 0)
            return list[i].object;
    return 0;
}

TListEntries newBuildingList(bool withAll, bool hideHidden)
{
    TListEntries list;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (db) {
        TItemList ids;
        db->getActiveIdsOfClass(RecordClass::Building, &ids);
        for (int64_t id : ids.ids())
            if (!hideHidden || !UnitMorvek100::isHiddenFromUser(id))
                list.append({QString::fromUtf8(db->getCachedName(id)), id});
        sortEntries(list);
    }
    if (withAll)
        list.prepend({UnitMorvek100::getText(71), NoneObject});
    return list;
}

void fillBuildingFilterCombos()
{
    const TListEntries plain = newBuildingList(true, true);
    TListEntries withNone = plain;
    withNone.insert(1, {UnitMorvek100::getText(72), AllObject});
    const auto fill = [](int page, const TListEntries& list) {
        shell::RecordPage* frame = getFrameOfPage(page);
        QComboBox* combo = frame ? frame->buildingFilterCombo() : nullptr;
        if (!combo)
            return;
        const int64_t selected = comboObject(combo, combo->currentIndex());
        setComboEntries(combo, list);
        const int found = combo->findData(QVariant::fromValue<qlonglong>(selected));
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(found >= 0 ? found : 0);
    };
    fill(shell::pgKeys, plain);
    fill(shell::pgCyls, plain);
    fill(shell::pgDoors, withNone);
    fill(shell::pgPersons, withNone);
}

void fillIdCombo(QComboBox* combo, const TItemList& ids, bool withDash, int64_t selectId)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!combo || !db)
        return;
    TListEntries list;
    // What the user may not see is not offered; the record already chosen stays, so that a save keeps its link.
    for (int64_t id : ids.ids())
        if (id == selectId || (db->isActive(id) && !UnitMorvek100::isHiddenFromUser(id)))
            list.append({QString::fromUtf8(db->getCachedName(id)), id});
    if (selectId != 0 && !ids.contains(selectId))
        list.append({QString::fromUtf8(db->getCachedName(selectId)), selectId});
    sortEntries(list);
    if (withDash)
        list.prepend({Dash, NoneObject});
    bool same = combo->count() == list.size();
    for (int i = 0; same && i < combo->count(); ++i)
        same = combo->itemText(i) == list[i].text && comboObject(combo, i) == list[i].object;
    if (!same)
        setComboEntries(combo, list);
    selectComboId(combo, selectId);
    BasicsWinUnit::fitFontSizeToWidth(combo);
}

namespace {

// The sorted names of a class's active records the user may see ("-" first) for its combos, made again only when
// the store, the language, the user's restrictions, the class's records or one of their names changed; a combo
// that shows the list of the same version is not filled again. A person picker of a large organisation lists some
// ten thousand names, and a handover fills it every time.
struct TClassNames
{
    const TMiniDB* db = nullptr;
    uint64_t edits = 0;
    QString language;
    std::vector<int64_t> hiddenSystems;
    std::vector<int64_t> hiddenBuildings;
    std::vector<int64_t> ids;
    std::vector<QByteArray> names;
    TListEntries entries;
    QByteArray version;
};

TClassNames& classNames(TMiniDB& db, int recordClass)
{
    static std::unordered_map<int, TClassNames> lists;
    static uint64_t versions = 0;
    TClassNames& list = lists[recordClass];
    const QString language = LngUnit::getCurrentLangCode();
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    if (list.db == &db && list.edits == db.editCounter() && list.language == language &&
        list.hiddenSystems == auth.hiddenLockingSystems.ids() && list.hiddenBuildings == auth.hiddenBuildings.ids())
        return list;
    list.hiddenSystems = auth.hiddenLockingSystems.ids();
    list.hiddenBuildings = auth.hiddenBuildings.ids();
    TItemList active;
    db.getActiveIdsOfClass(recordClass, &active);
    std::vector<int64_t> ids;
    ids.reserve(static_cast<size_t>(active.count()));
    for (int64_t id : active.ids())
        if (!UnitMorvek100::isHiddenFromUser(id))
            ids.push_back(id);
    std::vector<QByteArray> names;
    names.reserve(ids.size());
    for (int64_t id : ids)
        names.push_back(db.getCachedName(id));
    // A pick by mouse tells namesakes apart by what their entries add.
    UnitMorvek100::tellNamesakesApart(db, recordClass, ids, names);
    const bool same = list.db == &db && list.language == language && ids == list.ids && names == list.names;
    list.db = &db;
    list.edits = db.editCounter();
    if (same)
        return list;
    list.language = language;
    list.entries.clear();
    list.entries.resize(static_cast<qsizetype>(ids.size()));
    // Some ten thousand names decoded: in pieces on the worker threads.
    constexpr size_t PieceNames = 4096;
    TListEntry* const entries = list.entries.data();
    WorkerPool::runPieces(static_cast<int>((ids.size() + PieceNames - 1) / PieceNames), [&](int piece) {
        for (size_t i = static_cast<size_t>(piece) * PieceNames, last = std::min(ids.size(), i + PieceNames); i < last;
             ++i)
            entries[i] = {QString::fromUtf8(names[i]), ids[i]};
    });
    // "-" put first as the sorted list is made: prepended afterwards, it would move every name once more.
    sortEntries(list.entries, {{Dash, NoneObject}});
    list.ids = std::move(ids);
    list.names = std::move(names);
    list.version = QByteArray::number(recordClass) + ':' + QByteArray::number(++versions);
    return list;
}

} // namespace

void fillClassCombo(QComboBox* combo, int recordClass, int64_t selectId)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || !combo)
        return;
    const TClassNames& list = classNames(*db, recordClass);
    const bool selectable = selectId == 0 || std::find(list.ids.begin(), list.ids.end(), selectId) != list.ids.end();
    if (!selectable) {
        // An inactive record stays selectable where it is chosen: a list of its own.
        combo->setProperty(ListVersionProperty, QVariant());
        TItemList ids;
        db->getIdsOfClass(recordClass, &ids);
        fillIdCombo(combo, ids, true, selectId);
        return;
    }
    const bool shown = combo->property(ListVersionProperty).toByteArray() == list.version &&
                       combo->count() == list.entries.size() && combo->itemText(0) == Dash &&
                       comboObject(combo, combo->count() - 1) == list.entries.constLast().object;
    if (!shown) {
        setComboEntries(combo, list.entries);
        combo->setProperty(ListVersionProperty, list.version);
    }
    selectComboId(combo, selectId);
    BasicsWinUnit::fitFontSizeToWidth(combo);
}

namespace {

// A click into the field selects the name shown, as the Tab key does, so that typing starts a new search
// instead of adding to the name. The list that drops down is a window of its own: it follows the field's font,
// which the page may change to fit the field.
class TypeAheadEvents : public QObject
{
public:
    explicit TypeAheadEvents(QComboBox* combo) : QObject(combo), m_combo(combo) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QLineEdit* edit = m_combo->lineEdit();
        // The field hands its focus to the combo, which passes the focus event on to the field past its filters.
        if ((watched == edit || watched == m_combo) && event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            // After the press that gave the focus, which places the cursor.
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        else if (watched == m_combo && event->type() == QEvent::FontChange && m_combo->completer())
            m_combo->completer()->popup()->setFont(m_combo->font());
        return false;
    }

private:
    QComboBox* m_combo;
};

} // namespace

void makeTypeAheadCombo(QComboBox* combo, std::function<void()> settled)
{
    if (!combo)
        return;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The field's width comes from the page, not from its longest entry: measuring 55,000 names for the size the
    // combo asks for took the first show of a handover half a second.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The combo's own completer, which selects the picked entry and reports it as activated.
    QCompleter* completer = combo->completer();
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    // Every entry is one line high: measured row by row, the first letter of a search among 55,000 persons
    // would take a fifth of a second, and a change of the combo's font a third.
    for (QAbstractItemView* view : {completer->popup(), combo->view()})
        if (auto* list = qobject_cast<QListView*>(view))
            list->setUniformItemSizes(true);
    QLineEdit* edit = combo->lineEdit();
    auto* events = new TypeAheadEvents(combo);
    edit->installEventFilter(events);
    combo->installEventFilter(events);
    completer->popup()->setFont(combo->font());
    // The combo's own end of an edit selects the first entry of the typed text: of two persons of one name, the
    // one who sorts first, whichever was meant. The field is decided here instead.
    QObject::disconnect(edit, SIGNAL(editingFinished()), combo, nullptr);
    const auto settle = [combo, settled] {
        settleTypedEntry(combo);
        if (settled)
            settled();
    };
    QObject::connect(edit, &QLineEdit::editingFinished, combo, [edit, settle] {
        // The list dropping down under the typing user takes the keys, not the focus: he is still typing.
        if (QApplication::activePopupWidget() && edit->hasFocus())
            return;
        settle();
    });
    // Enter reaches the field before the list that is down closes; a row chosen there is the list's to pick.
    QObject::connect(edit, &QLineEdit::returnPressed, combo, [combo, settle] {
        const QAbstractItemView* list = combo->completer() ? combo->completer()->popup() : nullptr;
        if (list && list->isVisible() && list->currentIndex().isValid() &&
            list->selectionModel()->isSelected(list->currentIndex()))
            return;
        settle();
    });
}

TTypedEntry typedEntry(const QComboBox* combo)
{
    TTypedEntry entry;
    if (!combo || !combo->lineEdit())
        return entry;
    const QString text = combo->lineEdit()->text();
    entry.text = text.trimmed();
    const int index = combo->currentIndex();
    if (index >= 0 && text == combo->itemText(index)) {
        entry.id = comboObject(combo, index);
        return entry;
    }
    entry.typed = true;
    if (entry.text.isEmpty())
        return entry;
    const TMiniDB* db = UnitMorvek100::mainDB();
    int64_t whole = 0, named = 0;
    int wholes = 0, names = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const int64_t id = comboObject(combo, i);
        if (id == 0)
            continue;
        const QString shown = combo->itemText(i);
        if (shown.compare(entry.text, Qt::CaseInsensitive) == 0) {
            whole = id;
            ++wholes;
        } else if (db && shown.size() > entry.text.size() && shown.startsWith(entry.text, Qt::CaseInsensitive) &&
                   QString::fromUtf8(db->getCachedName(id)).trimmed().compare(entry.text, Qt::CaseInsensitive) == 0) {
            // A namesake's entry: his name with what tells him apart.
            named = id;
            ++names;
        }
    }
    if (wholes == 1)
        entry.id = whole;
    else if (wholes == 0 && names == 1)
        entry.id = named;
    else
        entry.bearers = wholes + names;
    return entry;
}

TTypedEntry settleTypedEntry(QComboBox* combo)
{
    TTypedEntry entry = typedEntry(combo);
    if (!entry.typed)
        return entry;
    if (entry.id != 0) {
        const int index = combo->findData(QVariant::fromValue<qlonglong>(entry.id));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        emit combo->textActivated(combo->itemText(index));
        return typedEntry(combo);
    }
    if (combo->currentIndex() >= 0) {
        QLineEdit* edit = combo->lineEdit();
        const QString text = edit->text();
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(-1);
        edit->setText(text);
    }
    return entry;
}

QString typedEntryRefusal(const TTypedEntry& entry, int recordClass)
{
    if (!entry.typed || entry.id != 0 || entry.text.isEmpty())
        return {};
    const bool persons = recordClass == RecordClass::Person;
    const char* german;
    if (entry.bearers > 1)
        german = persons ? "%2 Personen heißen \"%1\".#13#Bitte wählen Sie den neuen Besitzer aus der Liste, in "
                           "der sie unterschieden sind."
                         : "%2 Einträge heißen \"%1\".#13#Bitte wählen Sie den neuen Besitzer aus der Liste, in "
                           "der sie unterschieden sind.";
    else
        german = persons ? "Zu \"%1\" passt keine einzelne Person.#13#Bitte wählen Sie den neuen Besitzer aus der "
                           "Liste."
                         : "Zu \"%1\" passt kein einzelner Eintrag.#13#Bitte wählen Sie den neuen Besitzer aus der "
                           "Liste.";
    QString text = LngUnit::withLineBreaks(LngUnit::translateGerman(german), LngUnit::LineBreak::Cr);
    // The count first: the typed text may hold a "%2" of its own.
    text.replace(QStringLiteral("%2"), QString::number(entry.bearers));
    return text.replace(QStringLiteral("%1"), entry.text);
}

void fillBuildingCombo(QComboBox* combo, int64_t selectId, int64_t system)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    TItemList all, ids;
    db->getIdsOfClass(RecordClass::Building, &all);
    for (int64_t id : all.ids()) {
        if (system != 0) {
            const int32_t own = systemOf(*db, id);
            const bool keep =
                own == OwnSystemObject ? (system == OwnSystemObject || system == id + OwnSystemObject) : own == system;
            if (!keep)
                continue;
        }
        ids.add(id);
    }
    fillIdCombo(combo, ids, true, selectId);
}

void selectComboId(QComboBox* combo, int64_t id)
{
    if (!combo || combo->count() == 0)
        return;
    const QSignalBlocker blocker(combo);
    if (id == 0) {
        combo->setCurrentIndex(0);
        return;
    }
    const int found = combo->findData(QVariant::fromValue<qlonglong>(id));
    if (found > 0) {
        combo->setCurrentIndex(found);
        return;
    }
    const int own = id >= OwnSystemObject ? combo->findData(QVariant::fromValue<qlonglong>(OwnSystemObject)) : -1;
    combo->setCurrentIndex(own >= 0 ? own : 0);
}

int64_t getComboId(const QComboBox* combo, int64_t ownSystemValue)
{
    if (!combo)
        return 0;
    const int index = combo->currentIndex();
    if (index < 0)
        return comboObject(combo, 0) == AllObject ? AllObject : 0;
    const int64_t object = comboObject(combo, index);
    return object == OwnSystemObject ? ownSystemValue : object;
}

void fillAreaCombo(QComboBox* combo)
{
    QStringList values;
    UnitMorvek100::getAreaList(values);
    fillValueCombo(combo, values, QString());
}

void fillDepartmentCombo(QComboBox* combo, bool withAll)
{
    QStringList values;
    UnitMorvek100::getDepartmentList(values);
    fillValueCombo(combo, values, withAll ? UnitMorvek100::getText(144) : QString());
}

void fillCompanyCombo(QComboBox* combo, bool withAll)
{
    QStringList values;
    UnitMorvek100::getCompanyList(values);
    fillValueCombo(combo, values, withAll ? LngUnit::lngTextById(267) : QString());
}

void fillPersonChoiceCombo(QComboBox* combo, bool withFirst)
{
    if (!combo)
        return;
    QStringList items;
    if (withFirst)
        items << LngUnit::lngTextById(268);
    items << LngUnit::lngTextById(269) << LngUnit::lngTextById(270);
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
}

void fillTemplateCombo(QComboBox* combo, int dataSetKind, int transferType, int64_t selectId)
{
    if (!combo)
        return;
    const int64_t id = selectId != 0 ? selectId : comboObject(combo, combo->currentIndex());
    TListEntries list;
    for (const shell::PrintTemplateEntry& t : shell::printServices().listPrintTemplates(dataSetKind, transferType))
        list.append({t.first, t.second});
    setComboEntries(combo, list);
    selectComboId(combo, id);
}

} // namespace UnitMorvek100Win
