// The store's faster paths against the plain one-at-a-time answers, on a generated store: link lists,
// GUID searches, display texts made when first asked for, and the holder-list sort.

#include "foundation/StringCodecUnit.h"
#include "store/HolderUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreWorker.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

// Makes one "key=value" field with the value in its stored form. Quoting for the record line is
// not done here: toCommaTextBytes does it for the whole field when the line is put together.
QByteArray stored(const char* key, const QString& value)
{
    return key + QByteArray("=") + MiniDBUnit::encodeStoredValue(value);
}

// Buildings, doors in them (some in none, some linked to two), keys and cylinders on named systems, on
// buildings' own systems or none, persons, GUIDs shared across classes, and link lists as hand-edited files
// may hold them ("5;;abc;5;", "07").
QByteArray generatedFile(int n, QRandomGenerator& random)
{
    QByteArray out = "\x01\r\nLastID=" + QByteArray::number(n) + "\r\nFileTitle=\r\nAppName=Morvek\r\nAppOptions=\r\n";
    // Repeated entries set the odds: a third of the records become class 3, two in nine class 4.
    // The bound passed to the generator has to match the length of this array.
    const int classes[] = {2, 3, 3, 3, 4, 4, 5, 6, 7};
    for (int id = 1; id <= n; ++id) {
        // Records 1 to 3 are always buildings, because the links and the system numbers below
        // refer to exactly these three ids.
        const int c = id <= 3 ? 2 : classes[random.bounded(9)];
        QList<QByteArray> f{"i=" + QByteArray::number(id), "c=" + QByteArray::number(c)};
        f << stored("n", QStringLiteral("Nämé %1").arg(random.bounded(50)));
        if (random.bounded(3) == 0)
            f << stored("n2", QString::number(random.bounded(9)));
        const int building = 1 + random.bounded(3);
        // Two of the four draws fall to the default, so about half the records carry no system.
        // The others get 1 to 3, of which SetUp names only 1 and 2, or 1002 to 1004 for buildings
        // 1 to 3.
        switch (random.bounded(4)) {
        case 0:
            f << stored("ks", QString::number(1 + random.bounded(3)));
            break;
        case 1:
            f << stored("ks", QString::number(1001 + building));
            break;
        default:
            break;
        }
        // About one door in five has no building. A quarter of the linked ones get building 2 as
        // well, which for a door already in building 2 gives "l2=2;2", a list naming the same
        // record twice.
        if (c == 3 && random.bounded(5) != 0)
            f << "l2=" + QByteArray::number(building) + (random.bounded(4) == 0 ? ";2" : "");
        if (c == 3)
            f << stored("flr", QStringLiteral("EG %1").arg(random.bounded(3)));
        if (c == 5)
            f << stored("Abt", QStringLiteral("A%1").arg(random.bounded(4))) << stored("Nr", QString::number(id));
        // With n = 400 about a hundred records draw from a hundred GUIDs, so some GUIDs are shared
        // by several records and others belong to none. Searches need both cases.
        if (random.bounded(4) == 0)
            f << stored("GUID", QStringLiteral("{G-%1}").arg(random.bounded(n / 4)));
        // Record 17, for example, gets "l6=07;16": a number with a leading zero, then an ordinary
        // one.
        if (id % 17 == 0)
            f << "l4=5;;abc;5;"
              << "l6=07;" + QByteArray::number(id - 1);
        out += BasicsUnit::toCommaTextBytes(f) + "\r\n";
    }
    return out;
}

// Gives each test a generated store in place of the one the base fixture sets up. The generator
// that fills the file also picks the steps of the tests, so one more draw in generatedFile changes
// every later choice in them.
class StoreAnswersTest : public StoreFixture
{
protected:
    static constexpr int Records = 400;

    void SetUp() override
    {
        StoreFixture::SetUp();
        // The store is let go before its file is rewritten, and opened again only after the file
        // is closed, so that m_db reads the complete new content.
        m_db.reset();
        QFile out(dataPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(generatedFile(Records, m_random));
        out.close();
        m_db = openStore();
        // The names are global and outlive a test, so they are emptied before use here and again
        // in TearDown. System 3 keeps an empty name although records refer to it.
        for (QString& name : LockingSystemNames)
            name.clear();
        LockingSystemNames[1] = QStringLiteral("Nord");
        LockingSystemNames[2] = QStringLiteral("Süd");
    }
    void TearDown() override
    {
        for (QString& name : LockingSystemNames)
            name.clear();
        StoreFixture::TearDown();
    }
    // Gives 1 to lastId inclusive, never 0. The id may belong to a record deleted earlier in the
    // test, and the range grows when a step adds records.
    int64_t randomId() { return 1 + m_random.bounded(static_cast<int>(m_db->lastId())); }

    // The fixed seed makes every run build the same store and take the same steps, so a failure
    // can be repeated.
    QRandomGenerator m_random{20261212};
};

// ---------------------------------------------------------------- links

// The link fields and attributes as the one-at-a-time list routines leave them.
class LinkModel
{
public:
    // Keeps only a reference, so the store has to outlive the model.
    explicit LinkModel(TMiniDB& db) : m_db(db) {}
    QByteArray& text(int64_t id, int linkClass)
    {
        const auto key = std::make_pair(id, linkClass);
        // A field is read from the store when first touched; from then on only the model changes
        // its copy. The reference handed out stays valid while other fields are added, since a
        // std::map does not move its elements.
        if (!m_texts.count(key))
            m_texts[key] = m_db.peekLinkText(id, linkClass);
        return m_texts[key];
    }
    void add(int64_t id, int64_t other, int linkClass)
    {
        // A record is not linked to itself, and nothing is written to a record without a line.
        // Only the record that receives the entry is looked up here; link() covers the partner
        // through its second call.
        if (id == 0 || other == 0 || id == other || m_db.lineOfId(id) < 0)
            return;
        StringCodecUnit::semicolonListAdd(text(id, linkClass), QByteArray::number(other));
    }
    void remove(int64_t id, int64_t other, int linkClass)
    {
        // Unlike add, this does not turn away id == other, so a record's own number standing in
        // its list can still be taken out.
        if (id == 0 || other == 0 || m_db.lineOfId(id) < 0)
            return;
        QByteArray& t = text(id, linkClass);
        // Removing only what the list is found to hold keeps a field without that number byte for
        // byte as it was, empty items and stray words included.
        if (StringCodecUnit::semicolonListHas(QByteArray::number(other), t))
            StringCodecUnit::semicolonListRemove(t, QByteArray::number(other));
    }
    void link(int64_t a, int64_t b, int ca, int cb)
    {
        // The classes go crosswise: each record files the other under the other's class. link(5,
        // 9, 2, 3) puts 9 into the class 3 list of record 5, and 5 into the class 2 list of record
        // 9.
        add(a, b, cb);
        add(b, a, ca);
    }
    void unlink(int64_t a, int64_t b, int ca, int cb)
    {
        remove(a, b, cb);
        remove(b, a, ca);
        // Attributes are expected gone in both directions, and stay so even if the pair is linked
        // again later. That holds because the test sets attributes only in its first loop, before
        // anything is unlinked.
        m_attributesGone.insert({a, b});
        m_attributesGone.insert({b, a});
    }
    void setLinks(int64_t id, int ownClass, int linkClass, const TItemList& ids, bool oneWay)
    {
        // The present links are collected first, because unlink changes the very text they are
        // read from. From "5;;abc;5;" only the fives are taken, and "07" is read as 7.
        TItemList current;
        for (const QByteArray& item : text(id, linkClass).split(';')) {
            bool ok = false;
            const qlonglong v = item.toLongLong(&ok);
            if (ok && v > 0)
                current.add(v);
        }
        // Dropped links are removed on both sides even when oneWay is set; oneWay only limits the
        // adding below.
        for (int64_t x : current.ids())
            if (!ids.contains(x))
                unlink(id, x, ownClass, linkClass);
        for (int64_t r : ids.ids()) {
            // Every wanted id is added, also one already in the list, so a partner that lacked the
            // link back receives it.
            add(id, r, linkClass);
            if (!oneWay)
                add(r, id, ownClass);
        }
    }
    void expectSame()
    {
        // Only fields the model has touched are compared here. The test compares further ones when
        // it reads the saved file.
        for (const auto& [key, expected] : m_texts)
            EXPECT_EQ(m_db.peekLinkText(key.first, key.second), expected)
                << "record " << key.first << " class " << key.second;
        for (const auto& [id, other] : m_attributesGone) {
            QByteArray value;
            m_db.getLinkAttribute(value, id, other, "x");
            EXPECT_TRUE(value.isEmpty()) << id << " " << other;
        }
    }

private:
    TMiniDB& m_db;
    std::map<std::pair<int64_t, int>, QByteArray> m_texts;
    std::set<std::pair<int64_t, int64_t>> m_attributesGone;
};

// Every change is made to the store and then to the model, all inside one update bracket, so the
// store has to give the right lists while hundreds of changes are still gathered. After the
// bracket closes, the same lists are expected from the file.
TEST_F(StoreAnswersTest, LinkListsChangeAsOneAtATime)
{
    LinkModel model(*m_db);
    TWriteAccess access(*m_db, ProgramOwnWrite);
    TUpdateBracket bracket(*m_db);
    // A hub linked to many in a row, both ways round, with attributes on some links.
    const int64_t hub = 5;
    for (int k = 0; k < 120; ++k) {
        const int64_t other = randomId();
        if (k % 2) {
            m_db->link(hub, other, 2, 3);
            model.link(hub, other, 2, 3);
        } else {
            m_db->link(other, hub, 3, 2);
            model.link(other, hub, 3, 2);
        }
        // The attribute goes on the links of steps 0, 7, 14 and so on. A draw that hit the hub
        // itself is left out, as no link is made then.
        if (k % 7 == 0 && other != hub)
            m_db->setLinkAttribute(hub, other, "x", "1");
    }
    for (int k = 0; k < 300; ++k) {
        // One step in ten or so pairs a record with itself, which adding must refuse. The classes
        // are drawn without regard to the records' real ones, so the lists are tested as plain
        // text fields.
        const int64_t a = randomId(), b = m_random.bounded(10) == 0 ? a : randomId();
        const int ca = 1 + m_random.bounded(7), cb = 1 + m_random.bounded(7);
        switch (m_random.bounded(4)) {
        case 0:
            m_db->unlink(a, b, ca, cb);
            model.unlink(a, b, ca, cb);
            break;
        case 1: {
            TItemList ids;
            // Zero to five ids, possibly repeated and now and then the record itself. An empty
            // list asks for every link of that class to be dropped.
            for (int j = m_random.bounded(6); j > 0; --j)
                ids.add(m_random.bounded(8) == 0 ? a : randomId());
            const bool oneWay = m_random.bounded(3) == 0;
            QByteArray refusal;
            m_db->setLinks(refusal, a, ca, cb, &ids, oneWay);
            EXPECT_TRUE(refusal.isEmpty());
            model.setLinks(a, ca, cb, ids, oneWay);
            break;
        }
        default:
            m_db->link(a, b, ca, cb);
            model.link(a, b, ca, cb);
            break;
        }
    }
    // The hub's links to doors set anew: most removed at once, a few added.
    TItemList keep;
    for (int k = 0; k < 5; ++k)
        keep.add(randomId());
    QByteArray refusal;
    m_db->setLinks(refusal, hub, 2, 3, &keep, false);
    model.setLinks(hub, 2, 3, keep, false);
    // Compared while the bracket is still open, so these answers cannot depend on the save that
    // follows.
    model.expectSame();
    bracket.close();
    EXPECT_FALSE(m_db->modified());
    // And as saved.
    const std::unique_ptr<TMiniDB> reread = openStore();
    for (int64_t id = 1; id <= m_db->lastId(); ++id)
        for (int c : {2, 3, 4, 5, 6, 7})
            EXPECT_EQ(reread->peekLinkText(id, c), m_db->peekLinkText(id, c));
}

// ---------------------------------------------------------------- GUIDs

int64_t guidByScan(TMiniDB& db, const QByteArray& guid, int recordClass)
{
    // This is the rule the fast search has to match: the lowest id wins among records sharing a
    // GUID, ids of class 0 are passed over, and recordClass 0 accepts any class.
    for (int64_t id = 1; id < db.idCapacity(); ++id) {
        const int c = db.classOfId(id);
        if (c != 0 && (recordClass == 0 || c == recordClass) && db.peekValue(id, "GUID") == guid)
            return id;
    }
    return 0;
}

TEST_F(StoreAnswersTest, GuidSearchesAnswerAsAScan)
{
    auto expectSame = [&] {
        // Runs to 102 while the generated GUIDs end at 99, so three are unknown at first. The
        // steps below draw from the same range and may give them to records.
        for (int g = 0; g < Records / 4 + 3; ++g) {
            const QByteArray guid = "{G-" + QByteArray::number(g) + "}";
            for (int c : {0, 3, 4, 5})
                EXPECT_EQ(m_db->findByGuid(guid, c), guidByScan(*m_db, guid, c)) << guid.constData() << " " << c;
        }
    };
    expectSame();
    TWriteAccess access(*m_db, ProgramOwnWrite);
    TUpdateBracket bracket(*m_db);
    for (int k = 0; k < 60; ++k) {
        const QByteArray guid = "{G-" + QByteArray::number(m_random.bounded(Records / 4 + 3)) + "}";
        switch (m_random.bounded(4)) {
        case 0: {
            TQStringList fields;
            fields.add(stored("n", QStringLiteral("Import %1").arg(k)));
            // The GUID may already belong to one record, to several or to none, and the class
            // asked for may differ from that of its holder.
            m_db->importRecordByGuid(3 + m_random.bounded(3), guid, fields, ProgramOwnWrite);
            break;
        }
        case 1:
            // Still only in the unpacked record.
            m_db->setValue(randomId(), "GUID", guid);
            break;
        case 2:
            // Here the cache is flushed at once, in contrast to the step above, so searches are
            // tried with changes on either side of a flush. The chosen record may well have no
            // GUID.
            m_db->deleteValue(randomId(), "GUID");
            m_db->flushCache();
            break;
        default:
            // When the deleted record was the lowest holder of its GUID, the search has to move on
            // to the next one.
            m_db->deleteRecord(randomId());
            break;
        }
        expectSame();
    }
    bracket.close();
    // After the reload the answers can no longer rest on what was kept up to date step by step.
    m_db->reloadDB();
    expectSame();
}

// ---------------------------------------------------------------- display texts

// The program's formatters on a store that makes display texts when first asked for, beside one that makes
// them all at every refresh.
TEST_F(StoreAnswersTest, DisplayTextsAsWhenMadeAtOnce)
{
    // The second store works on its own copy of the file, since both are written to. The copy is
    // taken before the first change, so both start out the same.
    QTemporaryDir otherDir;
    ASSERT_TRUE(QFile::copy(dataPath(), otherDir.path() + QStringLiteral("/Data.vdb")));
    TMiniDB eager;
    ASSERT_TRUE(eager.open(otherDir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    registerDefaultFormatters(*m_db);
    registerDefaultFormatters(eager);
    // Each formatter is bound to the store it is registered with. Texts use names of other
    // records, and these have to come from the same store.
    for (int c : {3, 4, 6, 7})
        eager.registerDisplayTextFunc(c, bindFormatter(eager, c == 3   ? doorWithPlace
                                                              : c == 4 ? keyWithSystem
                                                                       : recordWithSystem));
    eager.registerDisplayTextFunc(5, bindFormatter(eager, personWithDepartment));
    // As after a reload: every text left to be made when asked for.
    m_db->refreshAllCachedTexts();
    eager.refreshAllCachedTexts();
    auto expectSame = [&](const char* step) {
        // Starts at 0 and ends one past lastId, so that ids without a record have to get equal
        // answers as well.
        for (int64_t id = 0; id <= m_db->lastId() + 1; ++id)
            EXPECT_EQ(m_db->getCachedDisplayText(id, false), eager.getCachedDisplayText(id, false))
                << step << ", record " << id;
    };
    // Both stores get the same steps; each step is judged with all texts left to be made afresh, some of them
    // asked for before it.
    auto both = [&](const std::function<void(TMiniDB&)>& step) {
        m_db->refreshAllCachedTexts();
        eager.refreshAllCachedTexts();
        // Only the store under test is asked. The step then meets some texts already made and
        // others still pending, and must renew the first kind where they depend on what it
        // changes.
        for (int k = 0; k < 20; ++k)
            m_db->getCachedDisplayText(randomId(), false);
        TWriteAccess a(*m_db, ProgramOwnWrite), b(eager, ProgramOwnWrite);
        // A step runs twice, once per store, so it has to work on the store it is given and draw
        // nothing from m_random; otherwise the two would drift apart.
        step(*m_db);
        step(eager);
    };
    expectSame("opened");
    // Doors show the name of the building they link to, so renaming record 1 has to reach the
    // texts of other records too.
    both([](TMiniDB& db) { db.setValue(1, "n", "Haupthaus"); });
    expectSame("building renamed");
    both([](TMiniDB& db) { db.setValue(2, "n2", "9"); });
    both([&](TMiniDB& db) { db.setValue(10, "flr", "OG"); });
    expectSame("unsaved floor");
    both([](TMiniDB& db) { db.deleteRecord(3); });
    expectSame("building deleted");
    both([](TMiniDB& db) { db.newNamedRecord(2, "Neubau", {}); });
    both([](TMiniDB& db) {
        TQStringList fields;
        fields.add(stored("n", QStringLiteral("Ersetzt")));
        db.replaceRecordFields(fields, 2, ProgramOwnWrite);
    });
    expectSame("building replaced");
    // Both stores read this global name, and changing it tells neither of them. That is why the
    // step itself refreshes all texts.
    LockingSystemNames[2] = QStringLiteral("West");
    both([](TMiniDB& db) { db.refreshAllCachedTexts(); });
    expectSame("system renamed");
    // Texts built on a record's list name have to follow the new formatter too, not just the name
    // itself.
    both([](TMiniDB& db) { db.setNameFormatter(3, [](QByteArray& t, int64_t, const TQStringList&) { t = "T"; }); });
    expectSame("name formatter");
    both([&](TMiniDB& db) { db.setDisplayTextFunc(4, bindFormatter(db, keyWithArea)); });
    expectSame("formatter replaced");
    // After another workstation saved.
    for (TMiniDB* db : {m_db.get(), &eager}) {
        const std::unique_ptr<TMiniDB> other = std::make_unique<TMiniDB>();
        // A third store is opened on the same folder and saves when its bracket ends, at the close
        // of each pass. The stores under test see the change only through the reloads below.
        ASSERT_TRUE(other->open(QFileInfo(db->path()).path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        TWriteAccess access(*other, ProgramOwnWrite);
        TUpdateBracket bracket(*other);
        other->setValue(1, "n", "Anderswo");
        other->setValue(12, "ks", "1002");
    }
    m_db->reloadDB();
    eager.reloadDB();
    expectSame("reloaded");
}

// A pass over many pending texts has them made in bulk on several threads: they must be the texts one-by-one
// requests make, on a store of several classes (texts reading a building's name or a building's own system,
// classes without a formatter), with gaps, and after another store saved deletions, deactivations and renames.
TEST_F(StoreAnswersTest, DisplayTextsMadeInBulkAsOneByOne)
{
    struct Usual
    {
        // The setting is static and shared by all stores. Putting it back in a destructor works
        // even when an ASSERT leaves the test early.
        ~Usual() { TMiniDB::setTextReadAhead(0, 0, 0); }
    } usual;
    const std::unique_ptr<TMiniDB> single = openStore();
    // Persons through a formatter that notes how many texts it made and the highest id.
    std::mutex mutex;
    int64_t furthest = 0;
    int personTexts = 0;
    // A formatter gets an empty text to write into, also where one buffer serves text after text.
    int filledOnArrival = 0;
    // Wraps both ways of formatting, from the field list and from the record line, but counts only
    // the second. Both stores use it, so the counters have to be reset before they can speak for
    // m_db alone.
    const auto noted = [&](TMiniDB& db) {
        const TMiniDB::DisplayFormatter plain = bindFormatter(db, personByDepartment);
        return TMiniDB::DisplayFormatter([plain](QByteArray& text, int64_t id, const TQStringList& fields,
                                                 char style) { plain(text, id, fields, style); },
                                         [&, plain](QByteArray& text, int64_t id, const QByteArray& line, char style) {
                                             {
                                                 // Several threads may arrive here at once, so the
                                                 // counters are guarded. The formatting itself stays
                                                 // outside the lock, or the threads would make their
                                                 // texts one after another.
                                                 const std::lock_guard<std::mutex> lock(mutex);
                                                 furthest = std::max(furthest, id);
                                                 ++personTexts;
                                                 filledOnArrival += text.isEmpty() ? 0 : 1;
                                             }
                                             plain.fromLine(text, id, line, style);
                                         });
    };
    for (TMiniDB* db : {m_db.get(), single.get()}) {
        registerDefaultFormatters(*db);
        db->registerDisplayTextFunc(5, noted(*db), [](const QByteArray&) { return int64_t{0}; });
        // Buildings without a formatter: their texts are their names.
        db->registerDisplayTextFunc(2, {});
    }
    // namesFirst: the list names of every record are asked for before the texts, as a list sorted by name would.
    auto expectSame = [&](const char* step, bool namesFirst) {
        // Some names and texts asked for before the pass, as a page would.
        for (int k = 0; k < 10; ++k) {
            const int64_t id = randomId();
            EXPECT_EQ(m_db->getCachedName(id), single->getCachedName(id));
        }
        // While single answers, the first limit is set out of reach, so its texts are made one by
        // one and can serve as the yardstick. Small values for m_db follow below.
        TMiniDB::setTextReadAhead(std::numeric_limits<int32_t>::max(), 0, 0);
        QList<QByteArray> texts, names;
        for (int64_t id = 0; id <= single->lastId() + 1; ++id)
            texts.append(single->getCachedDisplayText(id, id % 2 == 0));
        for (int64_t id = 0; id <= single->lastId() + 1; ++id)
            names.append(single->getCachedName(id));
        TMiniDB::setTextReadAhead(20, 16, 8);
        const auto expectNames = [&] {
            for (int64_t id = 0; id <= m_db->lastId() + 1; ++id)
                ASSERT_EQ(m_db->getCachedName(id), names.value(id)) << step << ", name of record " << id;
        };
        if (namesFirst)
            expectNames();
        // The pass over single and the earlier requests have raised this through the same
        // formatter, so it starts again from 0.
        furthest = 0;
        bool ahead = false;
        for (int64_t id = 0; id <= m_db->lastId() + 1; ++id) {
            QByteArray text = m_db->getCachedDisplayText(id, id % 2 == 0);
            ASSERT_EQ(text, texts.value(id)) << step << ", record " << id;
            // Texts made one by one never take the highest id beyond the one asked for. A person's
            // text made for record 45 while 40 is requested (45 > 41) shows that the store worked
            // ahead.
            ahead = ahead || furthest > id + 1;
            // Each text ends in a zero, a change to a copy stays in the copy, and the copy grows by what is
            // added, not by memory the text shares with others.
            ASSERT_EQ(text.constData()[text.size()], '\0') << step << ", record " << id;
            // Appending gives the copy memory of its own. A text of 20 bytes becomes 21 and may
            // then hold at most 74; a copy that kept the size of a large shared buffer would
            // exceed that.
            text.append('!');
            ASSERT_LE(text.capacity(), 2 * text.size() + 32) << step << ", record " << id;
            ASSERT_EQ(m_db->getCachedDisplayText(id, id % 2 == 0), texts.value(id)) << step << ", record " << id;
        }
        EXPECT_TRUE(ahead) << step << ": no text made ahead of the requests";
        if (!namesFirst)
            expectNames();
    };
    expectSame("opened", true);
    {
        const std::unique_ptr<TMiniDB> other = openStore();
        TWriteAccess access(*other, ProgramOwnWrite);
        TUpdateBracket bracket(*other);
        other->setValue(1, "n", "Anderswo");
        other->deleteRecord(2);
        // The steps overlap on purpose of coverage: record 24 is deactivated and then deleted, and
        // record 17 is deactivated and then moved to another system.
        for (int64_t id = 10; id <= other->lastId(); id += 7)
            other->deactivateRecord(id);
        for (int64_t id = 11; id <= other->lastId(); id += 13)
            other->deleteRecord(id);
        for (int64_t id = 12; id <= other->lastId(); id += 5)
            other->setValue(id, "ks", "1003");
        other->newNamedRecord(3, "Neue Tür", {});
    }
    ASSERT_EQ(m_db->reloadDB(), 1);
    ASSERT_EQ(single->reloadDB(), 1);
    // A few requests after a reload make no more than they ask for.
    personTexts = 0;
    // Only m_db is asked here, so the count is its own. Exactly five texts for five persons means
    // that the small read-ahead values still in force did not start a bulk pass.
    for (int64_t id = 1, asked = 0; asked < 5 && id <= m_db->lastId(); ++id)
        if (m_db->classOfId(id) == 5) {
            m_db->getCachedDisplayText(id, false);
            ++asked;
        }
    EXPECT_EQ(personTexts, 5);
    expectSame("reloaded", false);
    EXPECT_EQ(filledOnArrival, 0);
}

// The formatters as first written: each field decoded on its own, the texts joined as wide strings.
namespace wide {
QString field(const TQStringList& f, const char* key)
{
    return QString::fromUtf8(MiniDBUnit::decodeStoredValue(f.getValue(QByteArray(key))));
}
int64_t firstLink(const TQStringList& f, int linkClass)
{
    // Only the part before the first semicolon counts: "5;;abc;5;" gives 5 and "07;16" gives 7,
    // while "0;7" gives 0, meaning no link, without a look at the second item.
    const QByteArray text = f.getValue('l' + QByteArray::number(linkClass));
    const qsizetype semi = text.indexOf(';');
    bool ok = false;
    const int64_t id = (semi < 0 ? text : text.left(semi)).toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}
QString systemName(TMiniDB& db, const QByteArray& ks)
{
    bool ok = false;
    // Anything that is not a positive number gives an empty name, so the texts below leave the
    // system out.
    const int32_t n = ks.trimmed().toInt(&ok);
    return ok && n > 0 ? lockingSystemNameForDisplay(db, n) : QString();
}
QString name(TMiniDB& db, int64_t id)
{
    // Names come from the store itself, not from a computation of their own. The test therefore
    // checks all names against the fields before it compares any text.
    return QString::fromUtf8(db.getCachedName(id));
}
QString joined(const QString& a, const QString& sep, const QString& b)
{
    // The separator appears only between two parts that are both there: a door without a floor
    // shows just its building, with no leading " / ".
    return a.isEmpty() ? b : b.isEmpty() ? a : a + sep + b;
}
QString withNumber(const TQStringList& f)
{
    return appendBracketed(field(f, "n"), field(f, "n2"));
}
QString personWith(const QString& name, const QString& detail, char style)
{
    if (detail.isEmpty())
        return name;
    // Only the tab is treated specially; with '[' or '-' as style the detail of a person still
    // stands in round brackets.
    return style == '\t' ? name + u'\t' + detail : name + QStringLiteral(" (") + detail + u')';
}
QString personLeading(const QString& name, const QString& lead, const QString& trail)
{
    // Without a name the whole text is empty, even when department or number are filled. Otherwise
    // department "A1" and number "12" give "A1: Name (12)".
    if (name.isEmpty())
        return {};
    QString out = lead.isEmpty() ? name : lead + QStringLiteral(": ") + name;
    return trail.isEmpty() ? out : out + QStringLiteral(" (") + trail + u')';
}
QByteArray text(TMiniDB& db, DisplayFormatterFn fn, int64_t id, const TQStringList& f, char style)
{
    const QString ks = systemName(db, MiniDBUnit::decodeStoredValue(f.getValue(QByteArrayLiteral("ks"))));
    auto cylinder = [&](bool join) {
        const int64_t c = firstLink(f, 6);
        if (!c)
            return QString();
        const QString system = systemName(db, db.peekValue(c, QByteArrayLiteral("ks")));
        // The two forms differ when the cylinder has no system: joined gives "Z1", while the plain
        // form keeps its separator and gives "Z1 : ".
        return join ? joined(name(db, c), QStringLiteral(" : "), system) : name(db, c) + QStringLiteral(" : ") + system;
    };
    QString out;
    // The formatter is recognised by its function pointer. One without a branch here would yield
    // an empty text, so a new entry in AllFormatters needs its branch as well.
    if (fn == recordWithSystem)
        out = appendDetail(name(db, id), ks, style);
    else if (fn == doorWithPlace)
        out = appendDetail(
            name(db, id),
            joined(field(f, "flr"), QStringLiteral(" / "), firstLink(f, 2) ? name(db, firstLink(f, 2)) : QString()),
            style);
    else if (fn == recordWithLockingCode)
        out = appendDetail(name(db, id), field(f, "k603"), style);
    else if (fn == doorTextWithCylinder)
        out = appendDetail(name(db, id), cylinder(false), style);
    else if (fn == keyWithCylinder)
        out = appendDetail(name(db, id), cylinder(true), style);
    else if (fn == keyWithSystem)
        out = appendDetail(withNumber(f), ks, style);
    else if (fn == keyWithLockingCode)
        out = appendDetail(withNumber(f), field(f, "k603"), style);
    else if (fn == keyWithArea)
        out = appendDetail(withNumber(f), field(f, "area"), style);
    else if (fn == personWithDepartment)
        out = personWith(field(f, "n"), joined(field(f, "Abt"), QStringLiteral("/"), field(f, "Nr")), style);
    else if (fn == personWithCompany)
        out = personWith(field(f, "n"), field(f, "Firm"), style);
    else if (fn == personByDepartment)
        out = personLeading(field(f, "n"), field(f, "Abt"), field(f, "Nr"));
    else if (fn == personByNumber)
        out = personLeading(field(f, "n"), field(f, "Nr"), field(f, "Abt"));
    return out.toUtf8();
}
} // namespace wide

// Values as stored that take every way of decoding: plain, quoted with doubled quotes, references with and
// without the mark, 8-bit bytes of the system code page, a surrogate pair, "&" that starts no reference,
// blanks around numbers, keys in capitals.
QByteArray oddValue(QRandomGenerator& random, int k)
{
    // The first value is written as two literals because a hex escape takes in every hex digit
    // that follows, and "A" is one. For the same reason "b" is spelled \x62 after \xe4.
    static const QList<QByteArray> plain = {"\x1e"
                                            "A&#252;&#xE9;",
                                            "&#8364;5",
                                            "\x1e",
                                            "x&y",
                                            "&#55357;&#56832;",
                                            "\xe4\x62",
                                            "M\xfcller",
                                            "&#0;z",
                                            " 12 ",
                                            "1002",
                                            "\x1e&#252;\xe4",
                                            "Tom & Jerry",
                                            "&#65535;",
                                            ""};
    switch (random.bounded(4)) {
    case 0:
        // These bytes are scrambled directly, without encodeStoredValue, so that the file also
        // holds spellings chosen here and not by the encoder.
        return StringCodecUnit::scrambleText(plain[k % plain.size()]);
    case 1:
        // Quotes, a comma and a semicolon inside the value force the field to be quoted in its
        // line, with the inner quotes doubled.
        return MiniDBUnit::encodeStoredValue(QStringLiteral("Wert \"%1\" Ä,ß;%2").arg(k).arg(random.bounded(9)));
    default:
        return MiniDBUnit::encodeStoredValue(QStringLiteral("W%1").arg(random.bounded(40)));
    }
}

QByteArray fileWithOddValues(int n, QRandomGenerator& random)
{
    QByteArray out = "\x01\r\nLastID=" + QByteArray::number(n) + "\r\nFileTitle=\r\nAppName=Morvek\r\nAppOptions=\r\n";
    const int classes[] = {2, 3, 4, 5, 6, 7, 14, 9};
    for (int id = 1; id <= n; ++id) {
        const int c = id <= 3 ? 2 : classes[random.bounded(8)];
        QList<QByteArray> f{"i=" + QByteArray::number(id), "c=" + QByteArray::number(c)};
        // Each field is present in about two records of three whatever the class, so formatters
        // also meet missing fields and fields unusual for a class.
        for (const char* key : {"n", "n2", "ks", "flr", "k603", "area", "Abt", "Nr", "Firm"})
            if (random.bounded(3) != 0) {
                // About one key in six is written in capitals. Reading from the line and reading
                // from the field list have to treat such keys alike.
                const QByteArray k = random.bounded(6) == 0 ? QByteArray(key).toUpper() : QByteArray(key);
                f << k + '=' +
                         (qstrcmp(key, "ks") == 0 && random.bounded(2) ? QByteArray::number(random.bounded(4))
                                                                       : oddValue(random, id));
            }
        if (random.bounded(2))
            f << "l2=" + QByteArray::number(1 + random.bounded(3)) + (random.bounded(4) == 0 ? ";2" : "");
        // The first number may be 0, which counts as no link, or the record's own id. The target
        // can be of any class, not just a cylinder.
        if (random.bounded(2))
            f << "l6=" + QByteArray::number(random.bounded(id + 1)) + ";" + QByteArray::number(random.bounded(n));
        out += BasicsUnit::toCommaTextBytes(f) + "\r\n";
    }
    return out;
}

const DisplayFormatterFn AllFormatters[] = {
    recordWithSystem,   doorWithPlace, recordWithLockingCode, doorTextWithCylinder, keyWithCylinder,    keyWithSystem,
    keyWithLockingCode, keyWithArea,   personWithDepartment,  personWithCompany,    personByDepartment, personByNumber};

// Every record's name and display text as the store makes them from its line, against the wide computation
// over the record's field list: by every formatter in every style, while unpacked too, and again after other
// workstations saved changes and the store reloaded.
TEST_F(StoreAnswersTest, DisplayTextsFromTheLineAsFromTheFields)
{
    // Replaces the file that SetUp generated. The store is released first, and the inner block
    // closes the file before the store is opened again.
    m_db.reset();
    {
        QFile out(dataPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(fileWithOddValues(300, m_random));
    }
    m_db = openStore();
    registerDefaultFormatters(*m_db);
    auto expectSame = [&](const char* step) {
        TQStringList fields;
        for (int64_t id = 1; id <= m_db->lastId(); ++id) {
            QByteArray line;
            if (!m_db->getRecordLine(id, line))
                continue;
            fields.setCommaText(line);
            // For classes 2, 4, 6 and 14 the expected name includes the number in "n2"; for the
            // others it is the decoded "n" alone.
            const int c = m_db->classOfId(id);
            const QByteArray name = c == 2 || c == 4 || c == 6 || c == 14
                                        ? wide::withNumber(fields).toUtf8()
                                        : MiniDBUnit::decodeStoredValue(fields.getValue('n'));
            ASSERT_EQ(m_db->getCachedName(id), name) << step << ", record " << id;
        }
        const int classes[] = {2, 3, 4, 5, 6, 7, 9, 14};
        for (DisplayFormatterFn fn : AllFormatters) {
            // Each formatter is given to all classes in turn, including those it is not meant for,
            // so every record's fields pass through every formatter.
            for (int c : classes)
                m_db->setDisplayTextFunc(c, bindFormatter(*m_db, fn), [](const QByteArray&) { return int64_t{0}; });
            for (int64_t id = 1; id <= m_db->lastId(); ++id) {
                QByteArray line;
                if (!m_db->getRecordLine(id, line))
                    continue;
                fields.setCommaText(line);
                // Style 9 is the tab character, so the cached text is expected with a tab before
                // its detail. The loop below asks for the other styles.
                ASSERT_EQ(m_db->getCachedDisplayText(id, false), wide::text(*m_db, fn, id, fields, 9))
                    << step << ", record " << id;
                for (char style : {'\0', '(', '[', '-', '\xb7'}) {
                    ASSERT_EQ(m_db->getDisplayText(id, false, style), wide::text(*m_db, fn, id, fields, style))
                        << step << ", record " << id << " style " << int(style);
                }
            }
            // The unpacked record is read through its field list.
            for (const int64_t unpacked : {int64_t{5}, int64_t{m_db->lastId()}}) {
                // The expected text is computed from a fresh copy of the unpacked fields, which
                // replaces the list left over from the loop above.
                m_db->loadIntoCache(unpacked);
                m_db->copyRecordInto(unpacked, fields);
                EXPECT_EQ(m_db->getDisplayText(unpacked, false, '('), wide::text(*m_db, fn, unpacked, fields, '('))
                    << step << ", unpacked record " << unpacked;
            }
            // Without this the two records would still be unpacked in the next round, and the next
            // formatter would not be tried on their lines.
            m_db->clearCache();
        }
        for (int c : classes)
            m_db->setDisplayTextFunc(c, {});
        registerDefaultFormatters(*m_db);
    };
    expectSame("opened");
    // Another process adds a key; another store renames a building, moves a cylinder to a building's own
    // system and gives a person a quoted department.
    StoreWorker worker;
    EXPECT_EQ(worker.start(folder(), {QStringLiteral("save"), QString::fromUtf8("Schlüssel \"Ost\"")}).left(5),
              QByteArray("done "));
    {
        const std::unique_ptr<TMiniDB> other = openStore();
        TWriteAccess access(*other, ProgramOwnWrite);
        TUpdateBracket bracket(*other);
        other->setValue(1, "n", "Gebäude Nord");
        // Starts behind the three buildings. Keys and cylinders both move to system 1002, so key
        // and door texts that show a cylinder's system change although their own records may not.
        for (int64_t id = 4; id <= other->lastId(); ++id) {
            if (other->classOfId(id) == 6 || other->classOfId(id) == 4)
                other->setValue(id, "ks", "1002");
            if (other->classOfId(id) == 5)
                other->setValue(id, "Abt", "Abt. \"Süd\", 2");
        }
    }
    ASSERT_EQ(m_db->reloadDB(), 1);
    expectSame("reloaded");
}

// The quick decoding of stored values against the general one.
TEST_F(StoreAnswersTest, StoredValuesDecodeAsTheGeneralPath)
{
    // Stored bytes with quotes at either end, side by side and alone, beside values as the store writes them.
    QList<QByteArray> values = {"\"", "\"\"\"", "ab\"", "\"ab", "a\"\"b\"c", QByteArray(300, '"') + "x"};
    for (int k = 0; k < 400; ++k)
        values.append(oddValue(m_random, k));
    for (const QByteArray& value : values) {
        for (bool quoted : {false, true}) {
            // In the quoted form every quote is doubled, so a""b becomes a""""b. Decoding that
            // with quoted set has to give the same as the general path gives for the value before
            // doubling.
            const QByteArray item = quoted ? QByteArray(value).replace('"', "\"\"") : value;
            MiniDBUnit::TDecodedValue out;
            MiniDBUnit::decodeStoredValueInto(item.constData(), item.size(), quoted, out);
            // Compared by the length reported, not up to a terminator, so zero bytes within a
            // value count too.
            EXPECT_EQ(QByteArray(out.constData(), out.size()), MiniDBUnit::decodeStoredValue(value))
                << value.toHex().constData();
        }
    }
}

// ---------------------------------------------------------------- holder lists

TEST_F(StoreAnswersTest, HolderListsSortAsNeighboursExchanged)
{
    for (int round = 0; round < 20; ++round) {
        TOwnersInfoList list;
        QStringList parts;
        // The last date takes only nine values, months 1 to 3 with days 10 to 12, so among sixty
        // entries many are equal and the order of ties is tested as well.
        for (int k = 0; k < 60; ++k)
            parts << QStringLiteral("A%1=1|2024-0%2-01|2025-0%3-1%4")
                         .arg(k + 1)
                         .arg(1 + m_random.bounded(3))
                         .arg(1 + m_random.bounded(3))
                         .arg(m_random.bounded(3));
        TOwnersInfoList parsed;
        parsed.parseText(parts.join(QLatin1Char(';')), 9, 0, true);
        // Empty places keep their place; entries are never moved across them.
        std::vector<TOwnerInfo*> places;
        for (int32_t i = 0; i < parsed.count(); ++i)
            places.push_back(parsed.at(i));
        // The second position counts the gap already inserted: gaps at 20 and 41 split the sixty
        // entries into three runs of twenty.
        places.insert(places.begin() + 20, nullptr);
        places.insert(places.begin() + 41, nullptr);
        for (TOwnerInfo* e : places) {
            if (e)
                list.addEntry(e);
            else
                list.add(nullptr);
        }
        std::vector<TOwnerInfo*> expected = places;
        // Neighbours change places only when the left one is strictly later, so equal deadlines
        // keep their order. A pair with an empty place is skipped, which sorts each run between
        // the gaps by itself.
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (size_t i = 0; i + 1 < expected.size(); ++i)
                if (expected[i] && expected[i + 1] && expected[i]->deadline > expected[i + 1]->deadline) {
                    std::swap(expected[i], expected[i + 1]);
                    exchanged = true;
                }
        }
        list.sortByDeadline();
        // Pointers are compared, not dates, so two entries with the same deadline in the wrong
        // order would be noticed.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(list.at(static_cast<int32_t>(i)), expected[i]) << i;
    }
}

} // namespace
