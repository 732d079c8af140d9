/*
 * Offers the mass tools short ways to read fields, collect record ids and test links, plus an
 * index that finds a record by its name within a locking system. The index is filled from the
 * active records of one class and then kept up to date by the caller, who adds each record made,
 * or a planned entry when only counting. All its lookups and insertions go through keyOf, so they
 * agree on what counts as the same name.
 */
#include "tools/SpecialFunctionsInternal.h"

#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/RecordLookups.h"

#include <algorithm>

namespace SpecialFunctionsInternal {

QString field(const TMiniDB& db, int64_t id, const char* key)
{
    return text(db.peekValue(id, QByteArray(key)));
}

// Missing or unreadable values give 0: " 12 " gives 12, "12a" gives 0. A stored 0 cannot be told
// apart from them.
int32_t number(const TMiniDB& db, int64_t id, const char* key)
{
    bool ok = false;
    const int32_t n = db.peekValue(id, QByteArray(key)).trimmed().toInt(&ok);
    return ok ? n : 0;
}

std::vector<int64_t> activeOfClass(TMiniDB& db, int recordClass)
{
    TItemList ids;
    db.getActiveIdsOfClass(recordClass, &ids);
    return ids.ids();
}

std::vector<int64_t> allOfClass(TMiniDB& db, int recordClass)
{
    TItemList ids;
    db.getIdsOfClass(recordClass, &ids);
    return ids.ids();
}

std::vector<int64_t> activeOfSystem(int recordClass, int32_t system)
{
    TItemList ids;
    UnitMorvek100::getRecordsOfSystem(recordClass, system, ids);
    return ids.ids();
}

bool hasLinksOf(const TMiniDB& db, int64_t id, int linkClass)
{
    return LockingSystemIndex::firstLink(db, id, linkClass) != 0;
}

bool isDaughter(const TMiniDB& db, int64_t id)
{
    return hasLinksOf(db, id, LinkSlot::Mother);
}

QByteArray linkSetText(const TMiniDB& db, int64_t id, int linkClass)
{
    std::vector<int64_t> ids = LockingSystemIndex::linkIds(db, id, linkClass).ids();
    // Sorting must come first, since unique only removes neighbours. Links 7, 3, 7 give "3;7;", so
    // equal sets give equal texts whatever their link order.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QByteArray out;
    for (int64_t x : ids)
        out += QByteArray::number(x) + ';';
    return out;
}

TNameInSystemIndex::TNameInSystemIndex(TMiniDB& db, int recordClass, bool withLength)
    : m_db(db), m_withLength(withLength)
{
    for (int64_t id : activeOfClass(db, recordClass))
        add(id);
}

QString TNameInSystemIndex::keyOf(int32_t system, const QString& name, const QString& length) const
{
    const QString n = UnitMorvek100::normalizeName(name);
    // An empty key marks a nameless record: it is never stored and never found.
    if (n.isEmpty())
        return {};
    // The separator keeps the parts apart: without it system 1 with name "23" and system 12 with
    // name "3" would share a key.
    QString key = QString::number(system) + QLatin1Char('\x1f') + n;
    if (m_withLength)
        key += QLatin1Char('\x1f') + UnitMorvek100::normalizeName(length);
    return key;
}

int64_t TNameInSystemIndex::find(int32_t system, const QString& name, const QString& length) const
{
    const QString key = keyOf(system, name, length);
    return key.isEmpty() ? 0 : m_first.value(key, 0);
}

void TNameInSystemIndex::add(int64_t id)
{
    const QString key = keyOf(LockingSystemIndex::systemOf(m_db, id), text(m_db.getCachedName(id)),
                              m_withLength ? field(m_db, id, "len") : QString());
    if (key.isEmpty())
        return;
    auto it = m_first.find(key);
    // When several records share a key the lowest id wins, whatever the order of adding: 9 and
    // then 4 leaves 4.
    if (it == m_first.end())
        m_first.insert(key, id);
    else if (id < it.value())
        it.value() = id;
}

void TNameInSystemIndex::addPlanned(int32_t system, const QString& name, const QString& length)
{
    const QString key = keyOf(system, name, length);
    // An entry already there is kept, so a plan never hides a real record.
    if (!key.isEmpty() && !m_first.contains(key))
        m_first.insert(key, PlannedId);
}

} // namespace SpecialFunctionsInternal
