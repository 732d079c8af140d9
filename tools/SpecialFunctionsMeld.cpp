// Merging keys and cylinders kept as several records.

#include "foundation/BasicsUnit.h"
#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Stock.h"
#include "tools/SpecialFunctions.h"
#include "tools/SpecialFunctionsInternal.h"

#include <QHash>
#include <algorithm>
#include <map>

using namespace SpecialFunctionsInternal;
using UserAuthUnit::editRightOfClass;

namespace SpecialDeleteUnit {

namespace {

// Works on UTF-8 bytes, so the sizes and offsets taken from the result count bytes, not
// characters.
QByteArray upperName(const QString& name)
{
    return BasicsUnit::upperCaseFast(name.toUtf8());
}

// A name that starts with the prefix and ends there or goes on with an ASCII sign.
bool continuesAsWord(const QByteArray& candidate, const QByteArray& prefix)
{
    // With prefix "K1" the names "K1", "K1 A" and "K1-2" pass, but "K12" and "K1B" do not. A
    // letter outside ASCII begins with a UTF-8 byte of 128 or more and counts as part of the word,
    // so "K1Ä" is rejected too.
    if (!candidate.startsWith(prefix))
        return false;
    if (candidate.size() == prefix.size())
        return true;
    const auto next = static_cast<unsigned char>(candidate.at(prefix.size()));
    return next < 128 && !std::isalnum(next);
}

// The one id the predicate accepts among the live candidates; 0 when none or several.
template <typename Accept> int64_t onlyMatch(const std::vector<int64_t>& candidates, int64_t ignoreId, Accept accept)
{
    // Id 0 doubles as "nothing found", which is why a candidate of 0 is skipped. The scan stops at
    // the second hit, since an ambiguous name must not pick a record; an id listed twice counts as
    // two hits.
    int64_t found = 0;
    for (int64_t c : candidates) {
        if (c == 0 || c == ignoreId || !accept(c))
            continue;
        if (found != 0)
            return 0;
        found = c;
    }
    return found;
}

// A name the merged key's candidates are searched by: sorted upper-case names for the prefix search and
// normalised names for the second search, both skipping candidates already merged.
class TCandidateNames
{
public:
    // Names are read once, here. A candidate renamed later is still found under its old name, and
    // one that has been used up must be taken out with remove().
    TCandidateNames(TMiniDB& db, const std::vector<int64_t>& candidates)
    {
        for (int64_t c : candidates) {
            const QString name = text(db.getCachedName(c));
            m_sorted.emplace_back(upperName(name), c);
            m_normalised.insert(normaliseName(name), c);
        }
        // Byte order puts the names sharing a prefix next to each other, which the binary search
        // in byPrefix() relies on.
        std::sort(m_sorted.begin(), m_sorted.end());
    }
    // Only marks the id; both searches skip it. A name that was ambiguous can become unique this
    // way: with "K1 A" and "K1 B" the search for "K1" gives 0, and once "K1 A" is removed it gives
    // "K1 B".
    void remove(int64_t id) { m_removed.insert(id, true); }
    int64_t byPrefix(const QString& name) const
    {
        const QByteArray prefix = upperName(name);
        int64_t found = 0;
        // The id 0 in the search pair sorts before positive ids, so a name equal to the prefix is
        // included. Names such as "K12" lie in the same stretch as "K1 A", so they are skipped and
        // do not end the loop.
        for (auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), std::make_pair(prefix, int64_t(0)));
             it != m_sorted.end() && it->first.startsWith(prefix); ++it) {
            if (m_removed.contains(it->second) || !continuesAsWord(it->first, prefix))
                continue;
            if (found != 0)
                return 0;
            found = it->second;
        }
        return found;
    }
    int64_t byNormalised(const QString& name) const
    {
        const QString key = normaliseName(name);
        int64_t found = 0;
        // QMultiHash keeps entries with equal keys adjacent, so the walk can end at the first
        // different key.
        for (auto it = m_normalised.constFind(key); it != m_normalised.constEnd() && it.key() == key; ++it) {
            if (m_removed.contains(it.value()))
                continue;
            if (found != 0)
                return 0;
            found = it.value();
        }
        return found;
    }

private:
    std::vector<std::pair<QByteArray, int64_t>> m_sorted;
    QMultiHash<QString, int64_t> m_normalised;
    QHash<int64_t, bool> m_removed;
};

} // namespace

// Drops blanks, control characters, '-', '/' and '_' before upper-casing, so "A 1-2" and "a1/2"
// both become "A12". A name made only of such characters becomes empty.
QString normaliseName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() > 32 && c != QLatin1Char('-') && c != QLatin1Char('/') && c != QLatin1Char('_'))
            out += c;
    return QString::fromUtf8(BasicsUnit::upperCaseFast(out.toUtf8()));
}

// Compares the cached name of each candidate in turn; a caller with many names to look up is
// better served by TCandidateNames, which sorts them once. Gives 0 without a database, without a
// match and with several matches.
int64_t findByNamePrefix(const QString& name, int64_t ignoreId, const std::vector<int64_t>& candidates)
{
    const TMiniDB* db = UnitMorvek100::openMainDB();
    const QByteArray prefix = upperName(name);
    if (!db)
        return 0;
    return onlyMatch(candidates, ignoreId,
                     [&](int64_t c) { return continuesAsWord(upperName(text(db->getCachedName(c))), prefix); });
}

// Same contract as findByNamePrefix(), but the whole normalised names must be equal, so "K1 A"
// does not answer a search for "K1".
int64_t findByNormalisedName(const QString& name, int64_t ignoreId, const std::vector<int64_t>& candidates)
{
    const TMiniDB* db = UnitMorvek100::openMainDB();
    const QString wanted = normaliseName(name);
    if (!db)
        return 0;
    return onlyMatch(candidates, ignoreId,
                     [&](int64_t c) { return normaliseName(text(db->getCachedName(c))) == wanted; });
}

// One pass finds the groups and adds up the numbers; the survivors are renamed in a second pass,
// once each, however many keys they absorbed.
TBulkResult meldKeys(int32_t system, QWidget* host)
{
    return runBulk(editRightOfClass(RecordClass::Key), host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        // Equal locking number and equal link sets put keys into one group; the first in id order absorbs the
        // rest. Keys without a number are left alone: an empty number says nothing about the key's locking.
        std::map<QByteArray, int64_t> firstOfGroup;
        QHash<int64_t, int> merged;
        for (int64_t key : activeOfSystem(RecordClass::Key, system)) {
            const QByteArray code = db.peekValue(key, QByteArrayLiteral("k603"));
            // Both numbers must be present because both are summed below. Trimming only decides
            // whether the number is blank; the signature takes it untrimmed.
            if (!db.peekValue(key, QByteArrayLiteral("own")).isEmpty() ||
                db.peekValue(key, QByteArrayLiteral("total")).isEmpty() ||
                db.peekValue(key, QByteArrayLiteral("cnt")).isEmpty() || isDaughter(db, key) ||
                code.trimmed().isEmpty())
                continue;
            // The separator keeps neighbouring parts from running together: without it "1"
            // followed by "23" would equal "12" followed by "3".
            QByteArray signature = code + '\x1f';
            for (int linkClass : {RecordClass::Cabinet, RecordClass::Cylinder, RecordClass::Group, RecordClass::Door})
                signature += linkSetText(db, key, linkClass) + '\x1f';
            // emplace() leaves an existing entry alone, so the signature keeps pointing to the
            // first key that had it.
            const auto [it, first] = firstOfGroup.emplace(signature, key);
            if (first)
                continue;
            const int64_t survivor = it->second;
            // Read before the key is deactivated, and added only if that succeeds: a refused key
            // keeps its own numbers and is reported instead of being counted twice.
            const int32_t count = number(db, key, "cnt"), total = number(db, key, "total");
            if (!db.deactivateRecord(key)) {
                result.notDone.append(text(db.getCachedName(key)));
                continue;
            }
            // The survivor is read afresh for each absorbed key, so the sums build up: 5 plus 2
            // gives 7, and a third key with 1 makes it 8.
            db.setIntValue(survivor, QByteArrayLiteral("total"), number(db, survivor, "total") + total);
            db.setIntValue(survivor, QByteArrayLiteral("cnt"), number(db, survivor, "cnt") + count);
            ++merged[survivor];
            ++result.count;
        }
        // Only survivors that absorbed a key are renamed; a key alone in its group, or whose
        // partners were all refused, keeps its names.
        for (auto it = merged.constBegin(); it != merged.constEnd(); ++it) {
            db.deleteValue(it.key(), QByteArrayLiteral("n2"));
            db.setValue(it.key(), QByteArrayLiteral("n"), db.peekValue(it.key(), QByteArrayLiteral("k603")));
        }
    });
}

// Pairs keys that have "own" set but no door, cylinder or group links with keys that have no
// "own". The first kind survives and takes over links, missing values and the longer name; the
// second is deactivated.
TBulkResult meldSimilarKeys(int32_t system, QWidget* host)
{
    return runBulk(editRightOfClass(RecordClass::Key), host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        std::vector<int64_t> toComplete, candidates;
        for (int64_t key : activeOfSystem(RecordClass::Key, system)) {
            if (db.peekValue(key, QByteArrayLiteral("own")).isEmpty())
                candidates.push_back(key);
            else if (!hasLinksOf(db, key, RecordClass::Door) && !hasLinksOf(db, key, RecordClass::Cylinder) &&
                     !hasLinksOf(db, key, RecordClass::Group))
                toComplete.push_back(key);
        }
        TCandidateNames names(db, candidates);
        for (int64_t key : toComplete) {
            const QString name = text(db.getCachedName(key));
            // The prefix search is the stricter one and goes first. Its 0 may also mean several
            // hits, and then the normalised name can still settle on one.
            int64_t match = names.byPrefix(name);
            if (match == 0)
                match = names.byNormalised(name);
            if (match == 0)
                continue;
            // Each candidate is used at most once, so two keys with the same name cannot both
            // absorb it.
            names.remove(match);
            QByteArray refusal;
            for (int linkClass : {RecordClass::Door, RecordClass::Cylinder, RecordClass::Group}) {
                // The links must be copied before removeAllLinks() empties the match, or there
                // would be nothing left to take over.
                const TItemList links = LockingSystemIndex::linkIds(db, match, linkClass);
                db.setLinks(refusal, key, RecordClass::Key, linkClass, &links, false);
            }
            db.removeAllLinks(match, false);
            if (db.peekValue(key, QByteArrayLiteral("k603")).isEmpty())
                db.setValueIfGiven(key, QByteArrayLiteral("k603"), db.peekValue(match, QByteArrayLiteral("k603")));
            if (number(db, match, "kt") > 0 && number(db, key, "kt") <= 0)
                db.setValue(key, QByteArrayLiteral("kt"), db.peekValue(match, QByteArrayLiteral("kt")));
            // The longer name wins and "n2" goes with it, even when that means deleting it, so the
            // two names come from the same record. At equal length the key keeps its own.
            if (text(db.getCachedName(key)).size() < text(db.getCachedName(match)).size()) {
                db.setValue(key, QByteArrayLiteral("n"), db.peekValue(match, QByteArrayLiteral("n")));
                const QByteArray second = db.peekValue(match, QByteArrayLiteral("n2"));
                if (second.isEmpty())
                    db.deleteValue(key, QByteArrayLiteral("n2"));
                else
                    db.setValue(key, QByteArrayLiteral("n2"), second);
            }
            const int32_t matchTotal = number(db, match, "total"), keyTotal = number(db, key, "total");
            // Example: the key has total 1 and cnt 0, the match total 5. Then cnt becomes 5 - 1 +
            // 0 = 4 and total 5, and the difference of 1 is unchanged. A key with a total of 2 or
            // more keeps its numbers.
            if (matchTotal > 0 && keyTotal <= 1) {
                // The number issued stays what it was.
                db.setIntValue(key, QByteArrayLiteral("cnt"), matchTotal - keyTotal + number(db, key, "cnt"));
                db.setIntValue(key, QByteArrayLiteral("total"), matchTotal);
            }
            if (db.deactivateRecord(match))
                ++result.count;
            else
                result.notDone.append(text(db.getCachedName(match)));
        }
    });
}

// Doors are left out of the signature on purpose of the merge: cylinders alike in number, length,
// keys and groups are joined although they sit in different doors, and the survivor gets the union
// of the doors.
TBulkResult meldCylinders(int32_t system, QWidget* host)
{
    return runBulk(editRightOfClass(RecordClass::Cylinder), host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        struct Survivor
        {
            // Only the absorbed quantities; the survivor's own total is added when the sum is
            // written.
            int32_t sum = 0;
            TItemList doors;
            bool merged = false;
        };
        std::map<QByteArray, int64_t> firstOfGroup;
        std::map<int64_t, Survivor> survivors;
        for (int64_t c : activeOfSystem(RecordClass::Cylinder, system)) {
            if (!db.peekValue(c, QByteArrayLiteral("own")).isEmpty() || UnitMorvek100::getTotalText(c).isEmpty())
                continue;
            QByteArray signature = db.peekValue(c, QByteArrayLiteral("k603")) + '\x1f' +
                                   UnitMorvek100::makeSafeIdentifier(field(db, c, "len")).toUtf8() + '\x1f' +
                                   linkSetText(db, c, RecordClass::Key) + '\x1f' +
                                   linkSetText(db, c, RecordClass::Group);
            const auto [it, first] = firstOfGroup.emplace(signature, c);
            if (first) {
                // Also creates the entry that later members of the group look up, so survivors has
                // one for each group's first cylinder.
                survivors[c].doors = LockingSystemIndex::linkIds(db, c, RecordClass::Door);
                continue;
            }
            // Quantity and doors are fetched before deactivation and reach the survivor only after
            // it succeeded.
            const int32_t quantity = UnitMorvek100::getTotalCount(c);
            const TItemList doors = LockingSystemIndex::linkIds(db, c, RecordClass::Door);
            if (!db.deactivateRecord(c)) {
                result.notDone.append(text(db.getCachedName(c)));
                continue;
            }
            Survivor& s = survivors[it->second];
            // Doors known already are skipped: {1, 2} and {2, 3} give {1, 2, 3}.
            for (int64_t d : doors.ids())
                if (!s.doors.contains(d))
                    s.doors.add(d);
            s.sum += quantity;
            s.merged = true;
            ++result.count;
        }
        for (auto& [c, s] : survivors) {
            if (!s.merged)
                continue;
            // The sum goes where the total is read from: "total" when the cylinder keeps one, else "ccnt".
            const QByteArray totalKey = db.peekValue(c, QByteArrayLiteral("total")).isEmpty()
                                            ? QByteArrayLiteral("ccnt")
                                            : QByteArrayLiteral("total");
            // With 2 of its own and absorbed quantities of 1 and 3, the survivor ends at 2 + 4 =
            // 6.
            db.setIntValue(c, totalKey, UnitMorvek100::getTotalCount(c) + s.sum);
            QByteArray refusal;
            db.setLinks(refusal, c, RecordClass::Cylinder, RecordClass::Door, &s.doors, false);
            const QString code = field(db, c, "k603");
            if (!code.isEmpty()) {
                db.deleteValue(c, QByteArrayLiteral("n2"));
                // Number "12" and length "30" give "12  30"; without a length, trimmed() removes
                // the two blanks left at the end. A survivor without a number keeps its names.
                db.setValue(c, QByteArrayLiteral("n"),
                            (code + QStringLiteral("  ") + field(db, c, "len")).trimmed().toUtf8());
            }
        }
    });
}

} // namespace SpecialDeleteUnit
