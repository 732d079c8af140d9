#include "store/HolderUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/FileCtrl2Internal.h"
#include "foundation/PgmSetUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <optional>

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

const QString G1 = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
const QString G2 = QStringLiteral("{22222222-2222-2222-2222-222222222222}");

class HolderUnitTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        m_savedDataFolder = PgmSet().dataFolder;
        PgmSet().dataFolder = folder() + QLatin1Char('/');
        key = add(4, "K1");
        person = add(5, "Anna");
        other = add(5, "Bert");
        cabinet = add(8, "Schrank");
    }
    void TearDown() override
    {
        PgmSet().dataFolder = m_savedDataFolder;
        MainStoreFixture::TearDown();
    }
    void setOwn(int64_t id, const QString& text)
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(id, "own", text);
    }
    QString own(int64_t id) { return db().getValueW(id, "own"); }
    QString book(int64_t item, bool findExisting, THolder holder, int delta, YmdDate date = 0, YmdDate deadline = 0,
                 const QString& remark = {}, const QString& document = {}, const QString& copy = {})
    {
        QString guid;
        HolderUnit::bookHolding(ProgramOwnWrite, guid, item, findExisting, holder, delta, date, deadline, remark, document, copy, {},
                                QStringLiteral("01.05.2024\u00a008:30"), 0, {});
        return guid;
    }

    static YmdDate day(int y, int m, int d) { return static_cast<YmdDate>((y << 16) | (m << 8) | d); }
    // What is due read straight from every holder list and person, as the definition says.
    QStringList dueByDefinition(YmdDate limit, const QString& department)
    {
        const auto dueBy = [&](const QString& text) {
            return !text.trimmed().isEmpty() && ParamsUnit::parseDateText(text, true, false) <= limit;
        };
        QStringList out;
        for (int recordClass : {4, 14}) {
            TItemList ids;
            db().getActiveIdsOfClass(recordClass, &ids);
            for (int64_t item : ids.ids()) {
                TOwnersInfoList list;
                list.loadAll(item);
                for (int i = 0; i < list.count(); ++i) {
                    const TOwnerInfo* e = list.at(i);
                    const bool held = e->ownerType == owAPerson;
                    if (held && !department.isEmpty() &&
                        db().getValueW(e->holderId, "Abt").toUpper() != department.toUpper())
                        continue;
                    if ((held && dueBy(db().getValueW(e->holderId, "Out"))) || dueBy(e->deadline))
                        out << QString::number(item) + QLatin1Char(':') + e->entryText;
                }
            }
        }
        return out;
    }
    // The due list as the store answers it.
    static QStringList dueTexts(YmdDate limit, const QString& department)
    {
        QStringList out;
        // Counted first, so the count is also taken from an index made afresh.
        const int32_t counted = HolderUnit::countDueHoldings(0, limit, department);
        auto list = HolderUnit::collectDueHoldings(0, limit, department);
        EXPECT_EQ(counted, list->count()) << limit << ' ' << department.toStdString();
        for (int i = 0; i < list->count(); ++i)
            out << QString::number(list->at(i)->itemId) + QLatin1Char(':') + list->at(i)->entryText;
        return out;
    }
    // Every period and department as the kept index answers it, as a fresh index answers it and as the
    // definition says.
    template <size_t L, size_t D>
    void compareWithDefinition(const char* when, const YmdDate (&limits)[L], const QString (&departments)[D])
    {
        std::vector<QStringList> kept;
        for (YmdDate limit : limits)
            for (const QString& department : departments)
                kept.push_back(dueTexts(limit, department));
        HolderUnit::forgetDueHoldingsIndex();
        size_t i = 0;
        for (YmdDate limit : limits)
            for (const QString& department : departments) {
                EXPECT_EQ(kept[i], dueTexts(limit, department))
                    << when << ' ' << limit << ' ' << department.toStdString();
                EXPECT_EQ(kept[i++], dueByDefinition(limit, department))
                    << when << ' ' << limit << ' ' << department.toStdString();
            }
    }

    int64_t key = 0, person = 0, other = 0, cabinet = 0;
    QString m_savedDataFolder;
};

TEST_F(HolderUnitTest, EntryParsesItemsAndBuildsBackWithCabinetAndGuid)
{
    TOwnerInfo e;
    ASSERT_EQ(e.parseText(QStringLiteral("E17=2|2024-05-01||Desk 3"), 9, 0, true), 9);
    EXPECT_EQ(e.ownerType, owAPerson);
    EXPECT_EQ(e.holderId, 17);
    EXPECT_EQ(e.entryKey, QStringLiteral("E17"));
    EXPECT_EQ(e.quantity, QStringLiteral("2"));
    EXPECT_EQ(e.date, QStringLiteral("2024-05-01"));
    EXPECT_TRUE(e.deadline.isEmpty());
    EXPECT_EQ(e.remark, QStringLiteral("Desk 3"));
    EXPECT_TRUE(e.guid.isEmpty() && e.time.isEmpty() && e.cabinetId == 0);
    const QString built = e.getText(true, true);
    EXPECT_TRUE(built.startsWith(QStringLiteral("E17=2|2024-05-01||Desk 3|||||0|{")));
    EXPECT_EQ(built.size(), QStringLiteral("E17=2|2024-05-01||Desk 3|||||0|").size() + 38);
    EXPECT_EQ(e.entryText, built);

    const struct
    {
        const char* time;
        const char* expected;
    } times[] = {{"2024-05-01 08:30", "08:30"}, {"0830", ""}, {"8:30", "8:30"}, {"08:30:15", "08:30:15"}};
    for (const auto& t : times) {
        TOwnerInfo x;
        ASSERT_EQ(x.parseText(QStringLiteral("E1=1|||||||") + QString::fromUtf8(t.time), 1, 0, true), 9);
        EXPECT_EQ(x.time, QString::fromUtf8(t.expected)) << t.time;
    }
}

TEST_F(HolderUnitTest, BadEntriesAndFilters)
{
    for (const char* bad : {"E17", "=E17", "E=1|2", ""}) {
        TOwnerInfo e;
        EXPECT_EQ(e.parseText(QString::fromUtf8(bad), 1, 0, true), 19) << bad;
    }
    TOwnerInfo e;
    EXPECT_EQ(e.parseText(QStringLiteral("F5=1"), 1, 0, false), 0);
    EXPECT_EQ(e.parseText(QStringLiteral("G0=1"), 1, 0, false), 0);
    EXPECT_EQ(e.parseText(QStringLiteral("E5=1"), 1, 6, true), 0);
    EXPECT_EQ(e.parseText(QStringLiteral("E5=1"), 1, 5, true), 9);
    EXPECT_EQ(e.parseText(QStringLiteral("XY=1"), 1, 0, true), 9);
    QString text;
    HolderUnit::holderText(text, {e.ownerType, e.holderId});
    EXPECT_EQ(text, QStringLiteral("Type Error"));
}

TEST_F(HolderUnitTest, OwnFieldRoundTripsByteForByteWithAnUnreadableEntry)
{
    const QString field = QStringLiteral("E%1=1|2024-01-02|2024-06-30|Büro Tür|17|A-1|P9|08:30|%2|%3|2024-01-03|%4;"
                                         "broken entry without equals;E%5=-2|2024-03-04||||||09:15|0|%4|extra")
                              .arg(person)
                              .arg(cabinet)
                              .arg(G1)
                              .arg(G2)
                              .arg(other);
    setOwn(key, field);
    const QByteArray storedBefore = readFile(dataPath());

    TOwnersInfoList list;
    ASSERT_TRUE(list.loadAll(key));
    EXPECT_EQ(list.status, 19);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.getText(), field);
    EXPECT_TRUE(list.save(ProgramOwnWrite));
    EXPECT_EQ(readFile(dataPath()), storedBefore) << "an unchanged list writes nothing";

    // The bad entry went to the error file and was shown for copying.
    EXPECT_EQ(QString::fromUtf8(readFile(folder() + QStringLiteral("/Error OwnerList.txt"))),
              getClassCaption(&db(), 4, false).text + QStringLiteral(" K1: broken entry without equals\n"));
    ASSERT_FALSE(m_ui->dialogs.asked().isEmpty());
    EXPECT_TRUE(m_ui->dialogs.asked().last().prompt.startsWith(QStringLiteral("Error in data line.\r")));

    // A booking onto the key keeps the entry it cannot read, at its place.
    book(key, false, {owAPerson, person}, 1, 0x07E80505);
    const QStringList parts = own(key).split(QLatin1Char(';'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.at(1), QStringLiteral("broken entry without equals"));
}

// Several keys with parts the program cannot read, as a deletion over them reads them: each box names its key, and
// the holder where the part still names one; the error file keeps every part told in the run, not the last key's.
TEST_F(HolderUnitTest, EveryUnreadablePartIsToldWithItsKeyAndKeptInTheErrorFile)
{
    const struct
    {
        const char* key;
        QString part;
        QString holder; // named in the box; empty: none can be read
    } keys[] = {
        {"K 17", QStringLiteral("E%1:1|2024-05-01").arg(person), QStringLiteral("Anna")},
        {"K 18", QStringLiteral("broken entry without equals"), {}},
        {"K 19", QStringLiteral("=1|2024-05-01"), {}},
    };
    QList<int64_t> ids;
    for (const auto& k : keys) {
        ids << add(4, k.key);
        setOwn(ids.last(), QStringLiteral("E%1=1|2024-01-02;").arg(other) + k.part);
    }
    const QString errorFile = folder() + QStringLiteral("/Error OwnerList.txt");
    const QString keyWord = getClassCaption(&db(), 4, false).text + QLatin1Char(' ');
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(keys[i].key);
        const qsizetype before = m_ui->dialogs.asked().size();
        TOwnersInfoList list;
        ASSERT_TRUE(list.loadAll(ids[i]));
        ASSERT_EQ(m_ui->dialogs.asked().size(), before + 1);
        const QStringList prompt =
            m_ui->dialogs.asked().last().prompt.trimmed().split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        EXPECT_EQ(prompt.first(), QStringLiteral("Error in data line."));
        EXPECT_TRUE(prompt.contains(keyWord + QLatin1String(keys[i].key))) << prompt.join('|').toStdString();
        EXPECT_EQ(prompt.filter(QStringLiteral("Anna")).size(), keys[i].holder.isEmpty() ? 0 : 1) << prompt.join('|').toStdString();
        EXPECT_EQ(prompt.filter(QStringLiteral("Bert")).size(), 0) << "a holder read well is not named";
        EXPECT_EQ(prompt.last(), errorFile);
    }
    const QString written = QString::fromUtf8(readFile(errorFile));
    for (const auto& k : keys)
        EXPECT_TRUE(written.contains(keyWord + QLatin1String(k.key) + QStringLiteral(": ") + k.part))
            << written.toStdString();
    // Read again, nothing is told again, and the file keeps all three.
    const qsizetype told = m_ui->dialogs.asked().size();
    TOwnersInfoList again;
    again.loadAll(ids[0]);
    EXPECT_EQ(m_ui->dialogs.asked().size(), told);
    EXPECT_EQ(QString::fromUtf8(readFile(errorFile)), written);
}

// Two runs, each with its own unreadable parts of other keys, and a file kept from before: the error file keeps every
// entry, one to a line as text files end here, whatever ran first.
TEST_F(HolderUnitTest, TwoRunsKeepEveryUnreadableEntryInTheErrorFileOneToALine)
{
    const QString errorFile = folder() + QStringLiteral("/Error OwnerList.txt");
    writeFile(errorFile, "told before\n");
    const QString keyWord = getClassCaption(&db(), 4, false).text + QLatin1Char(' ');
    QStringList expected{QStringLiteral("told before")};
    QList<int64_t> ids;
    for (const char* name : {"K 31", "K 32", "K 33", "K 34"}) {
        ids << add(4, name);
        const QString part = QStringLiteral("broken part of ") + QLatin1String(name);
        setOwn(ids.last(), QStringLiteral("E%1=1|2024-01-02;").arg(other) + part);
        expected << keyWord + QLatin1String(name) + QStringLiteral(": ") + part;
    }
    TOwnersInfoList first;
    ASSERT_TRUE(first.loadAll(ids[0]));
    StoreWorker otherRun;
    EXPECT_EQ(otherRun.start(folder(), {"read-holders", QString::number(ids[1]), QString::number(ids[2])}), "done 2");
    EXPECT_EQ(otherRun.finish(), 0);
    TOwnersInfoList last;
    ASSERT_TRUE(last.loadAll(ids[3]));
    const QByteArray written = readFile(errorFile);
    EXPECT_FALSE(written.contains('\r')) << written.toStdString();
    ASSERT_TRUE(written.endsWith('\n')) << written.toStdString();
    QStringList lines = QString::fromUtf8(written).split(QLatin1Char('\n'));
    lines.removeLast();
    EXPECT_EQ(lines.size(), expected.size()) << written.toStdString();
    for (const QString& line : expected)
        EXPECT_EQ(lines.count(line), 1) << line.toStdString() << " in\n" << written.toStdString();
}

// A link, a pipe or a folder planted under the error file's name is neither written through nor waited for: it is
// told once, naming the place, and the boxes about the keys name no file their parts did not reach.
TEST_F(HolderUnitTest, SomethingPlantedAtTheErrorFilesNameIsRefusedAndToldOnce)
{
    const QString outside = folder() + QStringLiteral("/outside.txt");
    writeFile(outside, "theirs\n");
    const struct
    {
        const char* what;
        std::function<bool(const QString& name)> plant;
    } planted[] = {
        {"link", [&](const QString& name) { return QFile::link(outside, name); }},
        {"pipe", [](const QString& name) { return ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0; }},
        {"folder", [](const QString& name) { return QDir().mkdir(name); }},
    };
    const QString refusal = FileCtrl2::placeRefusalText(QString(), false).trimmed();
    for (const auto& p : planted) {
        SCOPED_TRACE(p.what);
        // A data folder of its own for each: the faults of a folder's file are told once for the run.
        const QString dataFolder = folder() + QLatin1Char('/') + QLatin1String(p.what);
        ASSERT_TRUE(QDir().mkdir(dataFolder));
        const QString errorFile = dataFolder + QStringLiteral("/Error OwnerList.txt");
        ASSERT_TRUE(p.plant(errorFile));
        PgmSet().dataFolder = dataFolder + QLatin1Char('/');
        m_ui->dialogs.clear();
        for (int k = 0; k < 3; ++k) {
            const int64_t id = add(4, QByteArray(p.what) + ' ' + QByteArray::number(k));
            setOwn(id, QStringLiteral("broken part %1").arg(k));
            TOwnersInfoList list;
            ASSERT_TRUE(list.loadAll(id));
        }
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        EXPECT_TRUE(m_ui->dialogs.shown().first().text.startsWith(refusal)) << m_ui->dialogs.shown().first().text.toStdString();
        EXPECT_TRUE(m_ui->dialogs.shown().first().text.endsWith(QLatin1Char('\r') + errorFile))
            << m_ui->dialogs.shown().first().text.toStdString();
        ASSERT_EQ(m_ui->dialogs.asked().size(), 3);
        for (const auto& asked : m_ui->dialogs.asked()) {
            EXPECT_TRUE(asked.prompt.startsWith(QStringLiteral("Error in data line.\r"))) << asked.prompt.toStdString();
            EXPECT_FALSE(asked.prompt.contains(QStringLiteral("OwnerList"))) << asked.prompt.toStdString();
        }
        EXPECT_EQ(readFile(outside), "theirs\n");
    }
}

// A holder one of several bear is named as the person picker lists him, by his department and number, and by his id
// where those are alike too; his text is never cut to the grids' length (a grid fits it to its column's width, keeping
// that part). A name nobody else bears reads as before.
TEST_F(HolderUnitTest, NamesakesAreNamedApartAndKeepWhatTellsThemApartWhenCut)
{
    const QByteArray longName = "Ostwald-Wiesenbach von Hohenstein, Jan-Friedrich";
    int64_t jan1 = 0, jan2 = 0, lang1 = 0, lang2 = 0, kira = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        for (int64_t* id : {&jan1, &jan2}) {
            *id = db().newNamedRecord(5, "Ostwald, Jan", {});
            db().setValue(*id, "Abt", "Wartung");
            db().setValue(*id, "Nr", "77");
        }
        lang1 = db().newNamedRecord(5, longName, {});
        db().setValue(lang1, "Abt", "Vertrieb");
        lang2 = db().newNamedRecord(5, longName.toUpper(), {});
        kira = db().newNamedRecord(5, "Brandt, Kira", {});
        db().setValue(kira, "Abt", "Vertrieb");
    }
    const auto text = [](int64_t id, bool whole) {
        QString t;
        HolderUnit::holderText(t, {owAPerson, id}, whole);
        return t.toStdString();
    };
    for (bool whole : {false, true}) {
        EXPECT_EQ(text(jan1, whole), "Ostwald, Jan (Wartung, Nr. 77, ID " + std::to_string(jan1) + ")");
        EXPECT_EQ(text(jan2, whole), "Ostwald, Jan (Wartung, Nr. 77, ID " + std::to_string(jan2) + ")");
        EXPECT_EQ(text(kira, whole), "Brandt, Kira (Vertrieb)") << "no namesake: the name as the grids showed it";
    }
    for (bool whole : {false, true}) {
        EXPECT_EQ(text(lang1, whole), longName.toStdString() + " (Vertrieb)");
        EXPECT_EQ(text(lang2, whole), longName.toUpper().toStdString() + " (ID " + std::to_string(lang2) + ")");
    }
}

TEST_F(HolderUnitTest, ListLoadedWithAFilterIsNeverSaved)
{
    setOwn(key, QStringLiteral("E%1=1|2024-01-01;E%2=1|2024-01-01").arg(person).arg(other));
    TOwnersInfoList list;
    list.loadFromItem(key, person, true);
    EXPECT_EQ(list.status, 21);
    EXPECT_EQ(list.count(), 1);
    list.at(0)->quantity = QStringLiteral("5");
    EXPECT_FALSE(list.save(ProgramOwnWrite));
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Cannot save incomplete Owner List."));
    EXPECT_TRUE(own(key).contains(QStringLiteral("E%1=").arg(other)));
}

TEST_F(HolderUnitTest, BookingFindsOrAddsEntriesAndKeepsLinksInStep)
{
    const YmdDate may1 = (2024 << 16) | (5 << 8) | 1;
    const QString g = book(key, true, {owAPerson, person}, 1, may1, 0, {}, QStringLiteral("D7"));
    EXPECT_EQ(g.size(), 38);
    EXPECT_TRUE(db().isLinkedTo(key, 5, person) && db().isLinkedTo(person, 4, key));
    EXPECT_EQ(book(key, true, {owAPerson, person}, 1, may1, 0, {}, QStringLiteral("D7")), g);
    EXPECT_EQ(HolderUnit::countOfKind(key, owAPerson, true), 2);
    EXPECT_EQ(HolderUnit::countOfKind(key, owAPerson, false), 1);
    EXPECT_TRUE(own(key).startsWith(QStringLiteral("E%1=2|2024-05-01|||D7|||08:30|0|%2").arg(person).arg(g)));

    const QString second = book(key, false, {owAPerson, person}, 1, may1);
    EXPECT_NE(second, g);
    EXPECT_EQ(HolderUnit::countOfKind(key, owAPerson, false), 2);
    EXPECT_EQ(HolderUnit::countOutsideStorage(key), 3);

    // Taking back the second entry leaves the first and the link; taking back the first ends the link.
    QString none;
    HolderUnit::bookHolding(ProgramOwnWrite, none, key, true, {owAPerson, person}, -1, 0, 0, {}, {}, {}, {}, {}, 0, second);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(HolderUnit::countOfKind(key, owAPerson, true), 2);
    EXPECT_TRUE(db().isLinkedTo(key, 5, person));
    HolderUnit::bookHolding(ProgramOwnWrite, none, key, true, {owAPerson, person}, -2, 0, 0, {}, {}, {}, {}, {}, 0, g);
    EXPECT_TRUE(own(key).isEmpty());
    EXPECT_FALSE(db().isLinkedTo(key, 5, person));
    EXPECT_FALSE(db().isLinkedTo(person, 4, key));
}

TEST_F(HolderUnitTest, PiecesAreTakenOnlyFromTheNamedHoldingWhileItHoldsThem)
{
    const YmdDate may1 = day(2024, 5, 1);
    struct Case
    {
        const char* name;
        int held;   // the named holding's pieces
        bool named; // the booking names it by its GUID (else by holder, date and document)
        bool gone;  // another workstation took it back meanwhile
        int take;
        bool booked;
        int heldAfter; // the person's pieces over all entries
    };
    const Case cases[] = {
        {"part of it", 2, true, false, 1, true, 2},
        {"all of it", 2, true, false, 2, true, 1},
        {"more than it holds", 1, true, false, 2, false, 2},
        {"gone, another holding of the person stays", 1, true, true, 1, false, 1},
        {"by key, more than it holds", 1, false, false, 2, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().setValue(key, "own", {});
        const QString other = book(key, false, {owAPerson, person}, 1, may1, 0, {}, QStringLiteral("D1"));
        const QString named = book(key, false, {owAPerson, person}, c.held, may1, 0, {}, QStringLiteral("D2"));
        QString guid;
        if (c.gone)
            HolderUnit::bookHolding(ProgramOwnWrite, guid, key, true, {owAPerson, person}, -c.held, 0, 0, {}, {}, {}, {}, {}, 0, named);
        const QString before = own(key);
        HolderUnit::THoldingChange change;
        EXPECT_EQ(HolderUnit::bookHolding(ProgramOwnWrite, guid, key, true, {owAPerson, person}, -c.take, may1, 0, {},
                                          QStringLiteral("D2"), {}, {}, {}, 0, c.named ? named : QString(), &change),
                  c.booked);
        EXPECT_EQ(HolderUnit::countOfKind(key, owAPerson, true), c.heldAfter);
        EXPECT_EQ(change.changed, !c.booked);
        if (c.booked)
            continue;
        EXPECT_EQ(own(key), before) << "nothing booked";
        EXPECT_EQ(change.held, c.gone ? 0 : c.held);
        EXPECT_EQ(change.wanted, c.take);
        EXPECT_TRUE(own(key).contains(other));
    }
}

TEST_F(HolderUnitTest, BookingMergesRemarksDatesDeadlinesAndCopyIds)
{
    const YmdDate may1 = (2024 << 16) | (5 << 8) | 1, apr1 = (2024 << 16) | (4 << 8) | 1,
                  dec31 = (2024 << 16) | (12 << 8) | 31;
    const QString g = book(key, false, {owAPerson, person}, 1, may1, dec31, QStringLiteral("Desk 3"));
    auto entry = [&] {
        auto list = HolderUnit::loadOwnerList(key, 0, true);
        return list->findByGuid(g)->clone();
    };
    const struct
    {
        const char* remark;
        const char* expected;
    } remarks[] = {{"Desk", "Desk 3"},
                   {"Chair", "Desk 3 / Chair"},
                   {"Desk 3", "Desk 3 / Chair"},
                   {"\u00ffNew", "New"},
                   {"a;b|c", "New / a,b/c"}};
    for (const auto& r : remarks) {
        QString out;
        HolderUnit::bookHolding(ProgramOwnWrite, out, key, true, {owAPerson, person}, 0, 0, 0, QString::fromUtf8(r.remark), {}, {}, {},
                                {}, 0, g);
        EXPECT_EQ(entry()->remark, QString::fromUtf8(r.expected)) << r.remark;
    }
    QString out;
    HolderUnit::bookHolding(ProgramOwnWrite, out, key, true, {owAPerson, person}, 0, apr1, 0, {}, {}, QStringLiteral("K;7"), {}, {},
                            cabinet, g);
    auto e = entry();
    EXPECT_EQ(e->date, QStringLiteral("2024-04-01")) << "the earliest date stays";
    EXPECT_EQ(e->deadline, QStringLiteral("2024-12-31")) << "deadline 0 keeps it";
    EXPECT_EQ(e->copyId, QStringLiteral("K,7"));
    EXPECT_EQ(e->cabinetId, cabinet);
    HolderUnit::bookHolding(ProgramOwnWrite, out, key, true, {owAPerson, person}, 0, may1, -1, {}, {}, QStringLiteral("\u00ff"), {}, {},
                            0, g);
    e = entry();
    EXPECT_EQ(e->date, QStringLiteral("2024-04-01"));
    EXPECT_TRUE(e->deadline.isEmpty());
    EXPECT_TRUE(e->copyId.isEmpty());
}

TEST_F(HolderUnitTest, FindByKeyPrefersDocumentThenDateThenLast)
{
    TOwnersInfoList list;
    list.parseText(QStringLiteral("E1=1|2024-01-01|||D1;E1=1|2024-02-01|||D2;E1=1|2024-03-01;E2=1|2024-02-01"), 1, 0,
                   true);
    EXPECT_EQ(list.findByKey(QStringLiteral("E1"), QStringLiteral("2024-02-01"), QStringLiteral("D1"))->documentNumber,
              QStringLiteral("D1"));
    EXPECT_EQ(list.findByKey(QStringLiteral("E1"), QStringLiteral("2024-02-01"), QStringLiteral("D9"))->date,
              QStringLiteral("2024-02-01"));
    EXPECT_EQ(list.findByKey(QStringLiteral("E1"), {}, {})->date, QStringLiteral("2024-03-01"));
    EXPECT_EQ(list.findByKey(QStringLiteral("E3"), {}, {}), nullptr);
}

TEST_F(HolderUnitTest, DueHoldingsByDeadlineLeavingDateAndDepartment)
{
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(person, "Abt", QStringLiteral("Technik"));
        db().setValueW(other, "Abt", QStringLiteral("Verkauf"));
    }
    const int64_t leaver = add(5, "Carla");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(leaver, "Abt", QStringLiteral("TECHNIK"));
        db().setValueW(leaver, "Out", QStringLiteral("2024-03-01"));
    }
    const int64_t key2 = add(4, "K2");
    setOwn(key, QStringLiteral("E%1=1|2024-01-01|2024-02-01;E%1=1|2024-01-01|;E%1=1|2024-01-01|2099-01-01;"
                               "E%2=1|2024-01-01|2024-02-01;C%3=1|2024-01-01|soon")
                    .arg(person)
                    .arg(other)
                    .arg(cabinet));
    setOwn(key2, QStringLiteral("E%1=1|2024-01-01;F%1=1|2024-01-01").arg(leaver));
    const YmdDate limit = (2024 << 16) | (6 << 8) | 1;

    auto all = HolderUnit::collectDueHoldings(0, limit, {});
    QStringList got;
    for (int i = 0; i < all->count(); ++i)
        got << all->at(i)->entryKey + QLatin1Char('/') + all->at(i)->deadline;
    // An empty deadline is none; a text that is no date is due; a leaving person's keys are due, not the lost.
    EXPECT_EQ(got,
              QStringList({QStringLiteral("E%1/2024-02-01").arg(person), QStringLiteral("E%1/2024-02-01").arg(other),
                           QStringLiteral("C%1/soon").arg(cabinet), QStringLiteral("E%1/").arg(leaver)}));
    EXPECT_EQ(all->at(0)->ownerList, all.get());

    auto technik = HolderUnit::collectDueHoldings(0, limit, QStringLiteral("technik"));
    ASSERT_EQ(technik->count(), 3);
    EXPECT_EQ(technik->at(0)->holderId, person);
    EXPECT_EQ(technik->at(2)->holderId, leaver);
}

// The due list kept between calls answers what a fresh parse of every record answers: after another
// workstation booked onto a leaving person, and while a change of this one is not yet saved.
TEST_F(HolderUnitTest, DueHoldingsKeptBetweenCallsMatchAFreshRun)
{
    const int64_t leaver = add(5, "Carla");
    const int64_t key2 = add(4, "K2");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(leaver, "Out", QStringLiteral("2024-03-01"));
        db().setValueW(key2, "cnt", QStringLiteral("5"));
        db().setValueW(key2, "total", QStringLiteral("5"));
    }
    setOwn(key, QStringLiteral("E%1=1|2024-01-01|2024-02-01;E%2=1|2024-01-01|2099-01-01").arg(person).arg(other));
    const YmdDate limit = (2024 << 16) | (6 << 8) | 1;
    const auto texts = [&] {
        QStringList out;
        // Counted first, so the count is also taken from an index made afresh.
        const int32_t counted = HolderUnit::countDueHoldings(0, limit, {});
        auto list = HolderUnit::collectDueHoldings(0, limit, {});
        EXPECT_EQ(counted, list->count());
        for (int i = 0; i < list->count(); ++i)
            out << QString::number(list->at(i)->itemId) + QLatin1Char(':') + list->at(i)->entryText;
        return out;
    };
    const auto fresh = [&] {
        HolderUnit::forgetDueHoldingsIndex();
        return texts();
    };
    const QStringList first = texts();
    EXPECT_EQ(first.size(), 1);

    StoreWorker worker;
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("book"), QString::number(key2), QString::number(leaver),
                                      QStringLiteral("2"), QStringLiteral("w@pc2")}),
              QByteArray("ready"));
    worker.release();
    EXPECT_EQ(worker.nextLine(), QByteArray("done 2"));
    EXPECT_EQ(worker.finish(), 0);
    db().reloadDB();
    const QStringList afterBooking = texts();
    EXPECT_EQ(afterBooking.size(), 3); // each booking an entry of its own
    EXPECT_EQ(afterBooking, fresh());

    // The other person leaves too, unsaved: the unpacked record counts, not its old line.
    texts();
    db().setValueW(other, "Out", QStringLiteral("2024-04-01"));
    const QStringList pending = texts();
    EXPECT_EQ(pending.size(), 4);
    EXPECT_EQ(pending, fresh());
    db().clearCache();
    EXPECT_EQ(texts(), fresh());

    // A key's holder field changed, unsaved: its entries are listed from the unpacked record, then from its line.
    texts();
    texts();
    db().setValueW(key2, "own", QStringLiteral("E%1=1|2024-01-01|2024-02-02;E%2=1|2024-01-01").arg(person).arg(other));
    const QStringList changed = texts();
    EXPECT_TRUE(changed.contains(QString::number(key2) + QStringLiteral(":E%1=1|2024-01-01|2024-02-02").arg(person)))
        << changed.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(changed, fresh());
    db().clearCache();
    EXPECT_EQ(texts(), changed);
    EXPECT_EQ(texts(), fresh());
}

// Another workstation changes what makes entries due (an exit date, a department, a deadline, a key taken out
// of use): after the reload every period and department gives what a fresh run gives.
TEST_F(HolderUnitTest, DueHoldingsKeptBetweenCallsFollowAnotherWorkstationsChanges)
{
    const int64_t key2 = add(4, "K2");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(person, "Abt", QStringLiteral("Technik"));
        db().setValueW(other, "Abt", QStringLiteral("Verkauf"));
        db().setValueW(other, "Out", QStringLiteral("2024-05-01"));
    }
    setOwn(key, QStringLiteral("E%1=1|2024-01-01|2024-02-01;E%2=1|2024-01-01|2024-06-01;C%3=1|2024-01-01|2024-03-01")
                    .arg(person)
                    .arg(other)
                    .arg(cabinet));
    // Entries out of date order, a blank deadline, one past the last item.
    setOwn(key2,
           QStringLiteral("E%1=1|2024-03-01|| ;E%2=1|2024-01-01|2024-01-15;E%1=2|2023-12-01|2024-01-14|||||||||x|y")
               .arg(person)
               .arg(other));
    const YmdDate limits[] = {day(2024, 1, 14), day(2024, 1, 15), day(2024, 2, 1),
                              day(2024, 4, 30), day(2024, 5, 1),  day(2099, 12, 31)};
    const QString departments[] = {QString(), QStringLiteral("technik"), QStringLiteral("VERKAUF")};
    const auto texts = &HolderUnitTest::dueTexts;
    const auto compareAll = [&](const char* when) { compareWithDefinition(when, limits, departments); };
    compareAll("before");
    EXPECT_EQ(texts(day(2099, 12, 31), {}).size(), 5);

    bool deactivated = false;
    ASSERT_TRUE(changeElsewhere([&](TMiniDB& second) {
        second.setValueW(person, "Out", QStringLiteral("2024-01-10"));
        second.setValueW(other, "Abt", QStringLiteral("Technik"));
        second.setValueW(
            key, "own",
            QStringLiteral("E%1=1|2024-01-01|2024-02-01;C%2=1|2024-01-01|2024-01-12").arg(person).arg(cabinet));
        deactivated = second.deactivateRecord(key2);
    }));
    ASSERT_TRUE(deactivated);
    // The index is asked between the save and the reload, as the deadlines page may be.
    texts(day(2099, 12, 31), {});
    ASSERT_EQ(db().reloadDB(), 1);
    compareAll("after");
    EXPECT_EQ(texts(day(2024, 1, 12), {}).size(), 2);
    EXPECT_EQ(texts(day(2024, 1, 10), QStringLiteral("technik")).size(), 1);

    // Texts beyond ASCII in a remark, the dates and a deadline (two dates that order apart as UTF-8 bytes and as
    // characters), and a holder number no record has.
    texts(day(2099, 12, 31), {});
    setOwn(add(4, "K3"), QStringLiteral("E%1=1|\uff10|2024-01-20|Schl\u00fcssel;E%2=1|\U0001F600|2024-01-21;"
                                        "E99999999=1|2024-01-01|2024-01-22;E%1=1|2024-01-01|2024\u201301\u201323")
                             .arg(person)
                             .arg(other));
    compareAll("beyond ASCII");
}

// A store large enough that its keys and holding persons are read in several pieces on the worker threads, with
// the records a piece leaves to the calling thread (a holder list read whole, records unpacked with a pending
// change, a holder no record has) among them: every period and department answers as the definition says, before
// and after another workstation's bookings and while changes of this one are not yet saved.
TEST_F(HolderUnitTest, DueHoldingsOfALargeStoreReadInPiecesMatchTheDefinition)
{
    constexpr int Persons = 2600, Keys = 2600;
    std::vector<int64_t> persons, keys;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        for (int i = 0; i < Persons; ++i) {
            const int64_t id = db().newNamedRecord(5, "P" + QByteArray::number(i), {});
            db().setValueW(id, "Abt", i % 3 == 0 ? QStringLiteral("Technik") : QStringLiteral("Verkauf"));
            if (i % 7 == 0)
                db().setValueW(id, "Out", QStringLiteral("2024-0%1-10").arg(1 + i % 5));
            persons.push_back(id);
        }
        for (int k = 0; k < Keys; ++k) {
            const int64_t id = db().newNamedRecord(k % 50 == 0 ? 14 : 4, "K" + QByteArray::number(k), {});
            const auto holder = [&](int n) { return persons[static_cast<size_t>((k * 7 + n * 13) % Persons)]; };
            QString own = QStringLiteral("E%1=1|2023-09-01|2024-01-%2;E%3=1|2023-10-01|;E%4=2|2023-08-01|2024-0%5-01")
                              .arg(holder(0))
                              .arg(1 + k % 28, 2, 10, QLatin1Char('0'))
                              .arg(holder(1))
                              .arg(holder(2))
                              .arg(1 + k % 6);
            if (k % 331 == 0) // a date beyond ASCII: the list is read whole
                own += QStringLiteral(";E%1=1|\uff10|2024-01-20").arg(holder(3));
            if (k % 509 == 0)
                own += QStringLiteral(";E99999999=1|2024-01-01|2024-01-22;C%1=1|2024-01-01|soon").arg(cabinet);
            db().setValueW(id, "own", own);
            db().setValueW(id, "cnt", QStringLiteral("5"));
            db().setValueW(id, "total", QStringLiteral("5"));
            keys.push_back(id);
        }
    }
    const YmdDate limits[] = {day(2024, 1, 14), day(2024, 3, 1), day(2099, 12, 31)};
    const QString departments[] = {QString(), QStringLiteral("technik")};
    compareWithDefinition("before", limits, departments);
    EXPECT_GT(dueTexts(day(2024, 3, 1), {}).size(), Keys);

    // Another workstation books a late key onto a person who leaves.
    const int64_t leaver = persons[7 * 300];
    ASSERT_FALSE(db().peekValue(leaver, "Out").isEmpty());
    StoreWorker worker;
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("book"), QString::number(keys[Keys - 3]), QString::number(leaver),
                                      QStringLiteral("2"), QStringLiteral("w@pc2")}),
              QByteArray("ready"));
    worker.release();
    EXPECT_EQ(worker.nextLine(), QByteArray("done 2"));
    EXPECT_EQ(worker.finish(), 0);
    dueTexts(day(2099, 12, 31), {});
    ASSERT_EQ(db().reloadDB(), 1);
    compareWithDefinition("after the bookings", limits, departments);

    // Unsaved: a person in the middle leaves, and a key in the middle gets a new holder list.
    dueTexts(day(2099, 12, 31), {});
    db().setValueW(persons[Persons / 2 + 1], "Out", QStringLiteral("2024-01-02"));
    compareWithDefinition("a person pending", limits, departments);
    dueTexts(day(2099, 12, 31), {});
    db().setValueW(keys[Keys / 2 + 1], "own", QStringLiteral("E%1=1|2024-01-01|2024-01-03").arg(persons[5]));
    compareWithDefinition("a key pending", limits, departments);
    db().clearCache();
    compareWithDefinition("cleared", limits, departments);
}

// The kept index holds no line of an earlier load (each line shares its load's block of the whole file): after
// another workstation's save and the reload, a line of the load before is held by nothing but the test, though
// the line's text did not change, its person left the holders and its key went out of use.
TEST_F(HolderUnitTest, DueHoldingsKeepNoLineOfAnEarlierLoad)
{
    const int64_t key2 = add(4, "K2");
    ASSERT_TRUE(changeElsewhere([&](TMiniDB& second) {
        second.setValueW(key, "own", QStringLiteral("E%1=1|2024-01-01|2024-02-01").arg(person));
        second.setValueW(key2, "own", QStringLiteral("E%1=1|2024-01-01|2024-02-01").arg(other));
    }));
    ASSERT_EQ(db().reloadDB(), 1);
    const YmdDate limit = (2024 << 16) | (6 << 8) | 1;
    ASSERT_EQ(HolderUnit::collectDueHoldings(0, limit, {})->count(), 2);
    QByteArray before;
    ASSERT_TRUE(db().getRecordLine(key, before));
    ASSERT_TRUE(changeElsewhere([&](TMiniDB& second) { second.deactivateRecord(key2); }));
    ASSERT_EQ(db().reloadDB(), 1);
    ASSERT_EQ(HolderUnit::collectDueHoldings(0, limit, {})->count(), 1);
    EXPECT_TRUE(before.isDetached());
}

TEST_F(HolderUnitTest, HolderTextsAndSuffix)
{
    refreshVocabulary();
    QString text;
    // A lost entry's whereabouts begins with a capital, as the other kinds' words do.
    HolderUnit::holderText(text, {owLost, 0});
    EXPECT_EQ(text, QStringLiteral("Verloren"));
    HolderUnit::holderText(text, {owLost, person});
    EXPECT_EQ(text, QStringLiteral("Verloren von Anna"));
    HolderUnit::holderText(text, {owAPerson, person});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Anna")));
    HolderUnit::holderText(text, {owDamaged, 0});
    EXPECT_EQ(text, OwnerTypeNames[owDamaged]);

    setOwn(key,
           QStringLiteral("E%1=1|2024-01-01||||A-1;E%1=1|2024-01-02;E%2=1|2024-01-01||||b-2").arg(person).arg(other));
    HolderUnit::holdingSuffix(text, key, person);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" (A-1)")));
    HolderUnit::holdingSuffix(text, key, other);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(HolderUnit::hasCopyId(key, QStringLiteral("B-2")));
    QStringList ids{QStringLiteral("A-1")};
    HolderUnit::collectCopyIds(key, ids);
    EXPECT_EQ(ids, QStringList({QStringLiteral("A-1"), QStringLiteral("b-2")}));
}

TEST_F(HolderUnitTest, RepairLinksToHolders)
{
    setOwn(key, QStringLiteral("E%1=1|2024-01-01").arg(person));
    link(key, other);
    EXPECT_EQ(HolderUnit::repairAllHolderLinks(), 2);
    EXPECT_TRUE(db().isLinkedTo(key, 5, person));
    EXPECT_FALSE(db().isLinkedTo(key, 5, other));
    EXPECT_EQ(HolderUnit::repairHolderLinks(key), 0);
}

TEST_F(HolderUnitTest, SaveRefusesToOverwriteABookingMadeElsewhere)
{
    setOwn(key, QStringLiteral("E%1=1|2024-01-01||||||||%2").arg(person).arg(G1));
    TOwnersInfoList list;
    list.loadAll(key);
    {
        // Another workstation books onto the key meanwhile.
        TMiniDB second;
        ASSERT_TRUE(second.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        TWriteAccess access(second, ProgramOwnWrite);
        TUpdateBracket bracket(second);
        second.setValueW(key, "own", second.getValueW(key, "own") + QStringLiteral(";E%1=1|2024-01-02").arg(other));
    }
    list.at(0)->quantity = QStringLiteral("3");
    EXPECT_FALSE(list.save(ProgramOwnWrite));
    EXPECT_TRUE(own(key).contains(QStringLiteral("E%1=1|2024-01-02").arg(other)));
    // A booking reads the list afresh and keeps both.
    book(key, false, {owAPerson, person}, 1, 0x07E80505);
    EXPECT_EQ(own(key).count(QLatin1Char(';')), 2);
}

// A holder list whose save fails is not booked: the save and the booking answer failure.
TEST_F(HolderUnitTest, FailedSaveIsAnsweredAsAFailure)
{
    const QString before = QStringLiteral("E%1=1|2024-01-01||||||||%2").arg(person).arg(G1);
    setOwn(key, before);
    TOwnersInfoList list;
    list.loadAll(key);
    list.at(0)->quantity = QStringLiteral("3");
    std::optional<ScopedFailingRenames> failing(std::in_place);
    const bool saved = list.save(ProgramOwnWrite);
    const QString guid = book(key, false, {owAPerson, other}, 1, 0x07E80505);
    failing.reset();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(guid.isEmpty());
    db().reloadDB();
    EXPECT_EQ(own(key), before);
}

TEST_F(HolderUnitTest, BookingRefusedWhileAnotherWorkstationLocksTheKey)
{
    setOwn(key, QStringLiteral("E%1=1|2024-01-01||||||||%2").arg(person).arg(G1));
    StoreWorker worker;
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("lock-record"), QString::number(key), QStringLiteral("w@pc2")}),
              QByteArray("ready"));
    const QByteArray before = readFile(dataPath());
    EXPECT_TRUE(book(key, false, {owAPerson, other}, 1, 0x07E80505).isEmpty());
    QString guid = QStringLiteral("x");
    EXPECT_FALSE(HolderUnit::getEntryGuid(key, {}, guid));
    EXPECT_EQ(readFile(dataPath()), before);
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc2")));
    EXPECT_EQ(worker.finish(), 0);
    EXPECT_FALSE(book(key, false, {owAPerson, other}, 1, 0x07E80505).isEmpty());
}

TEST_F(HolderUnitTest, EntryGuidsAreGivenOnceAndPlaceholdersFilled)
{
    setOwn(key, QStringLiteral("E%1=2|2024-01-05||Tisch|D3|A-1|||%2").arg(person).arg(cabinet));
    QString guid;
    ASSERT_TRUE(HolderUnit::getEntryGuid(
        key, QStringLiteral("E%1=2|2024-01-05||Tisch|D3|A-1|||%2").arg(person).arg(cabinet), guid));
    EXPECT_EQ(guid.size(), 38);
    EXPECT_TRUE(own(key).endsWith(guid));
    auto list = HolderUnit::loadOwnerList(key, 0, true);
    ASSERT_EQ(list->count(), 1);
    QStringList values;
    TLargeRelatedItemsArray ids;
    ids.fill(7);
    TOwnerInfo::fillPlaceholders(*list->at(0), true, values, ids);
    EXPECT_EQ(ids[4], key);
    EXPECT_EQ(ids[5], person);
    EXPECT_EQ(ids[8], cabinet);
    EXPECT_EQ(ids[6], 0);
    EXPECT_TRUE(values.contains(QStringLiteral("handover.quantity=2")));
    EXPECT_TRUE(values.contains(QStringLiteral("item.copyid=A-1")));
    EXPECT_TRUE(values.contains(QStringLiteral("handover.guid=") + guid));
    EXPECT_TRUE(values.contains(QStringLiteral("handover.actionverb=") + getTransferKindVerb(2)));
}

} // namespace
