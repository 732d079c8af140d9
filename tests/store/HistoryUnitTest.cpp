#include "store/HistoryUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/GuidUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "platform/ExclusiveFile.h"
#include "store/HistoryInternal.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/HistoryFiles.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace morvek::test;

namespace {

// The time as it stands in an entry, with a no-break space between date and time. The literal is
// split because a hex escape takes in as many hex digits as follow, and "14" would become part of
// it.
const QByteArray Now("2024-03-05\xC2\xA0"
                     "14:07:09");
const QByteArray LineGuid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
const QByteArray PdfGuid("{11111111-2222-3333-4444-555555555555}");

// Lets HistoryUnit write below the test's folder under the prefix "Log", protected by the access
// protection of the fixture's store. The user text starts empty, so a line has no "u" item unless
// a test sets one.
class HistoryTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        HistoryUnit::historyLogs().setProtection(m_db->accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(folder());
        HistoryUnit::setHistoryUserText({});
    }
    void TearDown() override
    {
        // These settings are global and would outlast the test. The protection belongs to m_db and
        // has to be taken out before the base class tears the store down, which is why the base
        // call comes last.
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::historyLogs().setWritable(true);
        HistoryUnit::historyLogs().setProtection(nullptr);
        HistoryUnit::setCopyFaultForTest({});
        UnitMorvek100::freeMainDB();
        StoreFixture::TearDown();
    }
    QString logPath(int year, const QString& prefix = QStringLiteral("Log")) const
    {
        return folder() + QLatin1Char('/') + prefix + QString::number(year) + QStringLiteral(".vlg");
    }
    // The lines as they stand in the file, deciphered, in UTF-8.
    QList<QByteArray> storedLines(const QString& path) const
    {
        QList<QByteArray> lines;
        for (QByteArray l : readFile(path).split('\n')) {
            // Lines end in CR LF, so splitting at the line feed leaves a CR to take off, and the
            // piece after the last break is empty and dropped. Index 0 of the result is the file's
            // first line; the first entry is at 1.
            l.chop(l.endsWith('\r') ? 1 : 0);
            if (!l.isEmpty())
                lines.append(LogFilesUnit::decodeLineText(l).toUtf8());
        }
        return lines;
    }
    // A line written by another workstation, straight into the file.
    void appendElsewhere(int year, const QByteArray& utf8Line)
    {
        TLogFilesList other;
        other.setProtection(m_db->accessProtection());
        other.configure(folder(), QStringLiteral("Log"), QStringLiteral(".vlg"), false);
        ASSERT_TRUE(other.appendLine(QByteArray::number(year), AnsiString{utf8Line, CP_UTF8}, true));
    }
    static QList<QByteArray> items(const QByteArray& utf8Line) { return BasicsUnit::parseCommaTextBytes(utf8Line); }
    static QByteArray names(const QByteArray& utf8Line)
    {
        QList<QByteArray> n;
        for (const QByteArray& item : items(utf8Line))
            n.append(item.left(item.indexOf('=')));
        return n.join(',');
    }
    static QByteArray value(const QByteArray& utf8Line, const QByteArray& name)
    {
        return HistoryUnit::itemValue(items(utf8Line), name);
    }
};

TEST_F(HistoryTest, WritersPutTheirItemsInOrderIntoTheYearsFile)
{
    // mid(4) cuts off the leading "c=1;", because a user item holds id and name without a class.
    const QByteArray user = HistoryUnit::makeObjectText(1, 3, "Anna Admin").mid(4);
    const QByteArray person = HistoryUnit::makeObjectText(5, 17, "Berta Beispiel");
    const QByteArray key = HistoryUnit::makeObjectText(4, 40, "K-12");
    struct Case
    {
        std::function<void()> write;
        const char* items;
        // A login names the user as its object, so it is written with an empty user text and has
        // no "u" item. For the other cases the item must be there and equal the text set before.
        bool withUser;
    };
    const std::vector<Case> cases{
        {[] { HistoryUnit::logLogin(1, 3, "Anna Admin"); }, "a,d,o,utc", false},
        {[] { HistoryUnit::logNew(4, 40, "K-12", "3/5"); }, "a,d,o,u,stock,utc", true},
        {[] { HistoryUnit::logNew(4, 41, "K-13", ""); }, "a,d,o,u,utc", true},
        {[] { HistoryUnit::logDelete(5, 17, "Berta Beispiel"); }, "a,d,o,u,utc", true},
        {[] { HistoryUnit::logTotal(4, 40, "K-12", 7, ""); }, "a,d,o,u,cnt,stock,utc", true},
        {[] { HistoryUnit::logInventory(4, 40, "K-12", "5/7", ""); }, "a,d,utc,o,u,stock", true},
        {[] { HistoryUnit::logRename(5, 17, "Berta B.", "Berta Beispiel"); }, "a,d,o,oldName,u,utc", true},
        {[&] {
             THistoryTransfer t;
             t.kind = 2;
             t.date = Now;
             t.object = key;
             t.target = person;
             t.user2 = HistoryUnit::makeObjectText(1, 4, "Zweiter");
             t.count = 1;
             t.stock = "4/7";
             t.lineGuid = LineGuid;
             HistoryUnit::logTransfer(t);
         },
         "a,d,d2,o,dest,u2,u,cnt,stock,utc,lig", true},
    };
    for (const Case& c : cases) {
        HistoryUnit::setHistoryUserText(c.withUser ? user : QByteArray());
        c.write();
    }

    const QList<QByteArray> lines = storedLines(logPath(2024));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(cases.size() + 1)) << "the new file's first line and one per write";
    for (size_t i = 0; i < cases.size(); ++i) {
        const QByteArray& line = lines.at(static_cast<qsizetype>(i + 1));
        EXPECT_EQ(names(line), QByteArray(cases[i].items)) << line.constData();
        EXPECT_EQ(value(line, "d"), Now) << i;
        // Can be compared for equality because the test's clock does not move on between writing
        // and checking.
        EXPECT_EQ(value(line, "utc"), LogFilesUnit::utcStamp()) << i;
        if (cases[i].withUser) {
            EXPECT_EQ(value(line, "u"), user) << i;
        }
    }
    EXPECT_EQ(value(lines.at(1), "a"), QByteArray("Login"));
    EXPECT_EQ(value(lines.at(2), "o"), key);
    EXPECT_EQ(value(lines.at(2), "stock"), QByteArray("3/5"));
    EXPECT_EQ(value(lines.at(4), "a"), QByteArray("Del"));
    EXPECT_EQ(value(lines.at(5), "cnt"), QByteArray("7"));
    EXPECT_TRUE(lines.at(5).contains(",stock=,")) << "an empty stock of a total is still written";
    EXPECT_EQ(value(lines.at(7), "oldName"), QByteArray("Berta Beispiel")) << "the old name stays plain";
    EXPECT_EQ(HistoryUnit::parseObjectText(value(lines.at(7), "o")).name, QByteArray("Berta B."));
    const QByteArray& trans = lines.at(8);
    EXPECT_EQ(value(trans, "a"), QByteArray("Trans2"));
    EXPECT_EQ(value(trans, "d2"), Now);
    EXPECT_EQ(value(trans, "dest"), person);
    EXPECT_EQ(value(trans, "lig"), LineGuid);
}

// Leaves count, target, second user and line GUID unset, and their items are missing from the
// line. Stock is unset too but keeps its place as an empty item, so a reader may not take a
// present "stock" for a known one.
TEST_F(HistoryTest, TransferWithoutCountAndOptionalItemsLeavesThemOut)
{
    THistoryTransfer t;
    t.kind = 3;
    t.date = "2024-01-02\xC2\xA0"
             "08:00:00";
    t.object = HistoryUnit::makeObjectText(4, 40, "K-12");
    t.source = HistoryUnit::makeObjectText(7, 50, "Bund");
    t.marking = "07";
    t.protocolId = "P1";
    t.documentNumber = "N-5";
    t.previousLineGuid = LineGuid;
    t.remark = "zur\xC3\xBC"
               "ck";
    HistoryUnit::logTransfer(t);
    const QByteArray line = storedLines(logPath(2024)).last();
    EXPECT_EQ(names(line), QByteArray("a,d,d2,o,src,stock,emb,utc,protid,sqnr,prelig,r"));
    EXPECT_EQ(value(line, "d"), t.date) << "the handover time as entered";
    EXPECT_EQ(value(line, "r"), t.remark);
}

TEST_F(HistoryTest, LinesGoIntoTheYearOfTheirDate)
{
    HistoryUnit::rescanYears();
    // The current year is listed although it has no file yet, and it is the earliest as long as no
    // older file is known.
    EXPECT_EQ(HistoryUnit::yearsText(), QByteArray("2024"));
    EXPECT_EQ(HistoryUnit::earliestYear(), 2024);

    THistoryTransfer t;
    t.kind = 5;
    t.date = "2022-12-31\xC2\xA0"
             "23:59:00";
    t.object = HistoryUnit::makeObjectText(4, 40, "K-12");
    HistoryUnit::logTransfer(t);
    EXPECT_EQ(value(storedLines(logPath(2022)).last(), "a"), QByteArray("Trans5"));
    EXPECT_FALSE(QFileInfo::exists(logPath(2024)));
    EXPECT_EQ(HistoryUnit::yearsText(), QByteArray("2022\r\n2024")) << "an older year than known rebuilds the list";
    EXPECT_EQ(HistoryUnit::earliestYear(), 2022);

    // A named client's files.
    EXPECT_EQ(HistoryUnit::prefixForClient(QString()), QStringLiteral("Log"));
    EXPECT_EQ(HistoryUnit::prefixForClient(QStringLiteral("Nord")), QStringLiteral("Log-Nord "));
    TMandantInfoRec nord;
    nord.name = QStringLiteral("Nord");
    // The client is global and not reset by the fixture, so the test takes it back itself a few
    // lines below. The prefix has been handed over by then and stays "Log-Nord ", whose closing
    // blank parts the client's name from the year.
    MandantUnit::currentClient() = nord;
    EXPECT_EQ(HistoryUnit::currentClientPrefix(), QStringLiteral("Log-Nord "));
    HistoryUnit::setHistoryPrefix(HistoryUnit::currentClientPrefix());
    MandantUnit::currentClient().reset();
    EXPECT_EQ(HistoryUnit::currentClientPrefix(), QStringLiteral("Log"));
    EXPECT_TRUE(HistoryUnit::yearsText().isEmpty());
    HistoryUnit::logLogin(1, 3, "Anna");
    EXPECT_EQ(value(storedLines(logPath(2024, QStringLiteral("Log-Nord "))).last(), "a"), QByteArray("Login"));
    EXPECT_FALSE(QFileInfo::exists(logPath(2024)));
}

TEST_F(HistoryTest, ObjectReferencesSurviveSemicolonsAndQuoting)
{
    const QByteArray withSemicolon = HistoryUnit::makeObjectText(5, 17, "Meier;Hans");
    // The semicolon separates the three fields, so one inside the name is turned into a comma:
    // "Meier;Hans" is read back as "Meier,Hans", and two separators remain.
    EXPECT_TRUE(withSemicolon.startsWith("c=5;i=17;n="));
    EXPECT_EQ(withSemicolon.count(';'), 2);
    TObjectTextInfo info = HistoryUnit::parseObjectText(withSemicolon);
    EXPECT_EQ(info.recordClass, 5);
    EXPECT_EQ(info.id, 17);
    EXPECT_EQ(info.name, QByteArray("Meier,Hans"));

    // A name whose shifted form holds a blank, a comma and a double quote.
    const QByteArray awkward = StringCodecUnit::unscrambleText("Ab \"c,d");
    // The test text is made backwards, so that storing it yields the awkward characters. A
    // semicolon in it would be replaced on writing and the comparison below would fail for another
    // reason.
    ASSERT_FALSE(awkward.contains(';'));
    // The id does not fit into 32 bits, so a narrower type on the way to the file or back would
    // change it.
    HistoryUnit::logNew(4, 8000000000LL, awkward, {});
    const QByteArray raw = storedLines(logPath(2024)).last();
    EXPECT_TRUE(raw.contains(",\"o=")) << "the whole item is quoted: " << raw.constData();
    info = HistoryUnit::parseObjectText(value(raw, "o"));
    EXPECT_EQ(info.name, awkward);
    EXPECT_EQ(info.id, 8000000000LL);

    info = HistoryUnit::parseObjectText({});
    EXPECT_EQ(info.id, 0);
    EXPECT_EQ(info.recordClass, 0);
    EXPECT_TRUE(info.name.isEmpty());

    // The kind is the number right after "Trans", written exactly so: a missing number or a small
    // "t" gives 0, while text after the digits is ignored.
    for (const auto& [text, kind] :
         std::vector<std::pair<QByteArray, int>>{{"Trans3", 3}, {"Trans", 0}, {"trans3", 0}, {"Trans7x", 7}, {"", 0}})
        EXPECT_EQ(HistoryUnit::transKindOfText(text), kind) << text.constData();
}

// Runs through three states in which nothing may be written: a past state being shown,
// demonstration data in the main store, and a history set to read-only. Deleting and erasing are
// refused in the first one as well. A normal login before and after shows that the refusal ends
// with the state.
TEST_F(HistoryTest, NothingIsWrittenForAPastStateOrDemonstrationData)
{
    HistoryUnit::logLogin(1, 3, "before");
    const auto loginsOnDisk = [&] {
        QByteArrayList found;
        for (const QByteArray& l : storedLines(logPath(2024)))
            if (l.startsWith("a=Login"))
                found.append(HistoryUnit::parseObjectText(value(l, "o")).name);
        return found.join(' ');
    };
    const QList<int32_t> firstLine{HistoryUnit::makeLineReference(2024, 1)};

    RunStateUnit::runState().TimeTravelMode = true;
    HistoryUnit::logLogin(1, 3, "travel");
    EXPECT_EQ(HistoryUnit::deleteLines("2024", firstLine), 0);
    EXPECT_FALSE(HistoryUnit::erasePersonName(3));
    RunStateUnit::runState().TimeTravelMode = false;

    UnitMorvek100::createMainDB().setState(TMiniDB::StateDemo);
    HistoryUnit::logLogin(1, 3, "demo");
    HistoryUnit::logPdf(LineGuid, PdfGuid, "2024-03-05", {}, 2);
    // Freeing the main store ends the demonstration state; the read-only check that follows would
    // otherwise pass for the wrong reason.
    UnitMorvek100::freeMainDB();

    HistoryUnit::historyLogs().setWritable(false);
    HistoryUnit::logLogin(1, 3, "readonly");
    HistoryUnit::historyLogs().setWritable(true);

    HistoryUnit::logLogin(1, 3, "after");
    EXPECT_EQ(loginsOnDisk(), QByteArray("before after")) << "dropped lines are not written later either";
    const TQStringList* lines = HistoryUnit::historyLogs().getLines("2024");
    // The first line, "before" and "after": the lines in memory have not taken in the dropped
    // logins either.
    EXPECT_EQ(lines->count(), 3);
}

TEST_F(HistoryTest, SearchPatternsAndLineReferences)
{
    // The closing semicolon keeps id 17 from matching 170, and the leading '=' ties the class to
    // the start of an item's value. An empty class or id leaves its part out, and with both at 0
    // the pattern is empty.
    EXPECT_EQ(HistoryUnit::makeSearchPattern(4, 17), QByteArray("=c=4;i=17;"));
    EXPECT_EQ(HistoryUnit::makeSearchPattern(0, 17), QByteArray("i=17;"));
    EXPECT_EQ(HistoryUnit::makeSearchPattern(4, 0), QByteArray("=c=4;"));
    EXPECT_EQ(HistoryUnit::makeSearchPattern(0, 0), QByteArray());
    // A reference is the year times 524288 plus the index: 2024 * 524288 + 3 = 1061158915. An
    // index of 524288 would run into the next year's range and gives 0, the invalid reference.
    EXPECT_EQ(HistoryUnit::makeLineReference(2024, 3), 1061158915);
    EXPECT_EQ(HistoryUnit::makeLineReference(2024, 524288), 0);
    EXPECT_FALSE(HistoryUnit::isValidLineReference(HistoryUnit::makeLineReference(1899, 3)));

    // These lines get the indexes 1 to 4. Two of them belong to key 17, one to key 170 with a
    // similar id and one to a person with the same id; the search for class 4 and id 17 has to
    // take 1 and 4.
    HistoryUnit::logNew(4, 17, "K-17", {});
    HistoryUnit::logNew(4, 170, "K-170", {});
    HistoryUnit::logNew(5, 17, "not a key", {});
    HistoryUnit::logDelete(4, 17, "K-17");
    appendElsewhere(2023, "a=New,o=" + HistoryUnit::makeObjectText(4, 17, "K-17"));
    // The 2023 file was written past HistoryUnit, so the list of years has to be built anew.
    HistoryUnit::rescanYears();

    QList<THistoryFoundLine> found;
    HistoryUnit::collectRecordLines(4, 17, found);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found.at(0).reference, HistoryUnit::makeLineReference(2023, 1)) << "oldest year first";
    EXPECT_EQ(found.at(1).reference, HistoryUnit::makeLineReference(2024, 1));
    EXPECT_EQ(found.at(2).reference, HistoryUnit::makeLineReference(2024, 4));
    EXPECT_TRUE(found.at(2).line.startsWith("a=Del,"));
    EXPECT_EQ(HistoryUnit::getLineByRef(found.at(2).reference), found.at(2).line);
    EXPECT_TRUE(HistoryUnit::getLineByRef(HistoryUnit::makeLineReference(2024, 5)).isEmpty()) << "beyond the file";
    EXPECT_TRUE(HistoryUnit::getLineByRef(HistoryUnit::makeLineReference(1899, 1)).isEmpty());

    found.clear();
    HistoryUnit::collectYearLines(0, 0, "2024", found);
    EXPECT_EQ(found.size(), 5) << "an empty pattern takes every line, the file's first line too";
    HistoryUnit::collectYearLines(0, 17, "2024", found);
    EXPECT_EQ(found.size(), 5 + 3) << "the list is not cleared; i=17; also finds the person";
}

TEST_F(HistoryTest, BlankingKeepsTheOtherLinesReferences)
{
    for (int i = 1; i <= 5; ++i)
        HistoryUnit::logNew(4, i, "K-" + QByteArray::number(i), {});
    const int32_t ref3 = HistoryUnit::makeLineReference(2024, 3);
    const int32_t ref4 = HistoryUnit::makeLineReference(2024, 4);
    const QByteArray line4 = HistoryUnit::getLineByRef(ref4);

    {
        StoreWorker holder;
        ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
        EXPECT_EQ(HistoryUnit::deleteLines("2024", {ref3}), 0) << "another workstation holds the write lock";
        ASSERT_EQ(holder.finish(), 0);
    }
    EXPECT_FALSE(HistoryUnit::getLineByRef(ref3).isEmpty());

    const QList<int32_t> refs{ref3, HistoryUnit::makeLineReference(2023, 4), HistoryUnit::makeLineReference(2024, 99),
                              -ref4};
    EXPECT_EQ(HistoryUnit::deleteLines("2024", refs), 1) << "other years, lines beyond the file and negatives skipped";
    EXPECT_TRUE(HistoryUnit::getLineByRef(ref3).isEmpty());
    EXPECT_EQ(HistoryUnit::getLineByRef(ref4), line4);

    QList<QByteArray> raw = readFile(logPath(2024)).split('\n');
    ASSERT_GE(raw.size(), 6);
    // The blanked entry stays as a short line in its place. Taking it out would move the later
    // lines up by one, and references already handed out, such as ref4, would point to the wrong
    // entry.
    EXPECT_EQ(raw.at(3), QByteArray("z=\r"));
    // A list of its own has nothing in memory, so it shows that the blanking has reached the file.
    TLogFilesList fresh;
    fresh.setProtection(m_db->accessProtection());
    fresh.configure(folder(), QStringLiteral("Log"), QStringLiteral(".vlg"), false);
    EXPECT_EQ(fresh.getLines("2024")->count(), 6);
    EXPECT_EQ(fresh.getLines("2024")->at(4), line4);
    EXPECT_EQ(HistoryUnit::deleteLines("2024", {}), 0);
}

TEST_F(HistoryTest, RewritesLeaveEveryOtherLineAsItWas)
{
    // A year's file as the program writes it; names and remarks hold characters of several code pages
    // (line 2 and line 5 ones outside the ANSI code page, "\u0142" and "\u03A9").
    const QByteArray original = readFile(dataFile(QStringLiteral("history-2024.vlg")));
    const QList<QByteArray> before = original.split('\n');
    ASSERT_EQ(before.size(), 8) << "the first line, six entries and the end";
    writeFile(logPath(2024), original);
    const QByteArray lukasz("\xC5\x81ukasz \xCE\xA9mega-\xC5\x82\xC3\xB3"
                            "dka");
    const auto ref = [](int index) { return HistoryUnit::makeLineReference(2024, index); };
    const QByteArray line2 = HistoryUnit::getLineByRef(ref(2));
    const QByteArray line5 = HistoryUnit::getLineByRef(ref(5));
    EXPECT_EQ(HistoryUnit::parseObjectText(value(line2, "o")).name, lukasz);
    EXPECT_EQ(value(line5, "r"), QByteArray("Przekazanie \xC5\x82\xC3\xB3\xC5\xBCka \xCE\xA9"));

    EXPECT_EQ(HistoryUnit::deleteLines("2024", {ref(3)}), 1);
    EXPECT_TRUE(HistoryUnit::erasePersonName(18));

    const QList<QByteArray> after = readFile(logPath(2024)).split('\n');
    ASSERT_EQ(after.size(), before.size());
    QByteArray mark;
    ASSERT_TRUE(LogFilesUnit::encodeLine(mark, AnsiString{"\x01", CP_ACP}, true));
    // The expected first line is made by enciphering the mark itself; the CR is added because the
    // pieces come from splitting at the line feed.
    EXPECT_EQ(after.at(0), mark + '\r') << "the first line is enciphered like any other";
    for (int i : {1, 2, 5})
        EXPECT_EQ(after.at(i), before.at(i)) << "line " << i << " is byte for byte the same";
    EXPECT_EQ(after.at(3), QByteArray("z=\r"));

    // The file and the lines in memory say the same, with every character.
    const QList<QByteArray> stored = storedLines(logPath(2024));
    EXPECT_EQ(stored.at(2), line2);
    EXPECT_EQ(stored.at(5), line5);
    EXPECT_EQ(HistoryUnit::getLineByRef(ref(2)), line2);
    EXPECT_EQ(HistoryUnit::getLineByRef(ref(5)), line5);
    EXPECT_EQ(HistoryUnit::parseObjectText(value(stored.at(4), "dest")).name, QByteArray("(deleted)"));
    // Belongs to the line whose target was just erased: its remark keeps umlauts and euro sign
    // although the line was enciphered again.
    EXPECT_EQ(value(stored.at(4), "r"), QByteArray("Schl\xC3\xBCssel f\xC3\xBCr B\xC3\xBCro \xE2\x82\xAC"));
    EXPECT_EQ(HistoryUnit::getLineByRef(ref(4)), stored.at(4));
    EXPECT_EQ(value(stored.at(6), "oldName"), QByteArray());
    QList<THistoryName> names;
    HistoryUnit::collectNames(5, "\xC5\x81UKASZ", names);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.at(0).name, lukasz) << "the character shift is undone on the same bytes it was made on";
}

TEST_F(HistoryTest, NamesAreCollectedOncePerNameAndId)
{
    const QByteArray bertaUser = HistoryUnit::makeObjectText(1, 3, "Berta").mid(4);
    HistoryUnit::setHistoryUserText(bertaUser);
    HistoryUnit::logNew(5, 17, "Meier", {});
    HistoryUnit::logNew(5, 18, "Meier", {});
    HistoryUnit::logDelete(5, 17, "Meier");
    HistoryUnit::logNew(5, 20, "adler", {});
    HistoryUnit::logNew(4, 21, "Meiers Schluessel", {});
    appendElsewhere(2021, "a=Trans2,o=" + HistoryUnit::makeObjectText(4, 21, "K") +
                              ",dest=" + HistoryUnit::makeObjectText(5, 30, "Zimmer"));

    QList<THistoryName> names;
    HistoryUnit::collectNames(5, {}, names);
    QByteArrayList got;
    for (const THistoryName& n : names)
        got.append(n.name + '#' + QByteArray::number(n.id));
    // Meier 17 occurs in two lines and is listed once, while Meier 18 is another person and stays.
    // "adler" comes first although it is in lower case, so the order does not depend on case, and
    // Zimmer is found as the target of a transfer in an older year.
    EXPECT_EQ(got.join(' '), QByteArray("adler#20 Meier#17 Meier#18 Zimmer#30"));

    // The list is cleared before it is filled, unlike the one given to collectYearLines: it held
    // four names and now has two.
    HistoryUnit::collectNames(5, "mei", names);
    EXPECT_EQ(names.size(), 2) << "the name part is looked for in upper case";
    HistoryUnit::collectNames(0, "BERTA", names);
    ASSERT_EQ(names.size(), 1) << "a user item carries no class and matches only class 0";
    EXPECT_EQ(names.at(0).id, 3);
    // Both names have id 21, but "K" and "Meiers Schluessel" differ, so both are listed; the name
    // is part of what makes an entry distinct.
    HistoryUnit::collectNames(4, {}, names);
    ASSERT_EQ(names.size(), 2) << "one name per line: the o item of the transfer wins";
    EXPECT_EQ(names.at(0).name, QByteArray("K"));

    QByteArray name;
    // Gives the id on a match and 0 otherwise; here the class differs.
    EXPECT_EQ(HistoryUnit::matchObjectText(5, {}, HistoryUnit::makeObjectText(4, 9, "X"), name), 0);
    EXPECT_EQ(HistoryUnit::matchObjectText(0, "EI", HistoryUnit::makeObjectText(4, 9, "Meier"), name), 9);
    EXPECT_EQ(name, QByteArray("Meier"));
}

TEST_F(HistoryTest, ErasingANameCoversEveryYearsFile)
{
    const QByteArray person = HistoryUnit::makeObjectText(5, 17, "Berta Beispiel");
    const QByteArray other = HistoryUnit::makeObjectText(5, 170, "Otto Other");
    // Has the same id as the person but belongs to class 1. It is written into the user items
    // without its class, and erasing person 17 may not touch it.
    const QByteArray user = HistoryUnit::makeObjectText(1, 17, "Berta Beispiel");
    // Years this run never opened, one of them far back.
    appendElsewhere(1990, "a=Trans2,o=" + HistoryUnit::makeObjectText(4, 40, "K") + ",dest=" + person);
    appendElsewhere(2019, "a=Trans3,o=" + HistoryUnit::makeObjectText(4, 40, "K") + ",src=" + person +
                              ",u2=" + user.mid(4) + ",u=" + user.mid(4));
    appendElsewhere(2019, "a=New,o=" + other);
    HistoryUnit::logRename(5, 17, "Berta B.", "Berta Beispiel");
    HistoryUnit::logNew(4, 41, "K-41", {});

    // Goes through the files year by year, also those not read so far, and replaces the name where
    // an object of class 5 with id 17 stands as object, source or target. Result true means that
    // no file within its range kept the name, which is also so when there was nothing to erase.
    ASSERT_TRUE(HistoryUnit::erasePersonName(17));

    const QByteArray deleted = "(deleted)";
    const QList<QByteArray> y2019 = storedLines(logPath(2019));
    EXPECT_EQ(HistoryUnit::parseObjectText(value(y2019.at(1), "src")).name, deleted);
    EXPECT_EQ(value(y2019.at(1), "u2"), user.mid(4)) << "user items stay";
    EXPECT_EQ(value(y2019.at(1), "u"), user.mid(4));
    EXPECT_EQ(value(y2019.at(2), "o"), other) << "another id that begins alike stays";
    const QList<QByteArray> y2024 = storedLines(logPath(2024));
    EXPECT_EQ(HistoryUnit::parseObjectText(value(y2024.at(1), "o")).name, deleted);
    EXPECT_TRUE(y2024.at(1).contains(",oldName=,")) << "the old name goes too";
    EXPECT_EQ(value(y2024.at(2), "a"), QByteArray("New"));
    EXPECT_EQ(value(storedLines(logPath(1990)).at(1), "dest"), person) << "older than 30 years: left";

    // Erasing again changes nothing and still succeeds.
    const QByteArray before = readFile(logPath(2024));
    EXPECT_TRUE(HistoryUnit::erasePersonName(17));
    EXPECT_EQ(readFile(logPath(2024)), before);
    EXPECT_TRUE(HistoryUnit::erasePersonName(0));
}

TEST_F(HistoryTest, ErasingReportsAFileThatKeptTheName)
{
    const QByteArray person = HistoryUnit::makeObjectText(5, 17, "Berta");
    appendElsewhere(2020, "a=Del,o=" + person);
    appendElsewhere(2022, "a=Del,o=" + person);
    HistoryUnit::logDelete(5, 17, "Berta");

    {
        // Another process keeps 2022 to itself: it cannot be read, so the name stays there.
        platform::ExclusiveFile holder;
        ASSERT_EQ(holder.open(logPath(2022), false), platform::ExclusiveFile::OpenResult::Ok);
        EXPECT_FALSE(HistoryUnit::erasePersonName(17));
    }
    EXPECT_TRUE(storedLines(logPath(2022)).at(1).contains(person));
    EXPECT_FALSE(storedLines(logPath(2020)).at(1).contains(person)) << "the files around it are still erased";
    EXPECT_FALSE(storedLines(logPath(2024)).at(1).contains(person));

    // Forgets the lines read so far, so that the next call has to deal with the files again, this
    // time with the write access held elsewhere.
    HistoryUnit::setHistoryFolder({});
    HistoryUnit::setHistoryFolder(folder());
    StoreWorker holder;
    ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
    EXPECT_FALSE(HistoryUnit::erasePersonName(17)) << "the write lock is refused";
    ASSERT_EQ(holder.finish(), 0);
    // A call that failed can be repeated: the years already done need nothing more, and the name
    // left in 2022 goes now.
    EXPECT_TRUE(HistoryUnit::erasePersonName(17));
    EXPECT_FALSE(storedLines(logPath(2022)).at(1).contains(person));

    // False here means that the text was not changed, so a caller can leave the line as it is.
    QByteArray text = HistoryUnit::makeObjectText(5, 17, "");
    EXPECT_FALSE(HistoryUnit::eraseNameInObjectText(17, text)) << "an empty name stays empty";
}

TEST_F(HistoryTest, CopyingCompletesOnlyATrueOlderCopy)
{
    const QString source = folder() + QStringLiteral("/src.vlg");
    const QString target = folder() + QStringLiteral("/copy/src.vlg");
    QDir().mkpath(folder() + QStringLiteral("/copy"));
    const QByteArray big(100000, 'x');
    const QByteArray contents = "first line\r\n" + big + "\r\nlast";
    writeFile(source, contents);

    QList<qint64> writes;
    // Called with the position of each write: returning false lets it go on, true makes it fail.
    // It refers to the local list, so it must not outlast the test; TearDown takes it out.
    HistoryUnit::setCopyFaultForTest([&](qint64 pos) {
        writes.append(pos);
        return false;
    });
    struct Case
    {
        const char* what;
        QByteArray before; // empty: no target
        qint64 firstWrite; // -1: nothing written
    };
    // The position of the first write tells which way was taken. A target that is a true beginning
    // of the source gets the rest from its own length on, here 50000. One that differs early or is
    // longer is written from 0, and an equal one is not written at all.
    const std::vector<Case> cases{
        {"missing target", {}, 0},
        {"up to date", contents, -1},
        {"older copy gets the tail", contents.left(50000), 50000},
        {"rewritten source", "first LINE\r\n", 0},
        {"longer target", contents + "more", 0},
    };
    for (const Case& c : cases) {
        QFile::remove(target);
        if (!c.before.isEmpty())
            writeFile(target, c.before);
        writes.clear();
        EXPECT_TRUE(HistoryUnit::copyLogFile(source, target)) << c.what;
        EXPECT_EQ(readFile(target), contents) << c.what;
        EXPECT_EQ(writes.isEmpty() ? -1 : writes.first(), c.firstWrite) << c.what;
    }

    // A failing tail copy removes the incomplete target; a failing whole copy leaves the old one.
    const qint64 before = m_ui->clock.now().toMSecsSinceEpoch();
    // Lets writes below 60000 through. The tail copy starts at 50000, so it has changed the target
    // before it fails, and a half-finished log may not stay. A copy from the start fails at the
    // same place but leaves "stale" untouched.
    HistoryUnit::setCopyFaultForTest([](qint64 pos) { return pos >= 60000; });
    writeFile(target, contents.left(50000));
    EXPECT_FALSE(HistoryUnit::copyLogFile(source, target));
    EXPECT_FALSE(QFileInfo::exists(target));
    // At least 100 milliseconds have to pass on the test's clock before the copy is given up.
    EXPECT_GE(m_ui->clock.now().toMSecsSinceEpoch() - before, 100);
    writeFile(target, "stale");
    EXPECT_FALSE(HistoryUnit::copyLogFile(source, target));
    EXPECT_EQ(readFile(target), QByteArray("stale"));
    EXPECT_FALSE(HistoryUnit::copyLogFile(folder() + QStringLiteral("/none.vlg"), target));
}

TEST_F(HistoryTest, CopyingAllFilesWritesPendingLinesFirst)
{
    appendElsewhere(2022, "a=Del,o=" + HistoryUnit::makeObjectText(5, 1, "A"));
    // While held, new lines stay in memory and no file appears. Copying has to write them out
    // first, or the copy would lack the latest entries.
    HistoryUnit::historyLogs().hold();
    HistoryUnit::logNew(4, 2, "pending", {});
    EXPECT_FALSE(QFileInfo::exists(logPath(2024)));
    const QString copies = folder() + QStringLiteral("/sandbox/deep");
    EXPECT_TRUE(HistoryUnit::copyAllLogFiles(copies));
    HistoryUnit::historyLogs().release();
    EXPECT_EQ(readFile(copies + QStringLiteral("/Log2024.vlg")), readFile(logPath(2024)));
    EXPECT_EQ(readFile(copies + QStringLiteral("/Log2022.vlg")), readFile(logPath(2022)));
    EXPECT_TRUE(HistoryUnit::yearsText().contains("2022"));

    // The current year without a file counts as a failed copy; the others are still copied.
    QFile::remove(logPath(2024));
    // Drops what is in memory, so the year just removed counts as having no file.
    HistoryUnit::setHistoryFolder({});
    HistoryUnit::setHistoryFolder(folder());
    const QString second = folder() + QStringLiteral("/second");
    EXPECT_FALSE(HistoryUnit::copyAllLogFiles(second));
    EXPECT_TRUE(QFileInfo::exists(second + QStringLiteral("/Log2022.vlg")));

    StoreWorker holder;
    ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
    EXPECT_FALSE(HistoryUnit::copyAllLogFiles(folder() + QStringLiteral("/third")));
    ASSERT_EQ(holder.finish(), 0);
}

// The history copies of a sandbox go into its folder beneath the kept data folder: with a link to another user's
// folder in place of it, standing there or swapped in and out by a second process while the copies are brought up
// to date, their older copy of a log is never completed nor replaced, and the copies made are the program's own.
TEST_F(HistoryTest, CopiesIntoALinkedFolderReachNoOtherFolder)
{
    appendElsewhere(2022, "a=Del,o=" + HistoryUnit::makeObjectText(5, 1, "A"));
    QTemporaryDir theirDir;
    const QString theirs = theirDir.path();
    // Their file begins as ours does, so that completing it by its tail would be taken for a true older copy.
    writeFile(theirs + QStringLiteral("/Log2022.vlg"), readFile(logPath(2022)).left(8));
    const std::string theirsBefore = treeContents(theirs);
    const QString copies = folder() + QStringLiteral("/copies");

    ASSERT_TRUE(QFile::link(theirs, copies));
    // The result is left unchecked, because this step is about their folder: it must look the same
    // afterwards.
    HistoryUnit::copyAllLogFiles(copies);
    EXPECT_EQ(treeContents(theirs), theirsBefore);
    ASSERT_TRUE(QFile::remove(copies));

    ASSERT_TRUE(QDir().mkpath(copies));
    FolderSwapper swapper;
    ASSERT_TRUE(swapper.begin(copies, theirs));
    for (int round = 0; round < 20; ++round) {
        // Adds a line before each round, so that there is something to bring up to date while the
        // folder is being swapped; an unchanged log would need no writing.
        appendElsewhere(2022, "a=Del,o=" + HistoryUnit::makeObjectText(5, round + 2, "B"));
        swapper.start();
        HistoryUnit::copyAllLogFiles(copies);
        ASSERT_TRUE(swapper.stop()) << round;
    }
    EXPECT_EQ(swapper.finish(), 0);
    EXPECT_EQ(treeContents(theirs), theirsBefore);
    const QByteArray copied = readFile(copies + QStringLiteral("/Log2022.vlg"));
    // The copy may be shorter than the log if the last rounds were refused, but what it holds must
    // be a beginning of the program's own file.
    EXPECT_TRUE(readFile(logPath(2022)).startsWith(copied));
}

// A document is tied to a transfer by the line GUID in the entry "lig", not by its position in the
// file. Without that GUID the entry could not be found again, and none is written.
TEST_F(HistoryTest, PdfLinksAreFoundByTheirHolderEntry)
{
    HistoryUnit::logPdf({}, PdfGuid, "2024-03-05", {}, 2);
    EXPECT_FALSE(QFileInfo::exists(logPath(2024))) << "without line GUID nothing is written";

    const QByteArray otherPdf("{22222222-2222-3333-4444-555555555555}");
    appendElsewhere(2022, "a=Pdf,tt=Trans8,utc=X,lig=" + LineGuid + ",pdfg=" + otherPdf + ",pdfdate=2022-01-01");
    HistoryUnit::logPdf(LineGuid, PdfGuid, "2024-03-05", "N-1", 3);
    EXPECT_EQ(names(storedLines(logPath(2024)).last()), QByteArray("a,tt,utc,lig,pdfg,pdfdate,sqnr"));

    TFoundPdfGuidsList found = HistoryUnit::findPdfsOfLine(QString::fromLatin1(LineGuid));
    // Two entries in the order of their years: 2022 with kind 8 from the other workstation, then
    // 2024 with kind 3.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0)->kind, 8);
    EXPECT_EQ(found.at(0)->pdfDate, QByteArray("2022-01-01"));
    // The list is searched from the front, so the overview of kind 8 comes before the document of
    // kind 3 that also fits. Neither answers kind 2; that takes the entry of kind 9 added below.
    EXPECT_EQ(HistoryUnit::findPdfByKind(found, 3), found.at(0)) << "a return overview answers a return";
    EXPECT_EQ(HistoryUnit::findPdfByKind(found, 2), nullptr);

    // A new document of this workstation is seen without a reload.
    const QByteArray third("{33333333-2222-3333-4444-555555555555}");
    HistoryUnit::logPdf(LineGuid, third, "2024-03-05", {}, 9);
    found = HistoryUnit::findPdfsOfLine(QString::fromLatin1(LineGuid));
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(HistoryUnit::findPdfByKind(found, 2)->pdfGuid, GuidUnit::textToGuid(QString::fromLatin1(third)));

    EXPECT_TRUE(HistoryUnit::findPdfsOfLine(QStringLiteral("no guid")).isEmpty());
    TPdfGuidStore store;
    // A text that is no GUID and the null GUID are both refused with a null pointer, and the store
    // stays empty.
    EXPECT_EQ(store.addPair(QString::fromLatin1(LineGuid), QStringLiteral("not a guid"), "2024-01-01", 2), nullptr);
    EXPECT_EQ(store.addPair(QString::fromLatin1(LineGuid), QStringLiteral("{00000000-0000-0000-0000-000000000000}"),
                            "2024-01-01", 2),
              nullptr);
    EXPECT_EQ(store.count(), 0);
}

} // namespace

// UnitMorvek100 offers these operations for the data folder, and the test connects nothing
// beforehand. The copy and the dropped lines show that the calls reach HistoryUnit's files on
// their own.
TEST_F(HistoryTest, DataFolderOperationsReachTheHistoryFilesByDefault)
{
    HistoryUnit::logLogin(1, 1, "Anna");
    const int year = platform::now().toUTC().date().year();
    QTemporaryDir target;
    ASSERT_TRUE(UnitMorvek100::copyHistoryFilesTo(target.path()));
    EXPECT_TRUE(QFileInfo::exists(target.filePath(QStringLiteral("Log%1.vlg").arg(year))));
    UnitMorvek100::flushAndDropHistoryFiles();
    EXPECT_EQ(HistoryUnit::historyLogs().count(), 0);
}

// The history of a record as the history page asks for it, searched over lines not deciphered yet and through
// what the first search noted, against every line read whole by a family of its own, before and after another
// workstation's bookings.
class HistoryBookingsTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        // The other workstation books by the system's clock: both write into the year it gives.
        m_ui->clock.setNow(QDateTime::currentDateTime());
        HistoryUnit::historyLogs().setProtection(db().accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(folder());
        key = add(4, "K1");
        person = add(5, "Anna");
        // The bracket is made after the write access and so ends before it: the update is closed
        // while writing is still allowed.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(key, "cnt", QStringLiteral("5"));
        db().setValueW(key, "total", QStringLiteral("5"));
    }
    void TearDown() override
    {
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::historyLogs().setProtection(nullptr);
        MainStoreFixture::TearDown();
    }
    // Every line of every year holding the record's pattern, read whole.
    QList<std::pair<int32_t, QByteArray>> readWhole(uint8_t recordClass, int64_t id)
    {
        // The yardstick for the searches: a new list on each call knows nothing of earlier ones
        // and reads the files in full. Years and lines are walked in rising order, the order in
        // which collectRecordLines gives its lines, so the results can be compared directly.
        QList<std::pair<int32_t, QByteArray>> found;
        TLogFilesList whole;
        whole.setProtection(db().accessProtection());
        whole.configure(folder(), QStringLiteral("Log"), QStringLiteral(".vlg"), false);
        const QByteArray pattern = HistoryUnit::makeSearchPattern(recordClass, id);
        // The years are parted by CR LF; splitting at the line feed leaves a CR that trimmed()
        // takes off. A year without lines gives a null pointer, which ends the loop below at once.
        for (const QByteArray& year : HistoryUnit::yearsText().split('\n')) {
            const TQStringList* lines = whole.getLines(year.trimmed());
            for (int i = 0; lines && i < lines->count(); ++i)
                if (lines->at(i).contains(pattern))
                    found.append({HistoryUnit::makeLineReference(year.trimmed().toInt(), i), lines->at(i)});
        }
        return found;
    }
    QList<std::pair<int32_t, QByteArray>> searched(uint8_t recordClass, int64_t id)
    {
        QList<THistoryFoundLine> lines;
        HistoryUnit::collectRecordLines(recordClass, id, lines);
        QList<std::pair<int32_t, QByteArray>> found;
        for (const THistoryFoundLine& l : lines)
            found.append({l.reference, l.line});
        return found;
    }

    int64_t key = 0, person = 0;
};

TEST_F(HistoryBookingsTest, SearchesGiveWhatTheWholeLinesGiveAfterAnotherWorkstationsBookings)
{
    const int year = ParamsUnit::currentYear();
    HistoryUnit::logNew(4, key, "K1", {});
    HistoryUnit::logNew(5, person, "Anna", {});
    // An id that begins with the digits of the other, as 120 does with 12: a search that compared
    // beginnings would mix the two keys.
    HistoryUnit::logNew(4, key * 10, "another key", {});
    HistoryUnit::logRename(4, key, "K1 new", "K1");
    // Writes the pending lines out before the folder is reset below, as they are to be found in
    // the file and no longer in memory.
    HistoryUnit::historyLogs().flushAll(true, false);
    // Nothing read yet, as after a start: the lines are searched as stored.
    HistoryUnit::setHistoryFolder({});
    HistoryUnit::setHistoryFolder(folder());
    HistoryUnit::rescanYears();

    // Compares the search with the full reading for one key, the person, the similar key and the
    // whole class. The repeated call must give the same from what the first one noted, and each
    // reference must lead back to its line. The count guards against both sides agreeing on an
    // empty result.
    const auto expectSame = [&](const char* when, int keyLines) {
        const auto keyFound = searched(4, key);
        EXPECT_EQ(keyFound.size(), keyLines) << when;
        EXPECT_EQ(keyFound, readWhole(4, key)) << when;
        EXPECT_EQ(searched(4, key), keyFound) << when << ", searched again";
        EXPECT_EQ(searched(5, person), readWhole(5, person)) << when;
        EXPECT_EQ(searched(4, key * 10), readWhole(4, key * 10)) << when;
        EXPECT_EQ(searched(4, 0), readWhole(4, 0)) << when << ", every key";
        for (const auto& [reference, line] : keyFound)
            EXPECT_EQ(HistoryUnit::getLineByRef(reference), line) << when;
    };
    // The new entry and the renaming; the similar key's line does not count.
    expectSame("before", 2);

    StoreWorker worker;
    // The worker books the key twice in a process of its own, so HistoryUnit has to notice that a
    // file it has already searched has grown: 2 lines become 4.
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("book"), QString::number(key), QString::number(person),
                                      QStringLiteral("2"), QStringLiteral("w@pc2")}),
              QByteArray("ready"));
    worker.release();
    EXPECT_EQ(worker.nextLine(), QByteArray("done 2"));
    EXPECT_EQ(worker.finish(), 0);
    expectSame("after the other workstation's bookings", 4);

    HistoryUnit::logDelete(4, key, "K1 new");
    expectSame("after an own line", 5);
    // The own deletion is the last line found and stands in the current year, so the year can be
    // read back from its reference.
    EXPECT_EQ(HistoryUnit::yearOfLineReference(searched(4, key).last().first), year);
}
