// A change or an edit started on a store that keeps no change is refused with the store's own text before anything
// is taken or changed; a store that takes changes lets both begin.

#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100Win/EditStart.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <gtest/gtest.h>

namespace {

using StoreStateChangesTest = morvek::test::StoreFixture;

TEST_F(StoreStateChangesTest, AChangeBeginsOnlyWhereTheStoreKeepsIt)
{
    const int64_t id = record(4, {{"n", QStringLiteral("K 1")}});
    const struct
    {
        int state;
        bool begins;
    } cases[] = {{TMiniDB::StateNormal, true},
                 {TMiniDB::StateDemo, true},
                 {TMiniDB::StateTimeTravel, false},
                 {TMiniDB::StateNoSave, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        m_db->setState(c.state);
        QString reason;
        m_db->getAccessStateText(reason);
        const auto refusedOnce = [&] {
            ASSERT_EQ(m_ui->dialogs.shown().size(), c.begins ? 0 : 1) << m_ui->dialogs.lastText().toStdString();
            if (!c.begins) {
                EXPECT_EQ(m_ui->dialogs.lastText(), reason);
            }
        };

        m_ui->dialogs.clear();
        {
            TWriteAccess access(*m_db, ProgramOwnWrite);
            EXPECT_EQ(UnitMorvek100Win::reloadedUnderWriteAccess(*m_db, access), c.begins);
        }
        refusedOnce();

        m_ui->dialogs.clear();
        UnitMorvek100Win::TShownRecord shown;
        shown.shown(*m_db, id);
        EXPECT_EQ(shown.beginEdit(*m_db, id, [] {}, [] {}), c.begins);
        refusedOnce();
        // A refused edit holds no lock on the record.
        const TItemsLock* locks = m_db->itemLocks();
        ASSERT_NE(locks, nullptr);
        EXPECT_EQ(locks->ownItems() == QByteArray::number(static_cast<qlonglong>(id)), c.begins) << locks->ownItems().toStdString();
        if (c.begins)
            m_db->unlockRecord(id);
    }
}

// The refusal of a past state says that a past state is shown, in German and English; a store that must not be
// saved keeps its own reason.
TEST_F(StoreStateChangesTest, APastStateIsNamedAsSuchInItsRefusal)
{
    const struct
    {
        uint8_t language;
        const char* pastState;
        const char* noSave;
    } cases[] = {
        {langGerman, "Angezeigt wird ein früherer Datenbankstand (Zeitreise). Änderungen sind darin nicht möglich.",
         "Die Datenbank ist schreibgeschützt. Änderungen werden nicht gespeichert."},
        {langEnglish, "A past state of the database is shown (time travel). Changes cannot be made to it.",
         "The database is read-only. Changes are not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const morvek::test::ScopedLanguage language(c.language, c.language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        QString text;
        m_db->setState(TMiniDB::StateTimeTravel);
        m_db->getAccessStateText(text);
        EXPECT_EQ(text, QString::fromUtf8(c.pastState));
        m_db->setState(TMiniDB::StateNoSave);
        m_db->getAccessStateText(text);
        EXPECT_EQ(text, QString::fromUtf8(c.noSave));
    }
}

} // namespace
