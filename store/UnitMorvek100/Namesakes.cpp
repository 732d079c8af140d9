/*
 * Finds records of one class that share a name and builds a short mark for each that sets it
 * apart. There are two ways in: tellNamesakesApart works on a list of names the caller already
 * has, while namesakeMark answers for a single record from an index of names kept per class. Both
 * get their marks from marksOfGroup, so the wording is the same, but a mark depends on the whole
 * group it was made for. withNamesakeMark and distinctName only put the single mark behind a name.
 */
#include "store/UnitMorvek100/Namesakes.h"

#include "foundation/LngUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UserAuthUnit.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <unordered_map>

namespace UnitMorvek100 {

namespace {

// The marks of one group of namesakes, in its order.
std::vector<QByteArray> marksOfGroup(TMiniDB& db, int recordClass, const std::vector<int64_t>& group)
{
    // Marks start empty, and for classes other than persons they stay so until the last loop gives
    // each one its id.
    std::vector<QByteArray> marks(group.size());
    if (recordClass == RecordClass::Person) {
        // The translated text is cut at its placeholder once, before the loop. "Nr. %1" gives "Nr.
        // " before and nothing after, so number 12 reads "Nr. 12"; a text without the placeholder
        // goes in front whole.
        const QString numberText = LngUnit::translateGerman("Nr. %1");
        const qsizetype at = numberText.indexOf(QStringLiteral("%1"));
        const QByteArray numberBefore = (at < 0 ? numberText : numberText.left(at)).toUtf8();
        const QByteArray numberAfter = at < 0 ? QByteArray() : numberText.mid(at + 2).toUtf8();
        for (size_t k = 0; k < group.size(); ++k) {
            QList<QByteArray> parts;
            const QByteArray department = db.peekValue(group[k], QByteArrayLiteral("Abt")).trimmed();
            const QByteArray number = db.peekValue(group[k], QByteArrayLiteral("Nr")).trimmed();
            if (!department.isEmpty())
                parts << department;
            if (!number.isEmpty())
                parts << numberBefore + number + numberAfter;
            marks[k] = parts.join(", ");
        }
    }
    // Marks are counted before any is changed. Two persons marked "Sales, Nr. 7" with the ids 41
    // and 58 become "Sales, Nr. 7, ID 41" and "Sales, Nr. 7, ID 58"; one without department and
    // number becomes just "ID 41".
    QHash<QByteArray, int> bearersOfMark;
    for (const QByteArray& mark : marks)
        ++bearersOfMark[mark.toLower()];
    for (size_t k = 0; k < group.size(); ++k)
        if (marks[k].isEmpty() || bearersOfMark.value(marks[k].toLower()) > 1)
            marks[k] += (marks[k].isEmpty() ? "ID " : ", ID ") + QByteArray::number(group[k]);
    return marks;
}

// The listed records of a class by their names folded to lower case, made again only when the store, its records or
// the user's restrictions changed.
struct TNameIndex
{
    // This pointer, the edit counter and the two hidden lists describe the state the index was
    // built from; a difference in one of them causes a rebuild.
    const TMiniDB* db = nullptr;
    uint64_t edits = 0;
    std::vector<int64_t> hiddenSystems;
    std::vector<int64_t> hiddenBuildings;
    QHash<QByteArray, std::vector<int64_t>> bearers;
    // The marks of a name's bearers, in the order of bearers, made on the first question for that name: a list of
    // thousands of rows asks for the same few names again and again.
    QHash<QByteArray, std::vector<QByteArray>> marks;
    // Language the kept marks were made in. It does not affect bearers, so a change of language
    // drops the marks alone.
    uint8_t marksLanguage = 0;
};

TNameIndex& nameIndex(TMiniDB& db, int recordClass)
{
    // One index per class. References into this map stay valid when other classes are added, so
    // the caller may hold on to the one returned.
    static std::unordered_map<int, TNameIndex> indexes;
    TNameIndex& index = indexes[recordClass];
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    if (index.db == &db && index.edits == db.editCounter() && index.hiddenSystems == auth.hiddenLockingSystems.ids() &&
        index.hiddenBuildings == auth.hiddenBuildings.ids())
        return index;
    index.db = &db;
    index.edits = db.editCounter();
    index.hiddenSystems = auth.hiddenLockingSystems.ids();
    index.hiddenBuildings = auth.hiddenBuildings.ids();
    // Both tables are emptied together, because a mark is found by its bearer's position and would
    // fit the wrong record once the bearers change.
    index.bearers.clear();
    index.marks.clear();
    TItemList active;
    db.getActiveIdsOfClass(recordClass, &active);
    index.bearers.reserve(static_cast<qsizetype>(active.count()));
    for (int64_t id : active.ids())
        if (!isHiddenFromUser(id))
            index.bearers[db.getCachedName(id).toLower()].push_back(id);
    return index;
}

} // namespace

// Expects ids and names to have the same length and order. Names that occur once are left
// untouched.
void tellNamesakesApart(TMiniDB& db, int recordClass, const std::vector<int64_t>& ids, std::vector<QByteArray>& names)
{
    std::vector<QByteArray> folded(names.size());
    QHash<QByteArray, int> bearers;
    bearers.reserve(static_cast<qsizetype>(names.size()));
    // The folded name is stored and counted in one step, and the next loop uses it again.
    for (size_t i = 0; i < names.size(); ++i)
        ++bearers[folded[i] = names[i].toLower()];
    // Holds positions in names, not ids, so the marks can be written back in place. For "Miller",
    // "Smith", "miller" the one group is the positions 0 and 2.
    QHash<QByteArray, std::vector<size_t>> namesakes;
    for (size_t i = 0; i < names.size(); ++i)
        if (bearers.value(folded[i]) > 1)
            namesakes[folded[i]].push_back(i);
    for (const std::vector<size_t>& places : std::as_const(namesakes)) {
        std::vector<int64_t> group(places.size());
        for (size_t k = 0; k < places.size(); ++k)
            group[k] = ids[places[k]];
        const std::vector<QByteArray> marks = marksOfGroup(db, recordClass, group);
        for (size_t k = 0; k < places.size(); ++k)
            names[places[k]] += " (" + marks[k] + ')';
    }
}

QString namesakeMark(int64_t id)
{
    TMiniDB* db = mainDB();
    if (!db || id <= 0)
        return {};
    const int recordClass = db->classOfId(id);
    if (recordClass == 0)
        return {};
    TNameIndex& index = nameIndex(*db, recordClass);
    const QByteArray name = db->getCachedName(id).toLower();
    const auto found = index.bearers.constFind(name);
    // No listed record bears the name, so there is nothing to tell this one from.
    if (found == index.bearers.cend())
        return {};
    if (const auto listed = std::find(found->begin(), found->end(), id); listed != found->end()) {
        if (found->size() < 2)
            return {};
        // The marks read in the program's language: kept for one language only.
        if (const uint8_t language = LngUnit::getCurrentLangId(); language != index.marksLanguage) {
            index.marks.clear();
            index.marksLanguage = language;
        }
        auto kept = index.marks.find(name);
        if (kept == index.marks.end())
            kept = index.marks.insert(name, marksOfGroup(*db, recordClass, *found));
        // The marks lie in the order of the bearers, so the record's position among them picks its
        // mark.
        return QString::fromUtf8(kept->at(static_cast<size_t>(listed - found->begin())));
    }
    // A record the lists leave out (gone, or hidden from the user) is still told from those they list.
    std::vector<int64_t> group = *found;
    // Added last to a copy of the group, so back() is this record's mark and the shared index
    // keeps only the listed records.
    group.push_back(id);
    return QString::fromUtf8(marksOfGroup(*db, recordClass, group).back());
}

QString withNamesakeMark(int64_t id, const QString& name)
{
    const QString mark = namesakeMark(id);
    return mark.isEmpty() ? name : name + QStringLiteral(" (") + mark + QLatin1Char(')');
}

QString distinctName(int64_t id)
{
    const TMiniDB* db = mainDB();
    return db && id > 0 ? withNamesakeMark(id, QString::fromUtf8(db->getCachedName(id))) : QString();
}

} // namespace UnitMorvek100
