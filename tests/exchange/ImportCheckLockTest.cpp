/*
 * Stops an import check at its question and has a second program book into the same store at that
 * moment, which shows whether the check holds a lock the booking needs. The dialogs object plays
 * the user: its callback starts the other program and keeps the reply, and the queued answer then
 * decides how the run ends.
 */
#include "exchange/ImportRules.h"

#include "store/HolderUnit.h"
#include "tests/exchange/ImportFixture.h"
#include "tests/support/StandingQuestions.h"
#include "tests/support/StoreWorker.h"

#include <gtest/gtest.h>

using namespace morvek::test;

namespace {

class ImportCheckLockTest : public ImportFixture
{
protected:
    void TearDown() override
    {
        // The test's own dialogs object dies with the test body, also after a failed assertion, so
        // the fixture's is put back before the base fixture takes down the rest.
        platform::setDialogs(&m_ui->dialogs);
        ImportFixture::TearDown();
    }
};

} // namespace

// While a check's question about a row waits for the user, another workstation books a handover within the
// program's own ten tries for the write lock, and the record-lock file holds no lock on all records: the check
// holds neither. Its answer still decides whether the check goes on.
TEST_F(ImportCheckLockTest, AnotherWorkstationBooksWhileACheckAsks)
{
    const struct
    {
        const char* what;
        std::vector<int> fields;
        QStringList row;
        int answer;
    } cases[] = {
        {"handover of the quantity abc",
         {191, 195, 184, 181},
         {"K9", "Meier", "abc", "01.03.2021"},
         platform::drCancel},
        {"handover of an unknown kind", {191, 195, 181, 185}, {"K9", "Meier", "01.03.2021", "xyz"}, platform::drOk},
    };
    const int64_t key = add(4, "K9");
    const int64_t person = add(5, "Meier");
    {
        // The block ends this program's own write access before the first run, so that it cannot
        // stand in the way of the other booking.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(key, "cnt", "10");
        db().setValue(key, "total", "10");
    }
    StandingQuestions dialogs;
    platform::setDialogs(&dialogs);
    int booked = 0;
    for (const auto& c : cases) {
        QByteArray answer;
        QByteArray recordLocks;
        dialogs.clear();
        dialogs.questions = 0;
        dialogs.queueAnswer(c.answer);
        dialogs.whileAsked = [&](const platform::MessageRequest&) {
            recordLocks = readFile(folder() + QStringLiteral("/Data.wpi"));
            StoreWorker other;
            answer = other.start(folder(), {"book-now", QString::number(key), QString::number(person), "1", "eva@pc2"});
        };
        auto t = table({c.row});
        std::vector<ImportUnit::TAssignedColumn> a;
        for (int id : c.fields)
            a.push_back(ImportUnit::assignedColumnOfId(id));
        t.refreshAssignment(a);
        ImportUnit::TImportOptions o;
        o.kind = 15;
        o.checkOnly = true;
        o.dateFormat = QStringLiteral("DD.MM.YYYY");
        ImportUnit::TImportReport report;
        const bool passed = ImportUnit::runTable(t, a, o, &report);
        // Without a question the callback never runs: recordLocks would stay empty and the test
        // for "=all" below would pass on nothing.
        ASSERT_EQ(dialogs.questions, 1) << c.what;
        EXPECT_EQ(answer, "done 1") << c.what << ": the other workstation's booking was refused";
        EXPECT_FALSE(recordLocks.contains("=all")) << c.what;
        EXPECT_EQ(passed, c.answer == platform::drOk) << c.what;
        booked += answer == "done 1" ? 1 : 0;
    }
    // Another process made the bookings, so the store is read anew before counting: two rounds
    // answered "done 1" give 2.
    ASSERT_GE(db().reloadDB(), 0);
    EXPECT_EQ(HolderUnit::countOutsideStorage(key), booked);
}
