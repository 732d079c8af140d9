#include "exchange/ImportJournalUnit.h"

#include "foundation/ItemListUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <algorithm>

namespace ImportJournalUnit {

namespace {

constexpr int ClassBuilding = 2;
constexpr int ClassDoor = 3;
constexpr int ClassKey = 4;
constexpr int ClassPerson = 5;
constexpr int ClassCylinder = 6;
constexpr int ClassGroup = 7;

const QChar Sep(0x1f);

bool isSystemScoped(int recordClass)
{
    return recordClass == ClassKey || recordClass == ClassCylinder || recordClass == ClassGroup;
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

// A hash of a record's two names upper-cased and stripped, the key of the chain of candidates the first
// three tries look in; no string is made for plain ASCII names. Other texts are upper-cased by QString, whose
// special cases (such as "ß" to "SS") a character's own upper case lacks.
quint64 strippedNamesHash(const QString& name, const QString& name2)
{
    quint64 h = 14695981039346656037ULL;
    const auto add = [&h](char16_t u) {
        h ^= u;
        h *= 1099511628211ULL;
    };
    for (const QString* text : {&name, &name2}) {
        if (std::all_of(text->begin(), text->end(), [](QChar c) { return c.unicode() < 0x80; })) {
            for (QChar c : *text)
                if (!isStrippedOut(c))
                    add(c.unicode() >= 'a' && c.unicode() <= 'z' ? char16_t(c.unicode() - 32) : c.unicode());
        } else {
            for (QChar c : text->toUpper())
                if (!isStrippedOut(c))
                    add(c.unicode());
        }
        add(Sep.unicode());
    }
    return h;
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

void insertFirst(QHash<QString, int>& map, const QString& key, int position)
{
    if (!map.contains(key))
        map.insert(key, position);
}

int lookup(const QHash<QString, int>& map, const QString& key)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? -1 : it.value();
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

TSeekIndex::Scope& TSeekIndex::scope(int recordClass, int64_t scopeKey)
{
    const auto key = std::make_pair(recordClass, scopeKey);
    auto it = m_scopes.find(key);
    if (it != m_scopes.end())
        return it->second;
    Scope& s = m_scopes[key];
    TItemList list;
    if (recordClass == ClassDoor)
        UnitMorvek100::getRecordsOfBuildingLive(ClassDoor, scopeKey, list);
    else if (isSystemScoped(recordClass))
        UnitMorvek100::getRecordsOfSystemLive(recordClass, static_cast<int32_t>(scopeKey), list);
    else
        m_db.getIdsOfClass(recordClass, &list);
    s.ids.reserve(list.ids().size());
    for (int64_t id : list.ids())
        addToScope(s, id);
    return s;
}

void TSeekIndex::addToScope(Scope& s, int64_t id)
{
    const int position = static_cast<int>(s.ids.size());
    s.ids.push_back(id);
    s.active.push_back(m_db.isActive(id));
    if (s.extIdsIndexed)
        indexExtId(s, position);
    if (s.namesIndexed)
        indexName(s, position);
    if (s.personForms)
        indexPersonForms(s, position);
}

void TSeekIndex::readFields(int64_t id, const QByteArray* keys, QString* values, int count) const
{
    QByteArray line;
    // The unpacked record may be ahead of its line.
    if (id == m_db.cachedId() || !m_db.getRecordLine(id, line)) {
        for (int i = 0; i < count; ++i)
            values[i] = QString::fromUtf8(m_db.peekValue(id, keys[i]));
        return;
    }
    constexpr int Most = 2;
    std::array<QByteArrayView, Most> views{};
    std::array<MiniDBUnit::TLineItem, Most> items{};
    count = std::min(count, Most);
    for (int i = 0; i < count; ++i)
        views[static_cast<size_t>(i)] = keys[i];
    MiniDBUnit::findLineItems(line, views.data(), items.data(), count);
    MiniDBUnit::TDecodedValue value;
    for (int i = 0; i < count; ++i) {
        const MiniDBUnit::TLineItem& item = items[static_cast<size_t>(i)];
        values[i].clear();
        if (!item.data)
            continue;
        MiniDBUnit::decodeStoredValueInto(item.data, item.size, item.quoted, value);
        values[i] = QString::fromUtf8(value.constData(), value.size());
    }
}

void TSeekIndex::indexExtId(Scope& s, int position) const
{
    static const QByteArray key = QByteArrayLiteral("extID");
    QString ext;
    readFields(s.ids[static_cast<size_t>(position)], &key, &ext, 1);
    if (!ext.isEmpty())
        insertFirst(s.extIds, ext, position);
}

void TSeekIndex::indexName(Scope& s, int position) const
{
    static const QByteArray keys[2] = {QByteArrayLiteral("n"), QByteArrayLiteral("n2")};
    const size_t k = static_cast<size_t>(position);
    QString names[2];
    // Names are tried among active records only.
    const bool active = s.active[k];
    if (active)
        readFields(s.ids[k], keys, names, 2);
    s.names.push_back(std::move(names[0]));
    s.names2.push_back(std::move(names[1]));
    s.nextSame.push_back(-1);
    if (!active)
        return;
    const quint64 key = strippedNamesHash(s.names[k], s.names2[k]);
    const auto it = s.byStripped.find(key);
    if (it == s.byStripped.end()) {
        s.byStripped.insert(key, {position, position});
    } else {
        s.nextSame[static_cast<size_t>(it->second)] = position;
        it->second = position;
    }
}

void TSeekIndex::indexPersonForms(Scope& s, int position)
{
    const size_t k = static_cast<size_t>(position);
    if (!s.active[k])
        return;
    auto& forms = *s.personForms;
    const QString a = simplifiedUpper(s.names[k]);
    insertFirst(forms[0], a, position);
    if (a.contains(QLatin1Char(',')))
        insertFirst(forms[1], turnedAt(a, QLatin1Char(',')), position);
    if (a.contains(QLatin1Char(' ')))
        insertFirst(forms[2], turnedAt(a, QLatin1Char(' ')), position);
}

int64_t TSeekIndex::findInScope(int recordClass, int64_t scopeKey, const TSeekItemRec& item)
{
    Scope& s = scope(recordClass, scopeKey);
    const auto at = [&s](int position) { return position < 0 ? int64_t(0) : s.ids[static_cast<size_t>(position)]; };
    if (!item.extId.isEmpty()) {
        if (!s.extIdsIndexed) {
            s.extIdsIndexed = true;
            for (size_t k = 0; k < s.ids.size(); ++k)
                indexExtId(s, static_cast<int>(k));
        }
        return at(lookup(s.extIds, item.extId));
    }
    if (!s.namesIndexed) {
        s.namesIndexed = true;
        // Room for the records the run makes, so the names are not moved while a large import adds to them.
        const size_t room = s.ids.size() + s.ids.size() / 4 + 256;
        s.names.reserve(room);
        s.names2.reserve(room);
        s.nextSame.reserve(room);
        for (size_t k = 0; k < s.ids.size(); ++k)
            indexName(s, static_cast<int>(k));
    }
    // The first candidate that passes a try, the tries in turn: exact, ignoring case, for all but keys
    // without blanks, "-", "." and "/" (which every candidate of the chain passes), then for persons by their
    // turned forms.
    const QString upper = item.name.toUpper();
    const QString upper2 = item.name2.toUpper();
    int position = -1;
    const auto same = s.byStripped.constFind(strippedNamesHash(item.name, item.name2));
    if (same != s.byStripped.constEnd()) {
        const auto first = [&](const auto& passes) {
            for (int k = same->first; k >= 0; k = s.nextSame[static_cast<size_t>(k)])
                if (passes(static_cast<size_t>(k)))
                    return k;
            return -1;
        };
        position = first([&](size_t k) { return s.names[k] == item.name && s.names2[k] == item.name2; });
        if (position < 0)
            position =
                first([&](size_t k) { return s.names[k].toUpper() == upper && s.names2[k].toUpper() == upper2; });
        // The chain holds the names of the hash, which all but a collision pass.
        if (position < 0 && recordClass != ClassKey) {
            const QString plain = stripped(upper);
            const QString plain2 = stripped(upper2);
            position = first([&](size_t k) {
                return stripped(s.names[k].toUpper()) == plain && stripped(s.names2[k].toUpper()) == plain2;
            });
        }
    }
    if (position < 0 && recordClass == ClassPerson) {
        if (!s.personForms) {
            s.personForms = std::make_unique<std::array<QHash<QString, int>, 3>>();
            for (size_t k = 0; k < s.ids.size(); ++k)
                indexPersonForms(s, static_cast<int>(k));
        }
        // personNamesMatch, each of its ways one map; the first candidate that any way finds.
        const auto& forms = *s.personForms;
        const QString b = simplifiedUpper(item.name);
        const int found[] = {lookup(forms[0], b), lookup(forms[1], b), lookup(forms[2], b),
                             b.contains(QLatin1Char(',')) ? lookup(forms[0], turnedAt(b, QLatin1Char(','))) : -1};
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
    if (cls == ClassDoor)
        scopeKey = item.buildingId;
    else if (isSystemScoped(cls))
        scopeKey = item.systemId;
    int64_t found = findInScope(cls, scopeKey, item);
    if (found == 0 && cls == ClassDoor && item.buildingId != 0 && overwriteUnassignedDoors()) {
        found = findInScope(cls, 0, item);
        if (found != 0) {
            m_db.setSingleLink(found, item.buildingId, ClassDoor, ClassBuilding, 0);
            forgetClass(ClassDoor);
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
    int64_t scopeKey = 0;
    if ((cls == ClassDoor || cls == ClassPerson) && item.buildingId != 0)
        m_db.setSingleLink(id, item.buildingId, cls, ClassBuilding, writeTicket);
    if (isSystemScoped(cls) && item.systemId != 0)
        m_db.setKeySystemId(id, item.systemId);
    if (!item.extId.isEmpty())
        m_db.setValueW(id, QByteArrayLiteral("extID"), item.extId);
    if (cls == ClassDoor)
        scopeKey = item.buildingId;
    else if (isSystemScoped(cls))
        scopeKey = item.systemId;
    // The new record comes last in its scope's order, so it joins the index without a rebuild.
    const auto it = m_scopes.find(std::make_pair(cls, scopeKey));
    if (it != m_scopes.end())
        addToScope(it->second, id);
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
            if (cls == ClassKey)
                db.setIntValue(id, QByteArrayLiteral("cnt"), (ok ? total : 0) - HolderUnit::countOutsideStorage(id));
            else if (cls == ClassCylinder)
                db.deleteValue(id, QByteArrayLiteral("ccnt"));
            return true;
        }
        if (inner == QLatin1String("cnt")) {
            if (cls == ClassCylinder)
                return true;
            UnitMorvek100::setStockText(id, value, cls);
            if (cls == ClassKey)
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
