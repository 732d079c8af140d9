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

QString stripped(const QString& upper)
{
    QString out;
    out.reserve(upper.size());
    for (QChar c : upper)
        if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('.') && c != QLatin1Char('/'))
            out += c;
    return out;
}

QString simplifiedUpper(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (QChar c : text.toUpper()) {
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

// The upper-cased letters of a name but for blanks, commas, "-", "." and "/", in any order: a name keeps them
// when it is upper-cased, stripped, simplified or turned, so names that any try matches share them.
quint32 lettersKey(const QString& name)
{
    quint32 sum = 0;
    for (QChar c : name.toUpper()) {
        if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
            c == QLatin1Char('/'))
            continue;
        quint32 h = c.unicode() * 0x9E3779B1u;
        h ^= h >> 15;
        sum += h * 0x85EBCA77u;
    }
    return sum;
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
    s.nextAlike.push_back(-1);
    const QString ext = QString::fromUtf8(m_db.peekValue(id, QByteArrayLiteral("extID")));
    if (!ext.isEmpty())
        insertFirst(s.extIds, ext, position);
    // Names are tried among active records only.
    const bool active = m_db.isActive(id);
    s.names.push_back(active ? QString::fromUtf8(m_db.peekValue(id, QByteArrayLiteral("n"))) : QString());
    s.names2.push_back(active ? QString::fromUtf8(m_db.peekValue(id, QByteArrayLiteral("n2"))) : QString());
    if (!active)
        return;
    const quint32 key = lettersKey(s.names.back());
    const auto it = s.alike.find(key);
    if (it == s.alike.end()) {
        s.alike.insert(key, {position, position});
    } else {
        s.nextAlike[static_cast<size_t>(it->second)] = position;
        it->second = position;
    }
}

int64_t TSeekIndex::findInScope(int recordClass, int64_t scopeKey, const TSeekItemRec& item)
{
    Scope& s = scope(recordClass, scopeKey);
    const auto at = [&s](int position) { return position < 0 ? int64_t(0) : s.ids[static_cast<size_t>(position)]; };
    if (!item.extId.isEmpty())
        return at(lookup(s.extIds, item.extId));
    const auto it = s.alike.constFind(lettersKey(item.name));
    if (it == s.alike.constEnd())
        return 0;
    // The first candidate that passes a try, the tries in turn: exact, ignoring case, for all but keys
    // without blanks, "-", "." and "/", then for persons by their turned forms.
    const auto first = [&](const auto& passes) {
        for (int k = it->first; k >= 0; k = s.nextAlike[static_cast<size_t>(k)])
            if (passes(static_cast<size_t>(k)))
                return k;
        return -1;
    };
    const QString exact = item.name + Sep + item.name2;
    int position = first([&](size_t k) { return s.names[k] + Sep + s.names2[k] == exact; });
    if (position < 0) {
        const QString upper = item.name.toUpper() + Sep + item.name2.toUpper();
        position = first([&](size_t k) { return s.names[k].toUpper() + Sep + s.names2[k].toUpper() == upper; });
    }
    if (position < 0 && recordClass != ClassKey) {
        const QString plain = stripped(item.name.toUpper()) + Sep + stripped(item.name2.toUpper());
        position = first(
            [&](size_t k) { return stripped(s.names[k].toUpper()) + Sep + stripped(s.names2[k].toUpper()) == plain; });
    }
    if (position < 0 && recordClass == ClassPerson)
        position = first([&](size_t k) { return personNamesMatch(s.names[k], item.name); });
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
