#include "exchange/ImportJournalUnit.h"

#include "foundation/ItemListUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/WorkerPool.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <algorithm>
#include <cstring>

namespace ImportJournalUnit {

namespace {

const QChar Sep(0x1f);

bool isSystemScoped(int recordClass)
{
    return recordClass == RecordClass::Key || recordClass == RecordClass::Cylinder || recordClass == RecordClass::Group;
}

bool isStrippedOut(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('/');
}

// An upper-cased text without blanks, "-", "." and "/"; the text itself when it holds none.
QString stripped(const QString& upper)
{
    const auto dropped = isStrippedOut;
    if (std::none_of(upper.begin(), upper.end(), dropped))
        return upper;
    QString out;
    out.reserve(upper.size());
    for (QChar c : upper)
        if (!dropped(c))
            out += c;
    return out;
}

// FNV-1a over UTF-16 units: the key of the chains of candidates.
class TNameHash
{
public:
    void add(char16_t u)
    {
        m_h ^= u;
        m_h *= 1099511628211ULL;
    }
    // Each unit of a text, or of an ASCII text's bytes (which are its units), upper-cased the ASCII way;
    // with strip without blanks, "-", "." and "/".
    template <typename Text> void addAsciiUpper(const Text& text, bool strip)
    {
        for (const auto c : text) {
            const auto u = static_cast<char16_t>(unitOf(c));
            if (!strip || !isStrippedOut(QChar(u)))
                add(u >= 'a' && u <= 'z' ? char16_t(u - 32) : u);
        }
    }
    void addText(QStringView text)
    {
        for (QChar c : text)
            add(c.unicode());
    }
    // Folded to 32 bits: the index holds one per name form of every candidate, and the candidates a chain
    // leads to are tested anyway.
    quint32 value() const { return static_cast<quint32>(m_h ^ (m_h >> 32)); }

private:
    static char16_t unitOf(QChar c) { return c.unicode(); }
    static char16_t unitOf(char c) { return static_cast<uchar>(c); }
    quint64 m_h = 14695981039346656037ULL;
};

bool isAsciiText(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAsciiText(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uchar>(c) < 0x80; });
}

// A hash of a record's two names upper-cased and stripped, the key of the chain of candidates the first
// three tries look in; no string is made for plain ASCII names. Other texts are upper-cased by QString, whose
// special cases (such as "ß" to "SS") a character's own upper case lacks.
quint32 strippedNamesHash(const QString& name, const QString& name2)
{
    TNameHash h;
    for (const QString* text : {&name, &name2}) {
        if (isAsciiText(*text)) {
            h.addAsciiUpper(*text, true);
        } else {
            for (QChar c : text->toUpper())
                if (!isStrippedOut(c))
                    h.add(c.unicode());
        }
        h.add(Sep.unicode());
    }
    return h.value();
}

using TUnits = QVarLengthArray<char16_t, 160>;

// The units of a text read as UTF-8, upper-cased as QString upper-cases them, made without a string for texts
// of characters below U+0800 (the letters of most names); false for any other text, and where a letter keeps
// its own case, as those with an upper case of several letters ("ß") do, which only QString makes.
bool upperUnitsOf(QByteArrayView utf8, TUnits& out)
{
    out.clear();
    const qsizetype n = utf8.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<uchar>(utf8[i]);
        char32_t c = b;
        if (b >= 0x80) {
            const auto next = i + 1 < n ? static_cast<uchar>(utf8[i + 1]) : uchar(0);
            if (b < 0xc2 || b > 0xdf || (next & 0xc0) != 0x80)
                return false;
            c = (char32_t(b & 0x1f) << 6) | (next & 0x3f);
            ++i;
        }
        const char32_t u = QChar::toUpper(c);
        if (u == c && c >= 0x80 && QChar::isLetter(c) && QChar::category(c) != QChar::Letter_Uppercase)
            return false;
        out.append(static_cast<char16_t>(u));
    }
    return true;
}

// The same of names read as UTF-8.
quint32 strippedNamesHash(QByteArrayView name, QByteArrayView name2)
{
    TNameHash h;
    TUnits units;
    for (QByteArrayView text : {name, name2}) {
        if (isAsciiText(text)) {
            h.addAsciiUpper(text, true);
        } else if (upperUnitsOf(text, units)) {
            for (char16_t u : units)
                if (!isStrippedOut(QChar(u)))
                    h.add(u);
        } else {
            return strippedNamesHash(QString::fromUtf8(name), QString::fromUtf8(name2));
        }
        h.add(Sep.unicode());
    }
    return h.value();
}

quint32 textHash(QStringView text)
{
    TNameHash h;
    h.addText(text);
    return h.value();
}

// An upper-cased text with each run of blanks made one; the text itself when it has no run.
QString collapsedBlanks(const QString& upper)
{
    if (!upper.contains(QLatin1String("  ")))
        return upper;
    QString out;
    out.reserve(upper.size());
    bool blank = false;
    for (QChar c : upper) {
        if (c == QLatin1Char(' ')) {
            if (!blank)
                out += c;
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    return out;
}

QString simplifiedUpper(const QString& text)
{
    return collapsedBlanks(text.toUpper());
}

// "A, B" -> "B A"; empty when the text holds no such separator.
QString turnedAt(const QString& text, QChar separator)
{
    const qsizetype p = text.indexOf(separator);
    if (p < 0)
        return {};
    return text.mid(p + 1).trimmed() + QLatin1Char(' ') + text.left(p).trimmed();
}

// The forms of a stored person's name its fourth try matches: 0 the simplified upper-cased name, 1 that
// turned at its comma, 2 turned at its first blank; false when the name has no such form.
bool personForm(const QString& simplified, int form, QString& out)
{
    const QChar separator = form == 1 ? QLatin1Char(',') : QLatin1Char(' ');
    if (form == 0)
        out = simplified;
    else if (simplified.contains(separator))
        out = turnedAt(simplified, separator);
    else
        return false;
    return true;
}

const QByteArray NameKeys[2] = {QByteArrayLiteral("n"), QByteArrayLiteral("n2")};

// Whether the line holds "n2=" in any case, as an item with the second name starts: most records of some
// classes have none, and looking for the '=' signs costs far less than walking a long line to its end.
bool mayHoldSecondName(const QByteArray& line)
{
    const char* const begin = line.constData();
    const char* const end = begin + line.size();
    for (const char* at = begin + 2; at < end;) {
        const auto* equals = static_cast<const char*>(std::memchr(at, '=', static_cast<size_t>(end - at)));
        if (!equals)
            return false;
        if (equals[-1] == '2' && (equals[-2] | 0x20) == 'n')
            return true;
        at = equals + 1;
    }
    return false;
}

// A record's names decoded (UTF-8), read in one walk of its line; the unpacked record may be ahead of its
// line, and is read through the store.
void readNames(const TMiniDB& db, int64_t id, MiniDBUnit::TDecodedValue& name, MiniDBUnit::TDecodedValue& name2)
{
    name.clear();
    name2.clear();
    const QByteArray* stored = id == db.cachedId() ? nullptr : db.storedLine(id);
    if (!stored) {
        const QByteArray n = db.peekValue(id, NameKeys[0]), n2 = db.peekValue(id, NameKeys[1]);
        name.append(n.constData(), n.size());
        name2.append(n2.constData(), n2.size());
        return;
    }
    const QByteArray& line = *stored;
    const int count = mayHoldSecondName(line) ? 2 : 1;
    const QByteArrayView views[2] = {NameKeys[0], NameKeys[1]};
    MiniDBUnit::TLineItem items[2];
    MiniDBUnit::findLineItems(line, views, items, count);
    MiniDBUnit::TDecodedValue* out[2] = {&name, &name2};
    for (int i = 0; i < count; ++i)
        if (items[i].data)
            MiniDBUnit::decodeStoredValueInto(items[i].data, items[i].size, items[i].quoted, *out[i]);
}

} // namespace

std::array<bool, 256>& canCreateClass()
{
    static std::array<bool, 256> flags = [] {
        std::array<bool, 256> f{};
        for (int c : {3, 4, 5, 6, 7, 8, 14})
            f[static_cast<size_t>(c)] = true;
        return f;
    }();
    return flags;
}

bool& overwriteUnassignedDoors()
{
    static bool on = false;
    return on;
}

bool hasIdentity(const TSeekItemRec& item)
{
    return !item.name.isEmpty() || !item.extId.isEmpty() || item.dbId != 0;
}

bool personNamesMatch(const QString& stored, const QString& table)
{
    const QString a = simplifiedUpper(stored);
    const QString b = simplifiedUpper(table);
    if (a == b)
        return true;
    if (a.contains(QLatin1Char(',')) && turnedAt(a, QLatin1Char(',')) == b)
        return true;
    if (b.contains(QLatin1Char(',')) && turnedAt(b, QLatin1Char(',')) == a)
        return true;
    if (a.contains(QLatin1Char(' ')) && turnedAt(a, QLatin1Char(' ')) == b)
        return true;
    return false;
}

// ---------------------------------------------------------------- the index

void TSeekIndex::Chains::add(quint32 hash, int position)
{
    const auto k = static_cast<size_t>(position);
    if (next.size() <= k)
        next.resize(k + 1, -1);
    Ends& e = ends[hash];
    if (e.first < 0)
        e.first = position;
    else
        next[static_cast<size_t>(e.last)] = position;
    e.last = position;
}

template <typename Passes> int TSeekIndex::Chains::first(quint32 hash, const Passes& passes) const
{
    const auto it = ends.constFind(hash);
    if (it == ends.constEnd())
        return -1;
    for (int k = it->first; k >= 0; k = next[static_cast<size_t>(k)])
        if (passes(k))
            return k;
    return -1;
}

TSeekIndex::Scope& TSeekIndex::scope(int recordClass, int64_t scopeKey)
{
    const auto key = std::make_pair(recordClass, scopeKey);
    auto it = m_scopes.find(key);
    if (it != m_scopes.end())
        return it->second;
    Scope& s = m_scopes[key];
    TItemList list;
    if (recordClass == RecordClass::Door)
        UnitMorvek100::getRecordsOfBuildingLive(RecordClass::Door, scopeKey, list);
    else
        m_db.getIdsOfClass(recordClass, &list);
    s.ids.reserve(list.ids().size());
    for (int64_t id : list.ids())
        addToScope(s, recordClass, id);
    return s;
}

int32_t TSeekIndex::systemAt(Scope& s, int position) const
{
    int32_t& system = s.systems[static_cast<size_t>(position)];
    if (system < 0)
        system = LockingSystemIndex::systemOf(m_db, s.ids[static_cast<size_t>(position)]);
    return system;
}

void TSeekIndex::addToScope(Scope& s, int recordClass, int64_t id)
{
    const int position = static_cast<int>(s.ids.size());
    s.ids.push_back(id);
    s.active.push_back(m_db.isActive(id));
    if (isSystemScoped(recordClass))
        s.systems.push_back(-1);
    if (s.extIdsIndexed)
        indexExtId(s, position);
    if (s.namesIndexed && s.active.back())
        link(s, nameHashes(id, recordClass), position);
}

void TSeekIndex::indexExtId(Scope& s, int position) const
{
    const QString ext =
        QString::fromUtf8(m_db.peekValue(s.ids[static_cast<size_t>(position)], QByteArrayLiteral("extID")));
    if (!ext.isEmpty())
        s.extIds[ext].push_back(position);
}

TSeekIndex::NameHashes TSeekIndex::nameHashes(int64_t id, int recordClass) const
{
    NameHashes h{};
    MiniDBUnit::TDecodedValue name, name2;
    readNames(m_db, id, name, name2);
    const QByteArrayView n(name.constData(), name.size());
    h.stripped = strippedNamesHash(n, QByteArrayView(name2.constData(), name2.size()));
    if (recordClass != RecordClass::Person)
        return h;
    // Plain names (most) have one form, their upper case, hashed without making it.
    if (!n.contains(' ') && !n.contains(',')) {
        TNameHash upper;
        TUnits units;
        bool made = true;
        if (isAsciiText(n)) {
            upper.addAsciiUpper(n, false);
        } else {
            made = upperUnitsOf(n, units);
            for (char16_t u : units)
                upper.add(u);
        }
        if (made) {
            h.forms[0] = upper.value();
            h.formsGiven = 1;
            return h;
        }
    }
    const QString simplified = simplifiedUpper(QString::fromUtf8(n));
    QString form;
    for (int f = 0; f < 3; ++f)
        if (personForm(simplified, f, form)) {
            h.forms[static_cast<size_t>(f)] = textHash(form);
            h.formsGiven |= static_cast<uint8_t>(1 << f);
        }
    return h;
}

void TSeekIndex::link(Scope& s, const NameHashes& h, int position)
{
    s.byStripped.add(h.stripped, position);
    for (size_t f = 0; f < 3; ++f)
        if (h.formsGiven >> f & 1)
            s.byForm[f].add(h.forms[f], position);
}

void TSeekIndex::indexNames(Scope& s, int recordClass)
{
    // Names are tried among active records only. Their hashes are made on the worker threads, in pieces of
    // the candidates, which read nothing but the lines (the unpacked record, which may be ahead of its line,
    // is read here afterwards); the chains are then linked in the candidates' order. The hashes of the active
    // candidates lie side by side, in memory not cleared first: at a campus's size it is fresh from the
    // system, and each page met first costs more than its hashes, met by the threads side by side instead of
    // here one by one.
    const size_t count = s.ids.size();
    constexpr size_t PieceIds = 4096;
    const size_t pieces = (count + PieceIds - 1) / PieceIds;
    std::vector<size_t> firstActive(pieces + 1, 0);
    for (size_t k = 0; k < count; ++k)
        firstActive[k / PieceIds + 1] += s.active[k] ? 1 : 0;
    for (size_t p = 0; p < pieces; ++p)
        firstActive[p + 1] += firstActive[p];
    const auto hashes = std::make_unique_for_overwrite<NameHashes[]>(firstActive[pieces]);
    const int64_t unpacked = m_db.cachedId();
    WorkerPool::runPieces(static_cast<int>(pieces), [&](int piece) {
        const size_t first = static_cast<size_t>(piece) * PieceIds;
        size_t at = firstActive[static_cast<size_t>(piece)];
        for (size_t k = first, end = std::min(count, first + PieceIds); k < end; ++k)
            if (s.active[k]) {
                if (s.ids[k] != unpacked)
                    hashes[at] = nameHashes(s.ids[k], recordClass);
                ++at;
            }
    });
    s.byStripped.ends.reserve(static_cast<qsizetype>(count));
    s.byStripped.next.resize(count, -1);
    if (recordClass == RecordClass::Person) {
        s.byForm[0].ends.reserve(static_cast<qsizetype>(count));
        s.byForm[0].next.resize(count, -1);
    }
    for (size_t k = 0, at = 0; k < count; ++k) {
        if (!s.active[k])
            continue;
        if (s.ids[k] == unpacked)
            hashes[at] = nameHashes(s.ids[k], recordClass);
        link(s, hashes[at++], static_cast<int>(k));
    }
}

int64_t TSeekIndex::findInScope(int recordClass, int64_t scopeKey, const TSeekItemRec& item)
{
    // The candidates of a locking system are those of the class with its number, in the class's order.
    const bool bySystem = isSystemScoped(recordClass);
    Scope& s = scope(recordClass, bySystem ? 0 : scopeKey);
    const auto inScope = [&](int k) { return !bySystem || systemAt(s, k) == scopeKey; };
    const auto at = [&s](int position) { return position < 0 ? int64_t(0) : s.ids[static_cast<size_t>(position)]; };
    if (!item.extId.isEmpty()) {
        if (!s.extIdsIndexed) {
            s.extIdsIndexed = true;
            for (size_t k = 0; k < s.ids.size(); ++k)
                indexExtId(s, static_cast<int>(k));
        }
        const auto it = s.extIds.constFind(item.extId);
        if (it != s.extIds.cend())
            for (int k : it.value())
                if (inScope(k))
                    return at(k);
        return 0;
    }
    if (!s.namesIndexed) {
        s.namesIndexed = true;
        indexNames(s, recordClass);
    }
    // The names of the candidates a chain leads to, read once per search.
    std::map<int, std::pair<QString, QString>> read;
    const auto namesAt = [&](int k) -> const std::pair<QString, QString>& {
        auto it = read.find(k);
        if (it == read.end()) {
            MiniDBUnit::TDecodedValue name, name2;
            readNames(m_db, s.ids[static_cast<size_t>(k)], name, name2);
            it = read.emplace(k, std::make_pair(QString::fromUtf8(name.constData(), name.size()),
                                                QString::fromUtf8(name2.constData(), name2.size())))
                     .first;
        }
        return it->second;
    };
    // The first candidate that passes a try, the tries in turn: exact, ignoring case, for all but keys
    // without blanks, "-", "." and "/" (which every candidate of the chain passes), then for persons by their
    // turned forms.
    const quint32 same = strippedNamesHash(item.name, item.name2);
    int position = s.byStripped.first(same, [&](int k) {
        if (!inScope(k))
            return false;
        const auto& [n, n2] = namesAt(k);
        return n == item.name && n2 == item.name2;
    });
    const QString upper = item.name.toUpper();
    const QString upper2 = item.name2.toUpper();
    if (position < 0)
        position = s.byStripped.first(same, [&](int k) {
            if (!inScope(k))
                return false;
            const auto& [n, n2] = namesAt(k);
            return n.toUpper() == upper && n2.toUpper() == upper2;
        });
    // The chain holds the names of the hash, which all but a collision pass.
    if (position < 0 && recordClass != RecordClass::Key) {
        const QString plain = stripped(upper);
        const QString plain2 = stripped(upper2);
        position = s.byStripped.first(same, [&](int k) {
            if (!inScope(k))
                return false;
            const auto& [n, n2] = namesAt(k);
            return stripped(n.toUpper()) == plain && stripped(n2.toUpper()) == plain2;
        });
    }
    if (position < 0 && recordClass == RecordClass::Person) {
        // personNamesMatch, each of its ways one form; the first candidate that any way finds.
        const auto firstOfForm = [&](int f, const QString& wanted) {
            return s.byForm[static_cast<size_t>(f)].first(textHash(wanted), [&](int k) {
                QString form;
                return personForm(simplifiedUpper(namesAt(k).first), f, form) && form == wanted;
            });
        };
        const QString b = simplifiedUpper(item.name);
        const int found[] = {firstOfForm(0, b), firstOfForm(1, b), firstOfForm(2, b),
                             b.contains(QLatin1Char(',')) ? firstOfForm(0, turnedAt(b, QLatin1Char(','))) : -1};
        for (int f : found)
            if (f >= 0 && (position < 0 || f < position))
                position = f;
    }
    return at(position);
}

int64_t TSeekIndex::findSeekItem(TSeekItemRec& item)
{
    if (item.foundId != 0)
        return item.foundId;
    if (item.dbId < 0)
        return 0;
    const int cls = item.recordClass;
    if (item.dbId > 0 && m_db.getClass(item.dbId) == cls) {
        item.foundId = item.dbId;
        return item.foundId;
    }
    if (!hasIdentity(item))
        return 0;
    int64_t scopeKey = 0;
    if (cls == RecordClass::Door)
        scopeKey = item.buildingId;
    else if (isSystemScoped(cls))
        scopeKey = item.systemId;
    int64_t found = findInScope(cls, scopeKey, item);
    if (found == 0 && cls == RecordClass::Door && item.buildingId != 0 && overwriteUnassignedDoors()) {
        found = findInScope(cls, 0, item);
        if (found != 0) {
            m_db.setSingleLink(found, item.buildingId, RecordClass::Door, RecordClass::Building, 0);
            forgetClass(RecordClass::Door);
        }
    }
    if (found != 0 && !item.extId.isEmpty()) {
        const QString stored = QString::fromUtf8(m_db.peekValue(found, QByteArrayLiteral("extID")));
        if (!stored.isEmpty() && stored != item.extId)
            found = 0;
    }
    item.foundId = found;
    return found;
}

int64_t TSeekIndex::createSeekItem(TSeekItemRec& item, int32_t writeTicket)
{
    const int cls = item.recordClass;
    if (cls == 0 || item.name.isEmpty() || item.foundId != 0)
        return 0;
    const int64_t id = m_db.newNamedRecord(cls, item.name.toUtf8(), item.name2.toUtf8());
    if (id == 0)
        return 0;
    if ((cls == RecordClass::Door || cls == RecordClass::Person) && item.buildingId != 0)
        m_db.setSingleLink(id, item.buildingId, cls, RecordClass::Building, writeTicket);
    if (isSystemScoped(cls) && item.systemId != 0)
        m_db.setKeySystemId(id, item.systemId);
    if (!item.extId.isEmpty())
        m_db.setValueW(id, QByteArrayLiteral("extID"), item.extId);
    // The new record comes last in its scope's order, so it joins the index without a rebuild. Classes scoped by
    // system share one scope, their system read per candidate.
    const int64_t scopeKey = cls == RecordClass::Door ? item.buildingId : 0;
    const auto it = m_scopes.find(std::make_pair(cls, scopeKey));
    if (it != m_scopes.end())
        addToScope(it->second, cls, id);
    item.foundId = id;
    return id;
}

void TSeekIndex::forgetClass(int recordClass)
{
    for (auto it = m_scopes.begin(); it != m_scopes.end();) {
        if (it->first.first == recordClass)
            it = m_scopes.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------- writing a column

bool writeImportField(TMiniDB& db, int64_t id, const TField& field, const QString& value, const TSeekItemsArray& items,
                      int32_t writeTicket)
{
    const QString key = field.dbField;
    if (id == 0 || key.isEmpty() || value.isEmpty())
        return true;
    if (key.startsWith(QLatin1Char('(')) && key.endsWith(QLatin1Char(')'))) {
        const QString inner = key.mid(1, key.size() - 2).toLower();
        const int cls = db.getClass(id);
        if (inner == QLatin1String("n12")) {
            QString name = value, suffix;
            UnitMorvek100::splitBracketSuffix(name, suffix);
            db.setValueW(id, QByteArrayLiteral("n"), name);
            db.setValueW(id, QByteArrayLiteral("n2"), suffix);
            return true;
        }
        if (inner == QLatin1String("r")) {
            db.setValueW(id, QByteArrayLiteral("r"), UnitMorvek100::brTextToCommaText(value, true));
            return true;
        }
        if (inner == QLatin1String("total")) {
            bool ok = false;
            const int total = value.toInt(&ok);
            db.setValueW(id, QByteArrayLiteral("total"), value);
            if (cls == RecordClass::Key)
                db.setIntValue(id, QByteArrayLiteral("cnt"), (ok ? total : 0) - HolderUnit::countOutsideStorage(id));
            else if (cls == RecordClass::Cylinder)
                db.deleteValue(id, QByteArrayLiteral("ccnt"));
            return true;
        }
        if (inner == QLatin1String("cnt")) {
            if (cls == RecordClass::Cylinder)
                return true;
            UnitMorvek100::setStockText(id, value, cls);
            if (cls == RecordClass::Key)
                db.setIntValue(id, QByteArrayLiteral("total"),
                               UnitMorvek100::getStockCount(id, cls) + HolderUnit::countOutsideStorage(id));
            return true;
        }
        if (inner == QLatin1String("kt")) {
            const int type = UnitMorvek100::parseKeyType(value);
            if (type >= 1)
                db.setIntValue(id, QByteArrayLiteral("kt"), type);
            return true;
        }
        if (inner == QLatin1String("lonelyref") || inner == QLatin1String("multiref")) {
            const int64_t r = items[field.classNo].foundId;
            if (r == 0)
                return true;
            if (inner == QLatin1String("lonelyref"))
                db.setSingleLink(r, id, field.classNo, cls, writeTicket);
            else
                db.link(id, r, cls, field.classNo);
            return true;
        }
        return false;
    }
    if (field.check.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0) {
        const YmdDate ymd = ParamsUnit::parseDateText(value, true, false);
        if (ymd == 0)
            return false;
        QString iso;
        ParamsUnit::ymdToIsoText(iso, ymd);
        db.setValueW(id, key.toUtf8(), iso);
        return true;
    }
    db.setValueW(id, key.toUtf8(), value);
    return true;
}

} // namespace ImportJournalUnit
