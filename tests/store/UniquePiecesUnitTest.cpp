/*
 * Checks how pieces with a marking are created for a key, listed and placed in cabinets. Each test
 * starts from a store holding one key, one person and two cabinets, adds links, packed text fields
 * or link attributes, and then calls the static functions of UniquePiecesUnit. Results are read
 * back through the store, or through a TUniquePiecesList loaded afterwards, which merges several
 * sources into lines. In the position calls the cabinet id is both input and output, so tests set
 * it before a call where the choice matters.
 */
#include "store/UniquePiecesUnit.h"

#include "store/MiniDBUnit.h"
#include "tests/store/StoreTestSupport.h"

using namespace morvek::test;

namespace {

class UniquePiecesTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the records below are added to the store it prepares.
        MainStoreFixture::SetUp();
        key = add(4, "K1");
        person = add(5, "P");
        s1 = add(8, "S1");
        s2 = add(8, "S2");
    }
    void set(int64_t id, const QByteArray& k, const QString& value)
    {
        // Locals are destroyed in reverse order, so the update bracket closes while write access
        // is still held.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(id, k, value);
    }
    void attribute(int64_t a, int64_t b, const QByteArray& name, const QByteArray& value)
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setLinkAttribute(a, b, name, value);
    }
    int64_t key = 0, person = 0, s1 = 0, s2 = 0;
};

TEST_F(UniquePiecesTest, PieceMadeOnceForAMarkingWhateverItsCaseAndBlanks)
{
    // Outer blanks are trimmed before storing, but the case is kept: "  A-17 " becomes "A-17".
    const int64_t piece = UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("  A-17 "), ProgramOwnWrite);
    ASSERT_NE(piece, 0);
    EXPECT_EQ(db().classOfId(piece), 66);
    EXPECT_EQ(db().getValueW(piece, "emb"), QStringLiteral("A-17"));
    // The owner is stored as class and id: "4" is the class the key was added with.
    EXPECT_EQ(db().getValueW(piece, "prc"), QStringLiteral("4"));
    EXPECT_EQ(db().getValueW(piece, "prt"), QString::number(key));
    EXPECT_TRUE(db().isLinkedTo(key, 66, piece) && db().isLinkedTo(piece, 4, key));
    // Creation leaves no pending change behind, although the test opens no write access or bracket
    // itself.
    EXPECT_FALSE(db().modified());
    EXPECT_EQ(UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("a-17"), ProgramOwnWrite), piece);
    EXPECT_EQ(UniquePiecesUnit::piecesOfKey(key)->count(), 1);
    EXPECT_EQ(UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral(" \t"), ProgramOwnWrite), 0);
    EXPECT_EQ(UniquePiecesUnit::findOrCreatePiece(0, QStringLiteral("A-17"), ProgramOwnWrite), 0);
    // A marking is unique only within its key, so K2 does not see the piece of K1.
    EXPECT_EQ(UniquePiecesUnit::findPiece(add(4, "K2"), QStringLiteral("A-17")), 0);
}

TEST_F(UniquePiecesTest, ListJoinsEntriesPiecesAndEngravingIds)
{
    const int64_t piece = UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("A-17"), ProgramOwnWrite);
    UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("10"), ProgramOwnWrite);
    set(key, "embs", QStringLiteral("a-17\x0b\t9\x0b\t"));
    set(key, "own", QStringLiteral("E%1=1|2024-01-01||||A-17;E%1=1|2024-01-02;E%1=1|2024-01-03||||A-17").arg(person));

    TUniquePiecesList list;
    // The three holdings come first, in stored order, then piece "10", which no holding names,
    // then engraving id "9". The id "a-17" adds no line because it matches A-17 regardless of
    // case.
    ASSERT_TRUE(list.load(key));
    QStringList markings;
    for (int i = 0; i < list.count(); ++i)
        markings << list.at(i)->marking;
    // Two holdings of one marking make two lines; a holding without marking has its own line.
    EXPECT_EQ(markings, QStringList({QStringLiteral("A-17"), QString(), QStringLiteral("A-17"), QStringLiteral("10"),
                                     QStringLiteral("9")}));
    // Two lines carry this marking; the first one is returned, hence the date 2024-01-01 below.
    TUniquePieces_LineInfo* a17 = list.findByMarking(QStringLiteral("a-17"));
    ASSERT_NE(a17, nullptr);
    EXPECT_EQ(a17->pieceId, piece);
    ASSERT_NE(a17->entry, nullptr);
    EXPECT_EQ(a17->entry->date, QStringLiteral("2024-01-01"));
    EXPECT_EQ(list.findByPiece(piece), a17);
    EXPECT_EQ(list.at(4)->pieceId, 0) << "engraving ids make no piece while loading";

    // The empty marking sorts first, and digits compare as numbers: plain text order would put
    // "10" before "9".
    list.sortByMarking();
    markings.clear();
    for (int i = 0; i < list.count(); ++i)
        markings << list.at(i)->marking;
    EXPECT_EQ(markings, QStringList({QString(), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("A-17"),
                                     QStringLiteral("A-17")}));

    // A detached line keeps its entry when the list's holder list goes.
    a17->detachEntry();
    list.clear();
    EXPECT_EQ(a17->entry->copyId, QStringLiteral("A-17"));
    EXPECT_EQ(list.addMarking(QStringLiteral("NEW-1"), true)->pieceId, 0) << "cleared list has no key";
}

TEST_F(UniquePiecesTest, KeyPositionsInCabinets)
{
    int64_t cabinet = 0;
    // Filled beforehand to prove that a failed lookup also empties the position.
    QString position = QStringLiteral("x");
    EXPECT_FALSE(UniquePiecesUnit::getKeyCabinetPosition(key, cabinet, position)) << "no cabinet";
    EXPECT_TRUE(position.isEmpty());

    link(key, s1);
    set(key, "cabpos", QStringLiteral("H5"));
    attribute(key, s1, "po", "L1");
    EXPECT_TRUE(UniquePiecesUnit::getKeyCabinetPosition(key, cabinet, position));
    EXPECT_EQ(cabinet, s1);
    EXPECT_EQ(position, QStringLiteral("H5")) << "the only cabinet uses the key's own position";

    link(key, s2);
    attribute(key, s2, "po", "L2");
    // With two cabinets the incoming id selects one, and its link attribute gives L2 instead of
    // the key's own H5.
    cabinet = s2;
    EXPECT_TRUE(UniquePiecesUnit::getKeyCabinetPosition(key, cabinet, position));
    EXPECT_EQ(position, QStringLiteral("L2"));
    cabinet = 0;
    EXPECT_FALSE(UniquePiecesUnit::getKeyCabinetPosition(key, cabinet, position)) << "two cabinets: none chosen";
}

// What the data file did not take is answered as not done.
TEST_F(UniquePiecesTest, APieceOrPlaceTheFileDidNotTakeIsNotDone)
{
    // Made before failures are switched on, so the cabinet call below fails on saving and not on a
    // missing piece.
    const int64_t piece = UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("A-1"), ProgramOwnWrite);
    ASSERT_NE(piece, 0);
    {
        ScopedFailingRenames failing(true);
        EXPECT_EQ(UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("A-2"), ProgramOwnWrite), 0);
        // Drops what the failed creation may have left in memory, so the next call starts from the
        // file's state.
        db().reloadDB();
        EXPECT_FALSE(UniquePiecesUnit::setPieceCabinet(piece, s1, QStringLiteral("P1"), ProgramOwnWrite));
    }
    // Reloaded again so that the checks read what the file holds, not leftovers in memory.
    db().reloadDB();
    EXPECT_EQ(UniquePiecesUnit::findPiece(key, QStringLiteral("A-2")), 0);
    EXPECT_EQ(db().countLinks(piece, 8), 0);
}

TEST_F(UniquePiecesTest, PieceCabinetReplacesTheOldOneAndFallsBackToTheKey)
{
    link(key, s1);
    link(key, s2);
    attribute(key, s2, "po", "L2");
    const int64_t piece = UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("A-1"), ProgramOwnWrite);
    ASSERT_TRUE(UniquePiecesUnit::setPieceCabinet(piece, s1, QStringLiteral("P1"), ProgramOwnWrite));
    // Moving to s2 with an empty position removes the link to s1 and does not carry P1 over.
    ASSERT_TRUE(UniquePiecesUnit::setPieceCabinet(piece, s2, {}, ProgramOwnWrite));
    EXPECT_EQ(db().countLinks(piece, 8), 1);
    int64_t cabinet = 0;
    QString position;
    ASSERT_TRUE(UniquePiecesUnit::getPieceCabinet(piece, cabinet, position));
    EXPECT_EQ(cabinet, s2);
    EXPECT_TRUE(position.isEmpty());
    UniquePiecesUnit::getPiecePosition(piece, cabinet, position);
    EXPECT_EQ(position, QStringLiteral("L2")) << "the key's place in the piece's cabinet";
    EXPECT_FALSE(UniquePiecesUnit::getPieceCabinet(0, cabinet, position));
    EXPECT_FALSE(UniquePiecesUnit::setPieceCabinet(0, s1, {}, ProgramOwnWrite));

    TUniquePiecesList list;
    list.load(key);
    TUniquePieces_LineInfo* line = list.findByPiece(piece);
    ASSERT_NE(line, nullptr);
    // The flag decides whether the key's place may stand in: false gives s2 with an empty
    // position, true gives L2.
    cabinet = 0;
    EXPECT_TRUE(line->getCabinetPosition(false, cabinet, position));
    EXPECT_TRUE(position.isEmpty());
    EXPECT_TRUE(line->getCabinetPosition(true, cabinet, position));
    EXPECT_EQ(position, QStringLiteral("L2"));
    // The line was loaded before this change yet reports P9, so positions are read at call time;
    // the piece's own position also wins over L2.
    UniquePiecesUnit::setPieceCabinet(piece, s2, QStringLiteral("P9"), ProgramOwnWrite);
    EXPECT_TRUE(line->getCabinetPosition(true, cabinet, position));
    EXPECT_EQ(position, QStringLiteral("P9"));
    TUniquePieces_LineInfo* bare = list.addMarking(QStringLiteral("Z"), false);
    // A line without a piece has no cabinet of its own. The key lies in two, so s2 is preset to
    // pick the one whose position is L2.
    cabinet = s2;
    EXPECT_FALSE(bare->getCabinetPosition(false, cabinet, position));
    EXPECT_TRUE(bare->getCabinetPosition(true, cabinet, position));
    EXPECT_EQ(position, QStringLiteral("L2"));
}

} // namespace
