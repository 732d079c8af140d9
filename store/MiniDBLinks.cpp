// Links between records, mother and daughter slots, and link attributes.

#include "foundation/StringCodecUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"

#include <algorithm>
#include <array>
#include <memory>

using namespace MiniDBInternal;

namespace {
// Made once for the classes there are: lists read a link of every record they show.
QByteArray linkKey(int linkClass)
{
    // Filled on the first call and kept from then on; a caller gets a QByteArray that shares the
    // stored key's buffer, so asking for a key in a loop allocates nothing.
    static const std::array<QByteArray, 256> keys = [] {
        std::array<QByteArray, 256> made;
        for (int c = 0; c < 256; ++c)
            made[static_cast<size_t>(c)] = 'l' + QByteArray::number(c);
        return made;
    }();
    if (linkClass >= 0 && linkClass < 256)
        return keys[static_cast<size_t>(linkClass)];
    // A class outside the table still gets a key, built anew each time: 300 gives "l300". Range
    // checks are the callers' business, as in getLinkText.
    return 'l' + QByteArray::number(linkClass);
}
// The field in which a record keeps the attributes of its link to the other record: for 42 it is
// "o42". Each end of a link has its own such field.
QByteArray attributeKey(int64_t other)
{
    return 'o' + QByteArray::number(other);
}

// The items of a ";"-list that read as positive numbers, in stored order.
void positiveIds(const QByteArray& text, TItemList& list)
{
    list.clear();
    // Splitting an empty text gives one empty item, which toNumber reads as 0, so it drops out
    // here. From "12;;x;-3;7" only 12 and 7 are passed on.
    for (const QByteArray& item : text.split(';')) {
        const int64_t v = toNumber(item);
        if (v > 0)
            list.add(v);
    }
}

QList<QByteArray> toItems(const TItemList& ids)
{
    QList<QByteArray> out;
    for (int64_t x : ids.ids())
        out.append(QByteArray::number(x));
    return out;
}

// Either the whole-store lock, or when another workstation edits records, locks of just the records
// concerned; whatever was taken is given back when the scope ends.
class LinkLocks
{
public:
    // An empty holder after lockDatabase means the whole-store lock was obtained. Without a lock
    // object the record locks are built on a null pointer, answer "*" as holder, and so nothing is
    // granted.
    LinkLocks(TItemsLock* locks, const QList<QByteArray>& records) : m_locks(locks)
    {
        if (m_locks) {
            m_locks->lockDatabase(m_holder);
            m_wholeStore = m_holder.isEmpty();
        }
        if (!m_wholeStore)
            m_records = std::make_unique<ScopedRecordLocks>(locks, records);
    }
    // Only the whole-store lock is given back by hand; record locks go with m_records, whose own
    // destructor unlocks what it took.
    ~LinkLocks()
    {
        if (m_wholeStore)
            m_locks->unlockDatabase();
    }
    // m_records exists exactly when the whole-store lock was not obtained, so m_wholeStore has to
    // be tested before it is dereferenced, here and in holder().
    bool granted() const { return m_wholeStore || m_records->granted(); }
    QByteArray holder() const { return m_wholeStore ? QByteArray() : m_records->holder(); }

private:
    TItemsLock* m_locks;
    std::unique_ptr<ScopedRecordLocks> m_records;
    QByteArray m_holder;
    bool m_wholeStore = false;
};

// Keeps the record's intermediate versions out of the change table and gives autosave and the exemption back as
// it found them on every exit: a store that logs nothing (a demonstration, a past state) stays so, and a change
// inside another one leaves the outer exemption standing.
class QuietWrites
{
public:
    // The references are bound to the store's own members, and both old values are copied before
    // the body changes anything. autosaveOff false leaves autosave as it is and sets only the
    // exemption.
    QuietWrites(bool& autosave, int64_t& exemption, int64_t id, bool autosaveOff)
        : m_autosave(autosave), m_exemption(exemption), m_savedAutosave(autosave), m_savedExemption(exemption)
    {
        if (autosaveOff)
            autosave = false;
        // NoLogging covers every record; replacing it by a single id would let changes of the
        // other records be logged in a store that logs nothing.
        if (exemption != TMiniDB::NoLogging)
            exemption = id;
    }
    ~QuietWrites()
    {
        m_autosave = m_savedAutosave;
        m_exemption = m_savedExemption;
    }
    // A copy would write the saved values back a second time at its own end, possibly over a later
    // setting.
    QuietWrites(const QuietWrites&) = delete;
    QuietWrites& operator=(const QuietWrites&) = delete;

private:
    bool& m_autosave;
    int64_t& m_exemption;
    const bool m_savedAutosave;
    const int64_t m_savedExemption;
};
} // namespace

void TMiniDB::setLinkTextRaw(int64_t id, int linkClass, const QByteArray& text)
{
    if (!ensureCached(id))
        return;
    setCacheValueRaw(linkKey(linkClass), text);
}

// Works on the record that is unpacked at the moment, so callers run ensureCached first. Gives the
// parsed list of one link field and parses again only when the record, the class or the field's
// buffer differs from last time. The reference stays good until the next call, which may refill
// the same object for another class.
CachedLinkList& TMiniDB::cachedLinkList(int linkClass)
{
    const QByteArray key = linkKey(linkClass);
    const int index = m_cache.indexOfName(key);
    const QByteArray field = index >= 0 ? m_cache.at(index) : QByteArray();
    if (!m_linkList)
        m_linkList = std::make_unique<CachedLinkList>();
    CachedLinkList& c = *m_linkList;
    // Both sizes 0 means that there was no such field then and there is none now; otherwise the
    // two must share one buffer, since equal length alone would not show a changed id.
    const bool same = c.list && c.id == m_cachedId && c.linkClass == linkClass && c.field.size() == field.size() &&
                      (field.isEmpty() || c.field.constData() == field.constData());
    if (!same) {
        c.id = m_cachedId;
        c.linkClass = linkClass;
        // Skips the key and the "=": from "l5=12;40" three characters go and "12;40" is parsed. A
        // missing field gives a list with one empty item, which the first add replaces.
        c.list = std::make_unique<LinkListEdit>(QByteArrayView(field).sliced(index >= 0 ? key.size() + 1 : 0));
    }
    c.field = field;
    return c;
}

// Puts the id into the parsed list and into the field text in step, so that the list need not be
// parsed again for the next link. False when the id is already there.
bool TMiniDB::addCachedLink(int linkClass, int64_t other)
{
    CachedLinkList& c = cachedLinkList(linkClass);
    const QByteArray item = QByteArray::number(other);
    if (c.list->has(item))
        return false;
    const QByteArray key = linkKey(linkClass);
    const int index = m_cache.indexOfName(key);
    c.list->add(item);
    if (index < 0) {
        setCacheValueRaw(key, item);
    } else {
        // Appended in place (the held copy let go first, so the field's buffer grows instead of being copied).
        c.field = QByteArray();
        QByteArray& field = m_cache[index];
        // The tail depends on the text before it: after "12" it is ";40", after "12;" or an empty
        // text it is "40". This matches what the list's own add does with a trailing empty item.
        field += LinkListEdit::addedTail(QByteArrayView(field).sliced(key.size() + 1), item);
        // The append goes straight into the unpacked line, past setCacheValueRaw, so the record
        // has to be marked as changed here.
        m_cacheChanged = true;
        noteEdit();
    }
    // Looked up again because a field just created has no valid index yet. Without this fresh copy
    // the next cachedLinkList would take the field for changed by others and parse it all again.
    c.field = m_cache.at(m_cache.indexOfName(key));
    return true;
}

void TMiniDB::removeCachedLink(int linkClass, int64_t other)
{
    CachedLinkList& c = cachedLinkList(linkClass);
    // An id that is not in the list leaves the field and the change mark untouched. Otherwise the
    // whole text is written anew: "12;40;12" without 12 becomes "40".
    if (!c.list->remove(QByteArray::number(other)))
        return;
    const QByteArray key = linkKey(linkClass);
    setCacheValueRaw(key, c.list->text());
    c.field = m_cache.at(m_cache.indexOfName(key));
}

void TMiniDB::addLinkOneWay(int64_t id, int64_t other, int classOfOther)
{
    if (id == 0 || other == 0 || id == other || !ensureCached(id))
        return;
    addCachedLink(classOfOther, other);
}

void TMiniDB::removeLinkOneWay(int64_t id, int64_t other, int classOfOther)
{
    // Unlike addLinkOneWay this lets id == other through, so that a record's link to itself can
    // still be taken out.
    if (id == 0 || other == 0 || !ensureCached(id))
        return;
    removeCachedLink(classOfOther, other);
}

// Changes one end of a link without unpacking the record. If it happens to be the unpacked one,
// the change goes through the cache; otherwise its stored line is edited, and the record now
// unpacked stays so. withAttributes also drops the record's attributes for the other one.
void TMiniDB::changeLinkOf(int64_t id, int linkClass, int64_t other, bool add, bool withAttributes)
{
    if (id == 0)
        return;
    // The unpacked copy can hold changes its stored line does not have yet, so this record must
    // not be edited in the line.
    if (id == m_cachedId) {
        if (add)
            addLinkOneWay(id, other, linkClass);
        else
            removeLinkOneWay(id, other, linkClass);
        if (withAttributes && !getValue(id, attributeKey(other)).isEmpty())
            deleteValue(id, attributeKey(other));
        return;
    }
    // The same refusals as in the one-way methods: no link to itself is added, but one may be
    // removed. hasLine must hold before the id is used as an index into m_idToLine.
    if (other == 0 || (add && id == other) || !hasLine(id))
        return;
    const QByteArray& line = m_lines.at(m_idToLine[static_cast<size_t>(id)]);
    const QByteArray key = linkKey(linkClass);
    const QByteArray item = QByteArray::number(other);
    if (!add) {
        // Records are deleted by the ten thousand in a run: unpacking each partner's whole line to take out one
        // id made every removal cost a line's worth of small allocations.
        QByteArray edited;
        switch (removeFromLinkField(line, key, item, withAttributes ? attributeKey(other) : QByteArray(), edited)) {
        case LineEdit::Changed:
            writeLineBack(id, edited);
            return;
        case LineEdit::Unchanged:
            return;
        // Also the way taken when the line holds attributes for the other record: the code below
        // then removes the link and the attributes in one write.
        case LineEdit::Unsure:
            break;
        }
    }
    TQStringList fields;
    fields.setCommaText(line);
    QByteArray text = fields.getValue(key);
    bool changed = false;
    if (add) {
        // setValueX runs only when the list really grew, so an id already present leads to no
        // write.
        changed = StringCodecUnit::semicolonListAdd(text, item) && fields.setValueX(key, text);
    } else if (StringCodecUnit::semicolonListHas(item, text)) {
        StringCodecUnit::semicolonListRemove(text, item);
        changed = fields.setValueX(key, text);
    }
    const QByteArray attribute = attributeKey(other);
    // deleteValue stands first in the "or" because it must run even when changed is already true.
    if (withAttributes && !MiniDBUnit::decodeStoredValue(fields.getValue(attribute)).isEmpty())
        changed = fields.deleteValue(attribute) || changed;
    if (changed)
        writeLineBack(id, fields.commaText());
}

// Picks the end of a link to work on unpacked: the one already unpacked if it is either of the
// two, else the one with the longer line, and a on equal length. With lines of 300 and 9000 bytes
// the long one is unpacked and the short one is edited as text.
int64_t TMiniDB::recordToUnpack(int64_t a, int64_t b) const
{
    // The test against 0 keeps an empty cache from matching an id of 0.
    if (m_cachedId != 0 && (m_cachedId == a || m_cachedId == b))
        return m_cachedId;
    if (!hasLine(a) || !hasLine(b))
        return a;
    const auto length = [this](int64_t id) { return m_lines.at(m_idToLine[static_cast<size_t>(id)]).size(); };
    return length(b) > length(a) ? b : a;
}

// The classes cross over: each record files the other under the other's class. With a = 10 of
// class 3 and b = 20 of class 5, record 10 gets 20 in "l5" and record 20 gets 10 in "l3".
void TMiniDB::link(int64_t a, int64_t b, int classOfA, int classOfB)
{
    TUpdateBracket bracket(*this);
    if (a == 0 || b == 0 || a == b)
        return;
    // b is noted as the mere other end, so the order of the arguments matters: the record the
    // change was asked for goes in as a.
    m_writeJudgement->noteSide(b, a);
    // A record linked to many others in a row stays unpacked; each partner is changed in its own line.
    if (recordToUnpack(a, b) == a) {
        addLinkOneWay(a, b, classOfB);
        changeLinkOf(b, classOfA, a, true, false);
    } else {
        addLinkOneWay(b, a, classOfA);
        changeLinkOf(a, classOfB, b, true, false);
    }
}

void TMiniDB::unlink(int64_t a, int64_t b, int classOfA, int classOfB)
{
    TUpdateBracket bracket(*this);
    // With a equal to b both removals work on the one record, and its attributes for itself go
    // too. Where an id is 0 the one-way removals do nothing.
    if (a == 0 || b == 0 || a == b) {
        removeLinkOneWay(a, b, classOfB);
        removeLinkOneWay(b, a, classOfA);
        deleteLinkAttributes(a, b, true);
        return;
    }
    m_writeJudgement->noteSide(b, a);
    // Both ends go through changeLinkOf, which itself unpacks neither, and each loses its
    // attributes for the other; the choice settles only which end is changed first.
    if (recordToUnpack(a, b) == a) {
        changeLinkOf(a, classOfB, b, false, true);
        changeLinkOf(b, classOfA, a, false, true);
    } else {
        changeLinkOf(b, classOfA, a, false, true);
        changeLinkOf(a, classOfB, b, false, true);
    }
}

void TMiniDB::getLinks(int64_t id, int linkClass, TItemList& list)
{
    positiveIds(getLinkText(id, linkClass), list);
}

// Unpacks the record, which then takes the place of the one unpacked before. Use peekLinkText
// where that must not happen.
QByteArray TMiniDB::getLinkText(int64_t id, int linkClass)
{
    if (linkClass < 0 || linkClass > 255 || !ensureCached(id))
        return {};
    return m_cache.getValue(linkKey(linkClass));
}

QByteArray TMiniDB::peekLinkText(int64_t id, int linkClass) const
{
    if (linkClass < 0 || linkClass > 255)
        return {};
    const QByteArray key = linkKey(linkClass);
    // The unpacked copy is asked first, as the stored line may lag behind it.
    if (id != 0 && id == m_cachedId)
        return m_cache.getValue(key);
    QByteArray value;
    if (hasLine(id))
        findLineValue(m_lines.at(m_idToLine[static_cast<size_t>(id)]), key, value);
    return value;
}

bool TMiniDB::hasAnyLink(int64_t id)
{
    if (!ensureCached(id))
        return false;
    for (const QByteArray& f : m_cache.lines()) {
        const qsizetype eq = f.indexOf('=');
        // A field without a value, such as "l5=", does not count as a link. The value is not read
        // as numbers here.
        if (eq > 0 && eq + 1 < f.size() && isLinkFieldKey(QByteArrayView(f).first(eq)))
            return true;
    }
    return false;
}

bool TMiniDB::isLinkedTo(int64_t id, int linkClass, int64_t other)
{
    TItemList ids;
    getLinks(id, linkClass, ids);
    return other > 0 && ids.contains(other);
}

int TMiniDB::countLinks(int64_t id, int linkClass)
{
    TItemList ids;
    getLinks(id, linkClass, ids);
    return ids.count();
}

// Only the first item counts: "40;12" gives 40, while ";12" gives 0 although getLinks would find
// 12.
int64_t TMiniDB::getFirstLink(int64_t id, int linkClass)
{
    if (linkClass == 0)
        return 0;
    const QByteArray text = getLinkText(id, linkClass);
    const qsizetype semi = text.indexOf(';');
    const int64_t v = toNumber(semi < 0 ? QByteArrayView(text) : QByteArrayView(text).first(semi));
    return v > 0 ? v : 0;
}

int64_t TMiniDB::getOnlyLink(int64_t id, int linkClass)
{
    QByteArray text = getLinkText(id, linkClass);
    // One trailing ";" is forgiven: "12;" gives 12, but "12;40" and "12;;" give 0.
    if (text.endsWith(';'))
        text.chop(1);
    if (text.isEmpty() || text.contains(';'))
        return 0;
    const int64_t v = toNumber(text);
    return v > 0 ? v : 0;
}

bool TMiniDB::hasSameLinks(int64_t a, int64_t b, int linkClass)
{
    TItemList x, y;
    getLinks(a, linkClass, x);
    getLinks(b, linkClass, y);
    // Sorted copies make the stored order irrelevant: "12;40" and "40;12" are the same links.
    std::vector<int64_t> u = x.ids(), v = y.ids();
    std::sort(u.begin(), u.end());
    std::sort(v.begin(), v.end());
    return u == v;
}

// Makes the wanted ids the record's links to one class and brings the partners into line. An empty
// refusal on return means the locks were granted; otherwise it names the holder, or "[No Dataset]"
// for a record without a line.
void TMiniDB::setLinks(QByteArray& refusal, int64_t id, int classOfRecord, int linkClass, const TItemList* ids,
                       bool oneWay)
{
    refusal = QByteArrayLiteral("[No Dataset]");
    if (!hasLine(id))
        return;
    refusal.clear();
    const TItemList empty;
    // A null ids is taken as an empty wish, which removes all links of this class.
    const TItemList& wanted = ids ? *ids : empty;
    TItemList current, toRemove;
    getLinks(id, linkClass, current);
    // With 12 and 40 linked and 40 and 77 wanted, 12 is removed, 40 keeps its place and 77 is
    // appended, giving "40;77".
    for (int64_t x : current.ids())
        if (!wanted.contains(x))
            toRemove.add(x);
    QList<QByteArray> records{QByteArray::number(id)};
    records += toItems(wanted);
    records += toItems(toRemove);
    LinkLocks locks(m_itemLocks.get(), records);
    if (!locks.granted()) {
        refusal = locks.holder();
        return;
    }
    {
        // One save for the whole change; the record's list is read and written once, each partner's line
        // once per change.
        TUpdateBracket bracket(*this);
        {
            QuietWrites quiet(m_autosave, m_logExemption, id, true);
            if (ensureCached(id)) {
                CachedLinkList& c = cachedLinkList(linkClass);
                for (int64_t r : toRemove.ids())
                    if (r != 0)
                        c.list->remove(QByteArray::number(r));
                for (int64_t r : wanted.ids())
                    if (r != 0 && r != id)
                        c.list->add(QByteArray::number(r));
                // The held field copy is not renewed, so once the text has changed the next
                // cachedLinkList parses the new one.
                setLinkTextRaw(id, linkClass, c.list->text());
            }
            for (int64_t r : toRemove.ids()) {
                if (r == 0)
                    continue;
                m_writeJudgement->noteSide(r, id);
                // The id has already left this record's list above; what remains for this call is
                // the record's attributes for r.
                changeLinkOf(id, linkClass, r, false, true);
                changeLinkOf(r, classOfRecord, id, false, true);
            }
            // oneWay holds back only the new back links; partners dropped from the list have lost
            // theirs above in either case.
            if (!oneWay)
                for (int64_t r : wanted.ids())
                    if (r != 0 && r != id) {
                        m_writeJudgement->noteSide(r, id);
                        changeLinkOf(r, classOfRecord, id, true, false);
                    }
        }
        // Stands after the inner scope on purpose: autosave and the log exemption are restored by
        // then, so this last step is not treated as an intermediate version.
        touchRecord(id);
    }
}

bool TMiniDB::setSingleLink(int64_t id, int64_t newId, int classOfRecord, int linkClass, int32_t writeTicket)
{
    const int64_t old = getFirstLink(id, linkClass);
    if (newId == old && countLinks(id, linkClass) == 1)
        return true;
    QList<QByteArray> items{QByteArray::number(id)};
    if (old != 0)
        items.append(QByteArray::number(old));
    if (newId != 0)
        items.append(QByteArray::number(newId));
    // The preset "*" counts as a refusal when there is no lock object, so past the check below
    // m_itemLocks is not null.
    QByteArray holder = QByteArrayLiteral("*");
    if (m_itemLocks)
        m_itemLocks->setDBAccess(holder, TItemsLock::Lock, &items);
    // The caller keeps its write access on a refusal: callers that go on with further records after one refused
    // link would otherwise write them without it.
    Q_UNUSED(writeTicket);
    if (!holder.isEmpty()) {
        MiniDBUnit::showLockRefusal(holder, true);
        return false;
    }
    bool saved = true;
    {
        TUpdateBracket bracket(*this);
        if (old != 0)
            unlink(id, old, classOfRecord, linkClass);
        if (newId != 0)
            link(id, newId, classOfRecord, linkClass);
        // Closed by hand because the result of the save is the return value. The records are
        // unlocked only after that.
        saved = bracket.close();
    }
    if (!items.isEmpty()) {
        QByteArray r;
        m_itemLocks->setDBAccess(r, TItemsLock::Unlock, &items);
    }
    return saved;
}

bool TMiniDB::removeAllLinks(int64_t id, bool includeKeyPieces)
{
    if (!hasLine(id))
        return false;
    const int c = getClass(id);
    // The class is needed as the key under which the partners hold their links back to this
    // record.
    if (c < 0 || c > 255 || !ensureCached(id))
        return false;
    // All partners are collected before the first unlink, since unlink changes the very fields
    // this loop walks.
    std::vector<std::pair<int64_t, int>> partners;
    QList<QByteArray> records{QByteArray::number(id)};
    for (int i = m_cache.count() - 1; i >= 0; --i) {
        const QByteArray& f = m_cache.at(i);
        const qsizetype eq = f.indexOf('=');
        // A link key has at least two characters, and a field with nothing after the "=" has no
        // partners.
        if (eq < 2 || eq + 1 >= f.size())
            continue;
        const int k = linkClassOfKey(QByteArrayView(f).first(eq));
        if (k < 0 || (k == 66 && !includeKeyPieces))
            continue;
        for (const QByteArray& item : f.mid(eq + 1).split(';')) {
            const int64_t e = toNumber(item);
            if (e > 0) {
                partners.emplace_back(e, k);
                records.append(item);
            }
        }
    }
    if (partners.empty())
        return true;
    // Part of the change of a record (its deactivation, deletion or merge), made in the caller's write access.
    TWriteAccess access(*this, ProgramOwnWrite);
    if (!access.granted())
        return false;
    LinkLocks locks(m_itemLocks.get(), records);
    if (!locks.granted()) {
        // Given back before the message, as it would otherwise be held until the method returns.
        access.release();
        MiniDBUnit::showLockRefusal(locks.holder(), false);
        return false;
    }
    TUpdateBracket bracket(*this);
    {
        QuietWrites quiet(m_autosave, m_logExemption, id, false);
        for (const auto& [e, k] : partners)
            unlink(id, e, c, k);
    }
    touchRecord(id);
    // The bracket was made after the write access and the locks, so the save takes place while
    // both are still held.
    return bracket.close();
}

int64_t TMiniDB::getMotherId(int64_t id)
{
    return getFirstLink(id, LinkSlot::Mother);
}

// The two ends use different slots rather than each other's class, which is why link() does not
// serve here.
void TMiniDB::addMotherLink(int64_t mother, int64_t daughter)
{
    if (mother == 0 || daughter == 0 || mother == daughter)
        return;
    addLinkOneWay(mother, daughter, LinkSlot::Daughters);
    addLinkOneWay(daughter, mother, LinkSlot::Mother);
}

void TMiniDB::removeMotherLink(int64_t mother, int64_t daughter)
{
    // A mother of 0 stands for the one the daughter currently names.
    if (mother == 0)
        mother = getMotherId(daughter);
    if (mother == 0 || daughter == 0)
        return;
    removeLinkOneWay(mother, daughter, LinkSlot::Daughters);
    removeLinkOneWay(daughter, mother, LinkSlot::Mother);
}

void TMiniDB::setMother(int64_t id, int64_t mother)
{
    if (id == 0)
        return;
    const int64_t current = getMotherId(id);
    if (mother == current)
        return;
    // The old mother must go first: a new link is appended, and getMotherId reads only the first
    // item.
    if (current != 0)
        removeMotherLink(current, id);
    if (mother != 0)
        addMotherLink(mother, id);
}

void TMiniDB::getFamily(int64_t id, TItemList& list)
{
    list.clear();
    const int64_t mother = getMotherId(id);
    TItemList daughters;
    // A record without a mother is taken as the mother itself. For mother 10 with daughters 11 and
    // 12, asking for 11 or for 10 gives 11, 12, 10 both times.
    getLinks(mother != 0 ? mother : id, LinkSlot::Daughters, daughters);
    auto addOnce = [&](int64_t x) {
        if (x != 0 && !list.contains(x))
            list.add(x);
    };
    for (int64_t d : daughters.ids())
        addOnce(d);
    addOnce(mother);
    // Adds the record when its mother's list does not name it; otherwise addOnce finds it already
    // there.
    addOnce(id);
}

void TMiniDB::getLinkAttribute(QByteArray& value, int64_t id, int64_t other, const QByteArray& name)
{
    TQStringList entries(CP_UTF8);
    // The attribute field's value is itself a comma text of name and value entries, so it is
    // unpacked a second time here.
    entries.setCommaText(getValue(id, attributeKey(other)));
    value = entries.getValue(name);
}

// Sets the attribute on id's side only; the other record's field is not touched. True also when
// the value was already the same, in which case nothing is written.
bool TMiniDB::setLinkAttribute(int64_t id, int64_t other, const QByteArray& name, const QByteArray& value)
{
    if (id == 0 || other == 0 || name.isEmpty() || !hasLine(id))
        return false;
    TQStringList entries(CP_UTF8);
    entries.setCommaText(getValue(id, attributeKey(other)));
    if (entries.setValueX(name, value))
        setValue(id, attributeKey(other), entries.commaText());
    return true;
}

void TMiniDB::deleteLinkAttributes(int64_t id, int64_t other, bool bothSides)
{
    // The check first keeps a record without such attributes from being changed.
    if (!getValue(id, attributeKey(other)).isEmpty())
        deleteValue(id, attributeKey(other));
    if (bothSides && !getValue(other, attributeKey(id)).isEmpty())
        deleteValue(other, attributeKey(id));
}
