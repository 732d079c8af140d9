/*
 * Checks the texts of result codes, the TErrorList that collects errors, and the status log with
 * its numbered entries and its limit on how many are kept. ScopedUi supplies the dialogs and the
 * clock, so a message shown can be read back and the time is fixed. The global log may hold
 * entries from earlier tests, so its count is only compared with the count before.
 */
#include "foundation/ErrorUnit.h"

#include "foundation/BasicsUnit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using morvek::test::ScopedUi;

TEST(ErrorUnit, ResultTextsFollowTheFixedTable)
{
    const std::pair<int, const char*> cases[] = {
        {0, "No error"},
        {9, "Ok"},
        {10, "Error"},
        {11, "Error"},
        {32, "Invalid date"},
        {37, "File not found"},
        {47, "File time unchanged"},
        {54, "Registry write error"},
        {61, "Wrong checksum"},
        {73, "Invalid style"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(ErrorUnit::getResultText(code), QString::fromLatin1(text)) << code;
    // Codes on either side of the table give an empty text; 73 is the last one with a text of its
    // own.
    EXPECT_TRUE(ErrorUnit::getResultText(74).isEmpty());
    EXPECT_TRUE(ErrorUnit::getResultText(-1).isEmpty());
}

TEST(ErrorUnit, ResultTextDetailAddsCarriageReturnOnlyWithDetail)
{
    EXPECT_EQ(ErrorUnit::getResultTextDetail(rFileNotFound, {}), "File not found");
    EXPECT_EQ(ErrorUnit::getResultTextDetail(rFileNotFound, QString::fromUtf8("/data/Müller.vdb")),
              QString::fromUtf8("File not found\r/data/Müller.vdb"));
}

TEST(ErrorUnit, ErrorListLinesAndLookup)
{
    TErrorList list;
    TError* e1 = list.addError(rFileWriteErr, {});
    ASSERT_NE(e1, nullptr);
    // Without a text of its own the error shows the text of its code, while its text field stays
    // empty. A given text takes the place of the code's text.
    EXPECT_EQ(list.lines().last(), "File write error");
    EXPECT_EQ(e1->getText(), "File write error");
    EXPECT_TRUE(e1->text.isEmpty());
    TError* e2 = list.addError(rFileWriteErr, "disk full");
    EXPECT_EQ(list.lines().last(), "disk full");
    EXPECT_EQ(e2->getText(), "disk full");
    TError* e3 = list.addError(rDataError, {});
    // The greatest 32-bit number asks for the newest error. Other numbers are indexes, so with
    // three errors 3 is already too high.
    EXPECT_EQ(list.getError(2147483647), e3);
    EXPECT_EQ(list.getError(0), e1);
    EXPECT_EQ(list.getError(-1), nullptr);
    EXPECT_EQ(list.getError(3), nullptr);
    TErrorList empty;
    EXPECT_EQ(empty.getError(2147483647), nullptr);
}

TEST(ErrorUnit, MissingErrorListShowsTheMessage)
{
    ScopedUi ui;
    // Without a list the error goes to a dialog instead, and no TError is made.
    EXPECT_EQ(TErrorList::addError(nullptr, rCannotOpenFile, "x.vdb"), nullptr);
    ASSERT_EQ(ui.dialogs.shown().size(), 1);
    EXPECT_EQ(ui.dialogs.lastText(), "Cannot open file\rx.vdb");
}

TEST(StatusLog, EntriesNumberedLevelsKeptAndLinesFormatted)
{
    ScopedUi ui;
    // Set before the entries are added, as each one keeps the time at which it was made.
    ui.clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    TStatusMsgList log;
    log.addEntry(4, rFileWriteErr, "SLUnit.saveToFile_asAnsi()", "text", QString::fromUtf8("/d/ä.txt"));
    log.addStatus(0, rOk, "DB.saveDB()");
    ASSERT_EQ(log.count(), 2);
    EXPECT_EQ(log.entry(1)->number, log.entry(0)->number + 1);
    // The later entry of level 0 does not lower it.
    EXPECT_EQ(log.highestLevel(), 4u);
    EXPECT_EQ(log.entry(0)->detail, QByteArray("/d/\xc3\xa4.txt"));

    QStringList lines;
    QList<TStatusEntry*> objects;
    EXPECT_EQ(TStatusMsgList::toStrings(&log, &lines, &objects), 2);
    EXPECT_EQ(lines[0],
              QString::fromUtf8("2024-03-05 14.07,09  SLUnit.saveToFile_asAnsi(): File write error text /d/ä.txt"));
    // Empty text and detail still leave both blanks.
    EXPECT_EQ(lines[1], "2024-03-05 14.07,09  DB.saveDB(): Ok  ");
    EXPECT_EQ(objects[1], log.entry(1));

    EXPECT_EQ(TStatusMsgList::toStrings(nullptr, &lines), 0);
    EXPECT_EQ(TStatusMsgList::toStrings(&log, nullptr), 0);
    TStatusMsgList::addEntry(nullptr, 4, rErr, "x", {}, {}); // a missing log does nothing
}

// A long run must not grow the log without end: the newest entries stay, and so do the highest level and the
// first failure its readers look for.
TEST(StatusLog, KeepsTheNewestEntriesTheHighestLevelAndTheFirstFailure)
{
    ScopedUi ui;
    TStatusMsgList log;
    EXPECT_EQ(log.maxEntries(), TStatusMsgList::DefaultMaxEntries);
    log.setMaxEntries(100);
    for (int i = 0; i < 1000; ++i) {
        // Entry 5 fails with level 4 and entry 7 with level 2, so the highest level and the first
        // failure both belong to an entry dropped long before the end.
        const bool failure = i == 5 || i == 7;
        log.addEntry(failure ? 4 - (i - 5) : 0, failure ? rFileWriteErr : rOk, "DB.saveDB()", QString::number(i), {});
    }
    EXPECT_GE(log.count(), 100);
    // The log may run over its limit by an eighth, here 100 / 8 = 12, so up to 112 entries.
    EXPECT_LE(log.count(), 100 + 100 / 8);
    EXPECT_EQ(log.entry(log.count() - 1)->text, "999");
    EXPECT_EQ(log.droppedCount(), 1000 - log.count());
    EXPECT_EQ(log.highestLevel(), 4u);
    // Still found although entry 5 itself is no longer among the entries.
    ASSERT_NE(log.firstFailure(), nullptr);
    EXPECT_EQ(log.firstFailure()->text, "5");
    EXPECT_EQ(log.firstFailure()->code, rFileWriteErr);
    // A lower limit cuts at once and exactly, which leaves entries 990 to 999.
    log.setMaxEntries(10);
    EXPECT_EQ(log.count(), 10);
    EXPECT_EQ(log.entry(0)->text, "990");
}

TEST(StatusLog, GlobalLogExistsForTheRun)
{
    const int before = StatusLog()->count();
    StatusLog()->addStatus(2, rFileNotFound, "FileCtrl2.test()");
    EXPECT_EQ(StatusLog()->count(), before + 1);
}
