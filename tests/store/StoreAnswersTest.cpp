// The store's faster paths against the plain one-at-a-time answers, on a generated store: link lists,
// GUID searches, display texts made when first asked for, and the holder-list sort.

#include "foundation/StringCodecUnit.h"
#include "store/HolderUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/store/StoreTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <functional>
#include <map>
#include <set>

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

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
    const int classes[] = {2, 3, 3, 3, 4, 4, 5, 6, 7};
    for (int id = 1; id <= n; ++id) {
        const int c = id <= 3 ? 2 : classes[random.bounded(9)];
        QList<QByteArray> f{"i=" + QByteArray::number(id), "c=" + QByteArray::number(c)};
        f << stored("n", QStringLiteral("Nämé %1").arg(random.bounded(50)));
        if (random.bounded(3) == 0)
            f << stored("n2", QString::number(random.bounded(9)));
        const int building = 1 + random.bounded(3);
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
        if (c == 3 && random.bounded(5) != 0)
            f << "l2=" + QByteArray::number(building) + (random.bounded(4) == 0 ? ";2" : "");
        if (c == 3)
            f << stored("flr", QStringLiteral("EG %1").arg(random.bounded(3)));
        if (c == 5)
            f << stored("Abt", QStringLiteral("A%1").arg(random.bounded(4))) << stored("Nr", QString::number(id));
        if (random.bounded(4) == 0)
            f << stored("GUID", QStringLiteral("{G-%1}").arg(random.bounded(n / 4)));
        if (id % 17 == 0)
            f << "l4=5;;abc;5;"
              << "l6=07;" + QByteArray::number(id - 1);
        out += BasicsUnit::toCommaTextBytes(f) + "\r\n";
    }
    return out;
}

class StoreAnswersTest : public StoreFixture
{
protected:
    static constexpr int Records = 400;

    void SetUp() override
    {
        StoreFixture::SetUp();
        m_db.reset();
        QFile out(dataPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(generatedFile(Records, m_random));
        out.close();
        m_db = openStore();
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
    int64_t randomId() { return 1 + m_random.bounded(static_cast<int>(m_db->lastId())); }

    QRandomGenerator m_random{20261212};
};

// ---------------------------------------------------------------- links

// The link fields and attributes as the one-at-a-time list routines leave them.
class LinkModel
{
public:
    explicit LinkModel(TMiniDB& db) : m_db(db) {}
    QByteArray& text(int64_t id, int linkClass)
    {
        const auto key = std::make_pair(id, linkClass);
        if (!m_texts.count(key))
            m_texts[key] = m_db.peekLinkText(id, linkClass);
        return m_texts[key];
    }
    void add(int64_t id, int64_t other, int linkClass)
    {
        if (id == 0 || other == 0 || id == other || m_db.lineOfId(id) < 0)
            return;
        StringCodecUnit::semicolonListAdd(text(id, linkClass), QByteArray::number(other));
    }
    void remove(int64_t id, int64_t other, int linkClass)
    {
        if (id == 0 || other == 0 || m_db.lineOfId(id) < 0)
            return;
        QByteArray& t = text(id, linkClass);
        if (StringCodecUnit::semicolonListHas(QByteArray::number(other), t))
            StringCodecUnit::semicolonListRemove(t, QByteArray::number(other));
    }
    void link(int64_t a, int64_t b, int ca, int cb)
    {
        add(a, b, cb);
        add(b, a, ca);
    }
    void unlink(int64_t a, int64_t b, int ca, int cb)
    {
        remove(a, b, cb);
        remove(b, a, ca);
        m_attributesGone.insert({a, b});
        m_attributesGone.insert({b, a});
    }
    void setLinks(int64_t id, int ownClass, int linkClass, const TItemList& ids, bool oneWay)
    {
        TItemList current;
        for (const QByteArray& item : text(id, linkClass).split(';')) {
            bool ok = false;
            const qlonglong v = item.toLongLong(&ok);
            if (ok && v > 0)
                current.add(v);
        }
        for (int64_t x : current.ids())
            if (!ids.contains(x))
                unlink(id, x, ownClass, linkClass);
        for (int64_t r : ids.ids()) {
            add(id, r, linkClass);
            if (!oneWay)
                add(r, id, ownClass);
        }
    }
    void expectSame()
    {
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

TEST_F(StoreAnswersTest, LinkListsChangeAsOneAtATime)
{
    LinkModel model(*m_db);
    TWriteAccess access(*m_db);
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
        if (k % 7 == 0 && other != hub)
            m_db->setLinkAttribute(hub, other, "x", "1");
    }
    for (int k = 0; k < 300; ++k) {
        const int64_t a = randomId(), b = m_random.bounded(10) == 0 ? a : randomId();
        const int ca = 1 + m_random.bounded(7), cb = 1 + m_random.bounded(7);
        switch (m_random.bounded(4)) {
        case 0:
            m_db->unlink(a, b, ca, cb);
            model.unlink(a, b, ca, cb);
            break;
        case 1: {
            TItemList ids;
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
        for (int g = 0; g < Records / 4 + 3; ++g) {
            const QByteArray guid = "{G-" + QByteArray::number(g) + "}";
            for (int c : {0, 3, 4, 5})
                EXPECT_EQ(m_db->findByGuid(guid, c), guidByScan(*m_db, guid, c)) << guid.constData() << " " << c;
        }
    };
    expectSame();
    TWriteAccess access(*m_db);
    TUpdateBracket bracket(*m_db);
    for (int k = 0; k < 60; ++k) {
        const QByteArray guid = "{G-" + QByteArray::number(m_random.bounded(Records / 4 + 3)) + "}";
        switch (m_random.bounded(4)) {
        case 0: {
            TQStringList fields;
            fields.add(stored("n", QStringLiteral("Import %1").arg(k)));
            m_db->importRecordByGuid(3 + m_random.bounded(3), guid, fields);
            break;
        }
        case 1:
            // Still only in the unpacked record.
            m_db->setValue(randomId(), "GUID", guid);
            break;
        case 2:
            m_db->deleteValue(randomId(), "GUID");
            m_db->flushCache();
            break;
        default:
            m_db->deleteRecord(randomId());
            break;
        }
        expectSame();
    }
    bracket.close();
    m_db->reloadDB();
    expectSame();
}

// ---------------------------------------------------------------- display texts

// The program's formatters on a store that makes display texts when first asked for, beside one that makes
// them all at every refresh.
TEST_F(StoreAnswersTest, DisplayTextsAsWhenMadeAtOnce)
{
    QTemporaryDir otherDir;
    ASSERT_TRUE(QFile::copy(dataPath(), otherDir.path() + QStringLiteral("/Data.vdb")));
    TMiniDB eager;
    ASSERT_TRUE(eager.open(otherDir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    registerDefaultFormatters(*m_db);
    registerDefaultFormatters(eager);
    for (int c : {3, 4, 6, 7})
        eager.registerDisplayTextFunc(c, bindFormatter(eager, c == 3   ? doorWithPlace
                                                              : c == 4 ? keyWithSystem
                                                                       : recordWithSystem));
    eager.registerDisplayTextFunc(5, bindFormatter(eager, personWithDepartment));
    // As after a reload: every text left to be made when asked for.
    m_db->refreshAllCachedTexts();
    eager.refreshAllCachedTexts();
    auto expectSame = [&](const char* step) {
        for (int64_t id = 0; id <= m_db->lastId() + 1; ++id)
            EXPECT_EQ(m_db->getCachedDisplayText(id, false), eager.getCachedDisplayText(id, false))
                << step << ", record " << id;
    };
    // Both stores get the same steps; each step is judged with all texts left to be made afresh, some of them
    // asked for before it.
    auto both = [&](const std::function<void(TMiniDB&)>& step) {
        m_db->refreshAllCachedTexts();
        eager.refreshAllCachedTexts();
        for (int k = 0; k < 20; ++k)
            m_db->getCachedDisplayText(randomId(), false);
        TWriteAccess a(*m_db), b(eager);
        step(*m_db);
        step(eager);
    };
    expectSame("opened");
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
        db.replaceRecordFields(fields, 2);
    });
    expectSame("building replaced");
    LockingSystemNames[2] = QStringLiteral("West");
    both([](TMiniDB& db) { db.refreshAllCachedTexts(); });
    expectSame("system renamed");
    both([](TMiniDB& db) { db.setNameFormatter(3, [](QByteArray& t, int64_t, const TQStringList&) { t = "T"; }); });
    expectSame("name formatter");
    both([&](TMiniDB& db) { db.setDisplayTextFunc(4, bindFormatter(db, keyWithArea)); });
    expectSame("formatter replaced");
    // After another workstation saved.
    for (TMiniDB* db : {m_db.get(), &eager}) {
        const std::unique_ptr<TMiniDB> other = std::make_unique<TMiniDB>();
        ASSERT_TRUE(other->open(QFileInfo(db->path()).path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        TWriteAccess access(*other);
        TUpdateBracket bracket(*other);
        other->setValue(1, "n", "Anderswo");
        other->setValue(12, "ks", "1002");
    }
    m_db->reloadDB();
    eager.reloadDB();
    expectSame("reloaded");
}

// ---------------------------------------------------------------- holder lists

TEST_F(StoreAnswersTest, HolderListsSortAsNeighboursExchanged)
{
    for (int round = 0; round < 20; ++round) {
        TOwnersInfoList list;
        QStringList parts;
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
        places.insert(places.begin() + 20, nullptr);
        places.insert(places.begin() + 41, nullptr);
        for (TOwnerInfo* e : places) {
            if (e)
                list.addEntry(e);
            else
                list.add(nullptr);
        }
        std::vector<TOwnerInfo*> expected = places;
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (size_t i = 0; i + 1 < expected.size(); ++i)
                if (expected[i] && expected[i + 1] && expected[i]->deadline > expected[i + 1]->deadline) {
                    std::swap(expected[i], expected[i + 1]);
                    exchanged = true;
                }
        }
        list.sortByDeadline();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(list.at(static_cast<int32_t>(i)), expected[i]) << i;
    }
}

} // namespace
