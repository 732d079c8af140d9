/*
 * Tests a cache of representatives, objects that work out door and building for a record of a
 * store through a replaceable callback. The test's callback counts its calls, which shows when a
 * kept result is used and when it is worked out again. Representatives outlive their store but
 * lose their tie to it.
 */
#include "store/DsRepresentativesUnit.h"

#include "store/MiniDBUnit.h"
#include "tests/store/StoreTestSupport.h"

using namespace morvek::test;

class DsRepresentativesTest : public StoreFixture
{
protected:
    void TearDown() override
    {
        // The callback is static and refers to local variables of the test body, so it has to go
        // before another test could call it.
        TAllDsRepresentatives::setFindRelatedInBuilding({});
        StoreFixture::TearDown();
    }
};

TEST_F(DsRepresentativesTest, ComputesOncePerChangeAndContext)
{
    int calls = 0;
    int64_t lastBuilding = -1;
    TAllDsRepresentatives::setFindRelatedInBuilding(
        [&](TMiniDB*, int64_t record, int64_t building, int64_t& door, int64_t& buildingOut) {
            ++calls;
            lastBuilding = building;
            door = record + 100;
            buildingOut = building == 0 ? 1 : building;
        });
    const int64_t b2 = m_db->newRecord(2);
    const int64_t ctx = m_db->newRecord(3);
    m_db->link(ctx, b2, 3, 2);
    const int64_t key = m_db->newRecord(4);
    m_db->flushCache();
    TAllDsRepresentatives cache;
    TDsRepresentative* r = cache.getFor(m_db.get(), key);
    EXPECT_EQ(cache.getFor(m_db.get(), key), r);
    EXPECT_EQ(r->recordClass(), 4);
    EXPECT_EQ(r->getDoor(0), key + 100);
    EXPECT_EQ(r->getDoor(0), key + 100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r->getBuilding(ctx), b2);
    EXPECT_EQ(lastBuilding, b2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(r->getBuilding(0), b2); // context 0 keeps the earlier result
    EXPECT_EQ(calls, 2);
    // A flushed change to the store makes the kept result stale, even though the new record has
    // nothing to do with this key.
    m_db->newRecord(4);
    m_db->flushCache();
    r->getDoor(0);
    EXPECT_EQ(calls, 3);
    // Once the store is forgotten there is nothing to compute from; the last door is still given
    // without a further call.
    cache.forgetStore(m_db.get(), nullptr);
    EXPECT_EQ(r->getDoor(5), key + 100);
    EXPECT_EQ(calls, 3);
}

TEST_F(DsRepresentativesTest, RecordStoreIsNotADataAccessDatabase)
{
    EXPECT_FALSE(m_db->isDatabase(QStringLiteral("x")));
    EXPECT_EQ(m_db->getHighestNumber(), 0);
    TDsRepresentative* r = DsRepresentatives().getFor(m_db.get(), 1);
    m_db.reset();
    EXPECT_EQ(r->store(), nullptr);
    DsRepresentatives().clear();
}
