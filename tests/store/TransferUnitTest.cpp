#include "store/TransferUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/FileCtrl2Internal.h"
#include "foundation/GuidUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/ExclusiveFile.h"
#include "store/AccessProtectUnit.h"
#include "store/AccessRefusal.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/PrintedDocument.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/TransferInternal.h"
#include "store/UniquePiecesUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StandingQuestions.h"
#include "tests/support/StoreWorker.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

std::string str(const QString& text)
{
    return text.toStdString();
}

const QString Dtt = QStringLiteral("2024-03-05\u00a014:07"); // the manual clock's day
constexpr YmdDate Day = 2024 * 65536 + 3 * 256 + 5;
constexpr YmdDate Deadline = 2024 * 65536 + 6 * 256 + 30;

class TransferTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        HistoryUnit::historyLogs().setProtection(db().accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(folder());
        key = add(4, "K1");
        person = add(5, "Anna");
        cabinet = add(8, "Schrank");
        other = add(8, "Tresor");
        user = add(1, "Chef");
        {
            TWriteAccess access(db(), ProgramOwnWrite);
            TUpdateBracket bracket(db());
            db().setValue(key, "cnt", "5");
            db().setValue(key, "total", "5");
            db().link(key, cabinet, 4, 8);
            db().setLinkAttribute(key, cabinet, "ct", "5");
            db().setLinkAttribute(key, cabinet, "tl", "5");
        }
        RunStateUnit::runState().LoggedUserId = user;
        HistoryUnit::setHistoryUserText(HistoryUnit::makeObjectText(1, user, "Chef").mid(4));
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        TransferUnit::backdatedEarliest() = 0;
        TransferUnit::backdatedNotice() = 0;
    }
    void TearDown() override
    {
        UserAuthUnit::CurrentUserAuth().setAll(UaNo);
        HistoryUnit::setHistoryUserText({});
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::historyLogs().setProtection(nullptr);
        MainStoreFixture::TearDown();
    }

    static std::unique_ptr<TTransferOrder> order(TransferModeType kind, THolder source, THolder destination,
                                                 int32_t count, int32_t factor)
    {
        auto o = std::make_unique<TTransferOrder>();
        o->kind = kind;
        o->source = source;
        o->destination = destination;
        o->count = count;
        o->factor = factor;
        o->date = Day;
        o->dateTimeText = Dtt;
        return o;
    }
    std::unique_ptr<TTransferOrder> keyOrder(TransferModeType kind, THolder source, THolder destination, int32_t count,
                                             int32_t factor)
    {
        auto o = order(kind, source, destination, count, factor);
        o->itemId = key;
        return o;
    }
    // The key's stock and total, and its cabinet's counters, all at n.
    void stockKey(int n)
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        const QByteArray count = QByteArray::number(n);
        db().setValue(key, "cnt", count);
        db().setValue(key, "total", count);
        db().setLinkAttribute(key, cabinet, "ct", count);
        db().setLinkAttribute(key, cabinet, "tl", count);
    }
    QByteArray value(int64_t id, const QByteArray& field) { return db().getValue(id, field); }
    QByteArray link(const QByteArray& name, int64_t cab)
    {
        QByteArray v;
        db().getLinkAttribute(v, key, cab, name);
        return v;
    }
    QString ownText() { return db().getValueW(key, "own"); }
    std::string own() { return ownText().toStdString(); }
    // Stock, total and the first cabinet's counters as one text.
    QByteArray counts()
    {
        return value(key, "cnt") + '/' + value(key, "total") + ' ' + link("ct", cabinet) + '/' + link("tl", cabinet);
    }

    QList<QByteArray> historyLines(int year = 2024) const
    {
        QList<QByteArray> lines;
        const QString path = folder() + QStringLiteral("/Log") + QString::number(year) + QStringLiteral(".vlg");
        for (QByteArray l : readFile(path).split('\n')) {
            l.chop(l.endsWith('\r') ? 1 : 0);
            const QByteArray text = LogFilesUnit::decodeLineText(l).toUtf8();
            if (text.startsWith("a="))
                lines.append(text);
        }
        return lines;
    }
    static QByteArray names(const QByteArray& line)
    {
        QList<QByteArray> n;
        for (const QByteArray& item : BasicsUnit::parseCommaTextBytes(line))
            n.append(item.left(item.indexOf('=')));
        return n.join(',');
    }
    static QByteArray item(const QByteArray& line, const QByteArray& name)
    {
        for (const QByteArray& i : BasicsUnit::parseCommaTextBytes(line))
            if (i.startsWith(name + '='))
                return i.mid(name.size() + 1);
        return "<none>";
    }
    QByteArray lastLine() const
    {
        const QList<QByteArray> lines = historyLines();
        return lines.isEmpty() ? QByteArray() : lines.last();
    }
    QByteArray keyRef() { return HistoryUnit::makeObjectText(4, key, "K1"); }
    QString entryGuid(const QString& prefix)
    {
        for (const QString& e : ownText().split(QLatin1Char(';')))
            if (e.startsWith(prefix))
                return e.section(QLatin1Char('|'), 9, 9);
        return {};
    }

    int64_t key = 0, person = 0, cabinet = 0, other = 0, user = 0;
};

// Every kind in the life of one key, checked after each step: holder list, counts, cabinet counters and the
// history line item by item.
TEST_F(TransferTest, EveryKindBooksHoldersCountsCabinetsAndHistory)
{
    const QString s = QString::number(cabinet);
    const QString p = QString::number(person);
    const THolder manufacturer{owManu, 0}, storage{owStandardStorage, cabinet}, anna{owAPerson, person},
        lost{owLost, person}, defect{owDamaged, 0};

    // Order: stock, total and both cabinet counters grow; nobody holds anything.
    ASSERT_TRUE(keyOrder(tmOrder, manufacturer, storage, 3, +1)->execute());
    EXPECT_EQ(counts(), "8/8 8/8");
    EXPECT_EQ(own(), str(QString()));
    QByteArray line = lastLine();
    EXPECT_EQ(names(line), "a,d,d2,o,u,cnt,stock,utc");
    EXPECT_EQ(item(line, "a"), "Trans1");
    EXPECT_EQ(item(line, "d"), Dtt.toUtf8());
    EXPECT_EQ(item(line, "o"), keyRef());
    EXPECT_EQ(item(line, "cnt"), "3");
    EXPECT_EQ(item(line, "stock"), "8/8");

    // Issue of a marked copy to a person, with a second user.
    auto issue = keyOrder(tmIssue, storage, anna, 2, -1);
    issue->cabinetId = cabinet;
    issue->copyId = QStringLiteral("A-17");
    issue->remark = QStringLiteral("Desk 3");
    issue->documentNumber = QStringLiteral("0042");
    issue->protocolId = QStringLiteral("P1");
    issue->deadline = Deadline;
    issue->secondUserId = user;
    ASSERT_TRUE(issue->execute());
    EXPECT_TRUE(issue->executed);
    const QString issued = issue->lineGuid;
    ASSERT_EQ(issued.size(), 38);
    EXPECT_EQ(counts(), "6/8 6/8");
    EXPECT_EQ(own(),
              str(QStringLiteral("E%1=2|2024-03-05|2024-06-30|Desk 3|0042|A-17|P1|14:07|%2|%3").arg(p, s, issued)));
    EXPECT_TRUE(db().isLinkedTo(key, 5, person));
    EXPECT_EQ(value(key, "embs"), "A-17\x0B\t");
    EXPECT_NE(UniquePiecesUnit::findPiece(key, QStringLiteral("A-17")), 0);
    line = lastLine();
    EXPECT_EQ(names(line), "a,d,d2,o,dest,u2,u,cnt,stock,emb,utc,protid,sqnr,lig,r");
    EXPECT_EQ(item(line, "a"), "Trans2");
    EXPECT_EQ(item(line, "dest"), HistoryUnit::objectTextOf(person));
    EXPECT_EQ(item(line, "u2"), HistoryUnit::makeObjectText(1, user, "Chef"));
    EXPECT_EQ(item(line, "cnt"), "2");
    EXPECT_EQ(item(line, "stock"), "6/8");
    EXPECT_EQ(item(line, "emb"), "A-17");
    EXPECT_EQ(item(line, "protid"), "P1");
    EXPECT_EQ(item(line, "sqnr"), "0042");
    EXPECT_EQ(item(line, "lig"), issued.toUtf8());
    EXPECT_EQ(item(line, "r"), "Desk 3");

    // Loss of one: off the person, onto the lost holder; stock unchanged.
    auto loss = keyOrder(tmLost, anna, lost, 1, -1);
    loss->previousLineGuid = issued;
    loss->entryDate = QStringLiteral("2024-03-05");
    loss->copyId = QStringLiteral("A-17");
    loss->remark = QStringLiteral("verloren");
    ASSERT_TRUE(loss->execute());
    const QString lostGuid = loss->lineGuid;
    EXPECT_EQ(counts(), "6/8 6/8");
    EXPECT_EQ(own(), str(QStringLiteral("E%1=1|2024-03-05|2024-06-30|Desk 3|0042|A-17|P1|14:07|%2|%3;"
                                        "F%1=1|2024-03-05||verloren||A-17||14:07|0|%4")
                             .arg(p, s, issued, lostGuid)));
    line = lastLine();
    EXPECT_EQ(names(line), "a,d,d2,o,src,u,cnt,stock,emb,utc,lig,prelig,r");
    EXPECT_EQ(item(line, "a"), "Trans5");
    EXPECT_EQ(item(line, "src"), HistoryUnit::objectTextOf(person));
    EXPECT_EQ(item(line, "stock"), "6/8");
    EXPECT_EQ(item(line, "lig"), lostGuid.toUtf8());
    EXPECT_EQ(item(line, "prelig"), issued.toUtf8());

    // Found again: back into stock and cabinet; the lost holding is gone.
    auto found = keyOrder(tmFound, lost, storage, 1, +1);
    found->previousLineGuid = lostGuid;
    found->entryDate = QStringLiteral("2024-03-05");
    found->cabinetId = cabinet;
    ASSERT_TRUE(found->execute());
    EXPECT_EQ(counts(), "7/8 7/8");
    EXPECT_EQ(own(),
              str(QStringLiteral("E%1=1|2024-03-05|2024-06-30|Desk 3|0042|A-17|P1|14:07|%2|%3").arg(p, s, issued)));
    line = lastLine();
    EXPECT_EQ(names(line), "a,d,d2,o,src,u,cnt,stock,utc,prelig");
    EXPECT_EQ(item(line, "a"), "Trans6");
    EXPECT_EQ(item(line, "src"), HistoryUnit::objectTextOf(person)) << "the line names who had lost the key";
    EXPECT_EQ(item(line, "stock"), "7/8");

    // Defect: out of stock, cabinet count and cabinet total; held by the defect holder.
    auto defect1 = keyOrder(tmDamaged, storage, defect, 1, -1);
    defect1->cabinetId = cabinet;
    ASSERT_TRUE(defect1->execute());
    const QString defectGuid = defect1->lineGuid;
    EXPECT_EQ(counts(), "6/8 6/7");
    EXPECT_TRUE(ownText().endsWith(QStringLiteral(";G0=1|2024-03-05||||||14:07|%1|%2").arg(s, defectGuid))) << own();
    line = lastLine();
    EXPECT_EQ(names(line), "a,d,d2,o,u,cnt,stock,utc,lig");
    EXPECT_EQ(item(line, "a"), "Trans4");

    // Not defect: back into stock and both cabinet counters.
    auto repaired = keyOrder(tmNotDamaged, defect, storage, 1, +1);
    repaired->previousLineGuid = defectGuid;
    repaired->entryDate = QStringLiteral("2024-03-05");
    ASSERT_TRUE(repaired->execute());
    EXPECT_EQ(counts(), "7/8 7/8");
    EXPECT_FALSE(ownText().contains(QStringLiteral("G0=")));
    EXPECT_EQ(item(lastLine(), "a"), "Trans7");

    // Return the last piece: the holding and the person's link go.
    auto ret = keyOrder(tmReturn, anna, storage, 1, +1);
    ret->previousLineGuid = issued;
    ret->entryDate = QStringLiteral("2024-03-05");
    ret->entryDocumentNumber = QStringLiteral("0042");
    ASSERT_TRUE(ret->execute());
    EXPECT_EQ(counts(), "8/8 8/8");
    EXPECT_EQ(own(), str(QString()));
    EXPECT_FALSE(db().isLinkedTo(key, 5, person));
    line = lastLine();
    EXPECT_EQ(names(line), "a,d,d2,o,src,u,cnt,stock,utc,prelig");
    EXPECT_EQ(item(line, "a"), "Trans3");
    EXPECT_EQ(item(line, "stock"), "8/8");
    EXPECT_EQ(historyLines().size(), 7);

    // All of it is on disk: another store on the file sees the same.
    auto second = std::make_unique<TMiniDB>();
    ASSERT_TRUE(second->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(second->getValue(key, "cnt"), "8");
}

TEST_F(TransferTest, AKeyWithoutCountedStockStaysUncounted)
{
    const int64_t loose = add(4, "K2");
    auto issue = order(tmIssue, {owStandardStorage, 0}, {owAPerson, person}, 1, -1);
    issue->itemId = loose;
    ASSERT_TRUE(issue->execute());
    EXPECT_TRUE(value(loose, "cnt").isEmpty()) << value(loose, "cnt").constData();
    EXPECT_TRUE(value(loose, "total").isEmpty()) << value(loose, "total").constData();
    EXPECT_NE(db().getValueW(loose, "own"), QString()) << "the holder has the key all the same";
    auto back = order(tmReturn, {owAPerson, person}, {owStandardStorage, 0}, 1, 1);
    back->itemId = loose;
    ASSERT_TRUE(back->execute());
    EXPECT_TRUE(value(loose, "cnt").isEmpty());
    EXPECT_TRUE(value(loose, "total").isEmpty());
}

TEST_F(TransferTest, KindsThatCannotRunChangeNothing)
{
    const QByteArray before = readFile(dataPath());
    for (int kind : {0, 8, 12}) {
        auto o =
            keyOrder(static_cast<TransferModeType>(kind), {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        EXPECT_FALSE(o->execute()) << kind;
        EXPECT_FALSE(o->executed);
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(QString::number(kind == 0 ? 2 : 3))) << kind;
    }
    EXPECT_EQ(readFile(dataPath()), before);
    EXPECT_TRUE(historyLines().isEmpty());
}

TEST_F(TransferTest, RefusedRightChangesNothing)
{
    struct Case
    {
        TransferModeType kind;
        TUserAuthIndex right;
    };
    const Case cases[] = {{tmOrder, UserCanKeyOrder},      {tmIssue, UserCanKeyIssue}, {tmReturn, UserCanKeyReturn},
                          {tmDamaged, UserCanKeyOrder},    {tmLost, UserCanKeyLost},   {tmFound, UserCanKeyLost},
                          {tmNotDamaged, UserCanKeyReturn}};
    const QByteArray before = readFile(dataPath());
    for (const Case& c : cases) {
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        UserAuthUnit::CurrentUserAuth().rights[c.right] = UaNo;
        m_ui->dialogs.clear();
        auto o = keyOrder(c.kind, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        o->cabinetId = cabinet;
        EXPECT_FALSE(o->execute()) << c.kind;
        EXPECT_EQ(m_ui->dialogs.lastText(),
                  UnitMorvek100::getText(65) + QLatin1Char('\r') + UserAuthUnit::missingRightText(c.right))
            << c.kind;
        // The batch is refused before anything is booked, even when the refused order comes last.
        TTransferOrderList batch;
        batch.add(keyOrder(tmOrder, {owManu, 0}, {owStandardStorage, cabinet}, 1, +1).release());
        batch.add(o.release());
        if (c.right == UserCanKeyOrder)
            batch.at(0)->kind = tmIssue;
        int32_t failed = -1;
        TDoneTransfersList done;
        TTransferBatchResult result;
        EXPECT_FALSE(batch.executeAll(failed, &done, &result));
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(result.bookedCount, 0);
        EXPECT_EQ(done.count(), 0);
    }
    EXPECT_EQ(readFile(dataPath()), before);
    EXPECT_TRUE(historyLines().isEmpty());
}

TEST_F(TransferTest, RightLimitedToCabinetsChecksEveryCabinetTouched)
{
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().link(user, cabinet, 1, 8);
        db().link(key, other, 4, 8);
    }
    UserAuthUnit::CurrentUserAuth().rights[UserCanKeyIssue] = UaAssignedCabinet;
    auto fromOther = keyOrder(tmIssue, {owStandardStorage, other}, {owAPerson, person}, 1, -1);
    fromOther->cabinetId = other;
    EXPECT_FALSE(fromOther->execute());
    EXPECT_EQ(value(key, "cnt"), "5");
    // The order's own cabinet is assigned, but the storage it takes from is not.
    auto mixed = keyOrder(tmIssue, {owStandardStorage, other}, {owAPerson, person}, 1, -1);
    mixed->cabinetId = cabinet;
    EXPECT_FALSE(mixed->execute());
    auto fromOwn = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
    fromOwn->cabinetId = cabinet;
    EXPECT_TRUE(fromOwn->execute());
    EXPECT_EQ(value(key, "cnt"), "4");

    TTransferOrderList list;
    list.add(fromOther.release());
    list.add(fromOwn.release());
    const auto denied = list.cabinetsDenied(tmIssue);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->ids(), std::vector<int64_t>{other});
    QString text;
    list.cabinetsDeniedText(text, tmIssue);
    // The refusal names the key besides the cabinet: which row of the basket to change.
    EXPECT_EQ(text, QStringLiteral("\rTresor: K1"));
}

TEST_F(TransferTest, AnIssueOrReturnNamingACabinetTheKeyDoesNotHangInBooksNothingAndNamesBoth)
{
    // The key hangs in "Schrank" only. An administrator may hand over from every cabinet, a desk user from
    // "Tresor" alone: neither takes the key from "Tresor" nor puts it back there.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().link(user, other, 1, 8);
    }
    QString guid;
    {
        auto held = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        held->cabinetId = cabinet;
        ASSERT_TRUE(held->execute());
        guid = held->lineGuid;
    }
    const QString told = UnitMorvek100Win::getText(17).arg(QStringLiteral("K1"), QStringLiteral("Tresor"));
    struct Case
    {
        const char* name;
        TransferModeType kind;
        int64_t storage;   // the cabinet taken from (issue) or put into (return)
        int64_t cabinetId; // the order's own cabinet
    };
    const Case cases[] = {
        {"issue from the other cabinet", tmIssue, other, other},
        {"issue counted in its cabinet, booked as from the other", tmIssue, cabinet, other},
        {"issue booked from its cabinet, counted in the other", tmIssue, other, cabinet},
        {"return into the other cabinet", tmReturn, other, other},
    };
    for (const TUserAuthorisation rights : {UaYesAll, UaAssignedCabinet}) {
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        UserAuthUnit::CurrentUserAuth().rights[UserCanKeyIssue] = rights;
        UserAuthUnit::CurrentUserAuth().rights[UserCanKeyReturn] = rights;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rights == UaYesAll ? ", administrator" : ", desk"));
            const QByteArray before = readFile(dataPath());
            const int linesBefore = historyLines().size();
            const bool issue = c.kind == tmIssue;
            auto o = issue ? keyOrder(tmIssue, {owStandardStorage, c.storage}, {owAPerson, person}, 1, -1)
                           : keyOrder(tmReturn, {owAPerson, person}, {owStandardStorage, c.storage}, 1, +1);
            o->cabinetId = c.cabinetId;
            o->entryGuid = issue ? QString() : guid;
            m_ui->dialogs.clear();
            EXPECT_FALSE(o->execute());
            EXPECT_EQ(str(m_ui->dialogs.lastText()), str(told));
            EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
            // In a batch the order is refused before the first booking, wherever it stands.
            TTransferOrderList batch;
            auto fine = keyOrder(tmOrder, {owManu, 0}, {owStandardStorage, cabinet}, 1, +1);
            fine->cabinetId = cabinet;
            batch.add(fine.release());
            batch.add(o.release());
            int32_t failed = -1;
            TDoneTransfersList done;
            TTransferBatchResult result;
            m_ui->dialogs.clear();
            EXPECT_FALSE(batch.executeAll(failed, &done, &result));
            EXPECT_EQ(failed, 1);
            EXPECT_EQ(result.bookedCount, 0);
            EXPECT_EQ(str(m_ui->dialogs.lastText()), str(told));
            EXPECT_EQ(readFile(dataPath()), before) << "nothing booked";
            EXPECT_EQ(historyLines().size(), linesBefore);
            EXPECT_EQ(counts(), "4/5 4/5");
            EXPECT_TRUE(link("ct", other).isEmpty());
        }
    }
    // The holding came from the key's own cabinet and goes back into it.
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    auto back = keyOrder(tmReturn, {owAPerson, person}, {owStandardStorage, cabinet}, 1, +1);
    back->cabinetId = cabinet;
    back->entryGuid = guid;
    EXPECT_TRUE(back->execute());
    EXPECT_EQ(counts(), "5/5 5/5");
}

TEST_F(TransferTest, AKeyInNoActiveCabinetIsHandedOverWhateverCabinetItsHoldingNames)
{
    // Holdings of older data name the cabinet they came from though the key hangs in none (any more): their
    // return has no other cabinet to go to, so the named one is kept, as it is when the key's only cabinet
    // was made inactive.
    for (const bool inactive : {false, true}) {
        SCOPED_TRACE(inactive ? "cabinet inactive" : "no cabinet");
        {
            TWriteAccess access(db(), ProgramOwnWrite);
            TUpdateBracket bracket(db());
            if (inactive)
                db().deactivateRecord(cabinet);
            else
                db().unlink(key, cabinet, 4, 8);
        }
        auto issue = keyOrder(tmIssue, {owStandardStorage, other}, {owAPerson, person}, 1, -1);
        issue->cabinetId = other;
        m_ui->dialogs.clear();
        ASSERT_TRUE(issue->execute());
        auto back = keyOrder(tmReturn, {owAPerson, person}, {owStandardStorage, other}, 1, +1);
        back->cabinetId = other;
        back->entryGuid = issue->lineGuid;
        EXPECT_TRUE(back->execute());
        EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
        EXPECT_EQ(value(key, "cnt"), "5");
        if (!inactive) {
            TWriteAccess access(db(), ProgramOwnWrite);
            TUpdateBracket bracket(db());
            db().link(key, cabinet, 4, 8);
        }
    }
}

TEST_F(TransferTest, BatchFailingHalfWayKeepsEarlierBookingsAndSaysSo)
{
    TTransferOrderList batch;
    for (int i = 0; i < 3; ++i) {
        auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        o->referenceNumber = 10 + i;
        batch.add(o.release());
    }
    batch.at(1)->kind = tmNone;
    int32_t failed = -1;
    TDoneTransfersList done;
    TTransferBatchResult result;
    EXPECT_FALSE(batch.executeAll(failed, &done, &result));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(result.failedIndex, 1);
    EXPECT_EQ(result.bookedCount, 1);
    EXPECT_TRUE(result.partlyBooked());
    EXPECT_EQ(result.text(3), QStringLiteral("Handover 2 of 3 could not be booked. The 1 handovers before it stay "
                                             "booked; there is no undo."));
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0)->referenceNumber, 10);
    EXPECT_TRUE(batch.at(0)->executed);
    EXPECT_FALSE(batch.at(2)->executed);
    // The first booking was saved; the third never ran.
    auto second = std::make_unique<TMiniDB>();
    ASSERT_TRUE(second->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(second->getValue(key, "cnt"), "4");
    EXPECT_EQ(historyLines().size(), 1);

    batch.at(1)->kind = tmIssue;
    batch.at(0)->kind = tmIssue;
    TDoneTransfersList all;
    EXPECT_TRUE(batch.executeAll(failed, &all, &result));
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(result.bookedCount, 3);
    EXPECT_EQ(all.count(), 3);
    EXPECT_EQ(value(key, "cnt"), "1");
}

TEST_F(TransferTest, LockedRecordOrBlockedFileBooksNothing)
{
    StoreWorker worker;
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("lock-record"), QString::number(person), QStringLiteral("x@pc2")}),
              "ready");
    auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
    EXPECT_FALSE(o->execute());
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc2")));
    EXPECT_EQ(worker.finish(), 0);
    EXPECT_EQ(value(key, "cnt"), "5");

    StoreWorker holder;
    ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), "ready");
    TTransferOrderList batch;
    batch.add(keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1).release());
    int32_t failed = 0;
    EXPECT_FALSE(batch.executeAll(failed, nullptr));
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(m_ui->dialogs.lastText(), AccessProtectUnit::refusalText());
    EXPECT_EQ(holder.finish(), 0);
    db().reloadDB();
    EXPECT_EQ(value(key, "cnt"), "5");
    EXPECT_TRUE(historyLines().isEmpty());
}

// A booking refused because another workstation holds the write lock is told once, in the user's language, with
// what to do, and not in the words of the lock underneath; once the data folder was swapped, every later booking
// tells that, not that another user blocks the file.
TEST_F(TransferTest, ARefusedBookingTellsOnceWhatStandsInTheWay)
{
    AccessProtectUnit::setRetryPolicy(2, 10);
    const auto book = [&](const char* what, const char* told) {
        m_ui->dialogs.clear();
        auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        EXPECT_FALSE(o->execute()) << what;
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << what << ": " << m_ui->dialogs.lastText().toStdString();
        const QString text = m_ui->dialogs.lastText();
        EXPECT_TRUE(text.contains(QString::fromUtf8(told))) << what << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Cannot")) || text.contains(QStringLiteral(".wpf")) ||
                     text.contains(QStringLiteral("blocked by another user")))
            << what << ": " << text.toStdString();
    };
    {
        StoreWorker holder;
        ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), "ready");
        {
            ScopedLanguage english(langEnglish, langGerman);
            book("lock held, English", "another workstation right now. Wait a moment and try again");
        }
        {
            ScopedLanguage german(langGerman, langEnglish);
            book("lock held, German", "anderen Arbeitsplatz geändert. Warten Sie einen Moment");
        }
        EXPECT_EQ(holder.finish(), 0);
    }
    const QString moved = folder() + QStringLiteral(".moved");
    ASSERT_TRUE(QDir().rename(folder(), moved));
    ASSERT_TRUE(QDir().mkpath(folder()));
    ScopedLanguage english(langEnglish, langGerman);
    for (const char* what : {"first booking after the swap", "second booking after the swap", "third"})
        book(what, "replaced by another one");
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("start it again"))) << m_ui->dialogs.lastText().toStdString();
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    ASSERT_TRUE(QDir().rename(moved, folder()));
}

// A booking and its history line go together: a log that cannot take the line refuses the booking, told in an
// error box in the user's language that says why and that the handover was not booked.
TEST_F(TransferTest, ABookingWhoseHistoryLineCannotBeWrittenIsRefused)
{
    const QString log = folder() + QStringLiteral("/Log2024.vlg");
    const QString outside = folder() + QStringLiteral("/outside.txt");
    writeFile(outside, "theirs");
    const QByteArray dataBefore = readFile(db().path());
    const auto refuseOpen = [&](int error) {
        writeFile(log, "");
        LogFilesUnit::setOpenFaultForTest([=](const QString& name) { return name == log ? error : 0; });
    };
    struct Case
    {
        const char* what;
        bool modeOnly; // the file's mode does not stop the superuser
        uint8_t language;
        std::function<void()> plant;
        const char* told;
    };
    const Case cases[] = {
        {"a link where the log belongs", false, langEnglish, [&] { ASSERT_TRUE(QFile::link(outside, log)); },
         "A link, or something other than the program puts there, stands in this place. It is neither read nor "
         "written. The handover was not booked, as its line cannot be written into the history."},
        {"a log that cannot be opened for writing", true, langEnglish,
         [&] {
             writeFile(log, "");
             ASSERT_TRUE(QFile::setPermissions(log, QFile::ReadOwner));
         },
         "This user may not write into the log file. The handover was not booked"},
        {"a log the user may not write", false, langGerman, [&] { refuseOpen(EACCES); },
         "In die Protokolldatei darf dieser Benutzer nicht schreiben. Die Übergabe wurde nicht gebucht"},
        {"a log on a full disk", false, langEnglish, [&] { refuseOpen(ENOSPC); },
         "The disk of the log file is full. The handover was not booked"},
    };
    for (const Case& c : cases) {
        if (c.modeOnly && ::getuid() == 0)
            continue;
        ScopedLanguage language(c.language, c.language == langGerman ? langEnglish : langGerman);
        QFile::remove(log);
        HistoryUnit::historyLogs().clear();
        HistoryUnit::forgetToldFaults();
        c.plant();
        m_ui->dialogs.clear();
        auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        EXPECT_FALSE(o->execute()) << c.what;
        LogFilesUnit::setOpenFaultForTest(nullptr);
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << c.what;
        const platform::MessageRequest& box = m_ui->dialogs.shown().last();
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.told)) && box.text.endsWith(log))
            << c.what << ": " << str(box.text);
        EXPECT_EQ(box.kind, platform::MessageKind::Error) << c.what;
        EXPECT_EQ(box.caption, MsgDlgUnit::captionOf(MsgDlgUnit::mtError)) << c.what;
        EXPECT_FALSE(box.text.contains(QStringLiteral("File write error"))) << c.what;
        EXPECT_EQ(readFile(db().path()), dataBefore) << c.what;
        db().reloadDB();
        EXPECT_EQ(value(key, "cnt"), "5") << c.what;
        EXPECT_TRUE(ownText().isEmpty()) << c.what;
        EXPECT_EQ(readFile(outside), "theirs") << c.what;
    }
    QFile::remove(log);
    HistoryUnit::historyLogs().clear();
    auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
    EXPECT_TRUE(o->execute());
    EXPECT_EQ(historyLines().size(), 1);
}

// The history file's place is refused only after the booking was checked, while its line is held (another user
// puts a link there meanwhile): the booking is refused whole, with one box, and nothing of it is saved.
TEST_F(TransferTest, ABookingWhoseHistoryFileIsRefusedBeforeItsSaveSavesNothing)
{
    const QString log = folder() + QStringLiteral("/Log2024.vlg");
    const QString outside = folder() + QStringLiteral("/outside.txt");
    writeFile(outside, "theirs");
    ASSERT_TRUE(keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1)->execute());
    const QByteArray dataBefore = readFile(db().path());
    const QByteArray logBefore = readFile(log);
    ScopedLanguage english(langEnglish, langGerman);
    m_ui->dialogs.clear();
    {
        TransferInternal::THeldBookings scope(db(), ProgramOwnWrite);
        ASSERT_TRUE(scope.granted());
        auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        ASSERT_TRUE(o->execute()) << "inside the caller's bracket nothing is saved yet";
        ASSERT_TRUE(QFile::rename(log, log + QStringLiteral(".aside")));
        ASSERT_TRUE(QFile::link(outside, log));
        EXPECT_FALSE(scope.finish());
    }
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("The handover was not booked"))) << str(m_ui->dialogs.lastText());
    EXPECT_EQ(readFile(db().path()), dataBefore);
    EXPECT_EQ(value(key, "cnt"), "4") << "the store in memory holds what the file holds";
    EXPECT_EQ(readFile(log + QStringLiteral(".aside")), logBefore);
    EXPECT_EQ(readFile(outside), "theirs");
}

// Another local user puts a named pipe in the place of a file of the shared data folder: the step that reaches it
// ends at once, refused in a box that names the file, and holds no lock that would keep another workstation out.
TEST_F(TransferTest, ANamedPipeInTheDataFolderStopsNoStep)
{
    const auto book = [&] { keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1)->execute(); };
    const QString travel = folder() + QStringLiteral("/TimeTravel/");
    const struct
    {
        const char* what;
        QString path;
        std::function<void()> step;
    } cases[] = {
        {"history file", folder() + QStringLiteral("/Log2024.vlg"), book},
        {"write lock file", folder() + QStringLiteral("/Data.wpf"), book},
        {"record lock file", folder() + QStringLiteral("/Data.wpi"), [&] { db().lockRecord(key, true, 0, false); }},
        {"change table", {}, book},
        {"run mark",
         TItemsLock::runMarkPath(folder() + QStringLiteral("/Data.wpi"),
                                 ItemLockUnit::userIdentity() + "@@" + ItemLockUnit::instanceTag()),
         [&] { TMiniDB().open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")); }},
        {"data file", dataPath(), [&] { db().reloadDB(); }},
    };
    ScopedLanguage english(langEnglish, langGerman);
    for (const auto& c : cases) {
        QString path = c.path;
        if (path.isEmpty()) {
            ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), travel));
            path = db().changeLog()->snapshotPathFor(ParamsUnit::nowUtc());
            path.replace(QStringLiteral(".vdb"), QStringLiteral(".tbl"));
        }
        const QByteArray before = readFile(path);
        m_ui->dialogs.clear();
        {
            PlantedPipe pipe(path);
            ASSERT_TRUE(pipe.planted()) << c.what;
            QElapsedTimer taken;
            taken.start();
            c.step();
            EXPECT_LT(taken.elapsed(), HangMs) << "waited for the other end: " << c.what;
            const auto& shown = m_ui->dialogs.shown();
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                    [&](const platform::MessageRequest& box) {
                                        return box.kind == platform::MessageKind::Error && box.text.endsWith(path);
                                    }))
                << c.what << ": " << str(m_ui->dialogs.lastText());
        }
        if (!before.isEmpty())
            writeFile(path, before);
        db().setChangeLog(nullptr);
        StoreWorker other;
        EXPECT_EQ(other.start(folder(), {QStringLiteral("hold-wpf")}), "ready") << c.what;
        EXPECT_EQ(other.finish(), 0) << c.what;
    }
}

// A refusal met under the write lock is told once the lock is released: while one run's box stands (its user away
// from the desk), another run books. The box names the real cause, the place, and no second box follows it.
TEST_F(TransferTest, ABoxStandingForARefusalHoldsNoLockOtherRunsNeed)
{
    const QString wpi = folder() + QStringLiteral("/Data.wpi");
    const QString outside = folder() + QStringLiteral("/outside.txt");
    // The worker books by the real clock, not by the test's.
    const QString history =
        folder() + QStringLiteral("/Log%1.vlg").arg(QDateTime::currentDateTimeUtc().date().year());
    writeFile(outside, "theirs");
    const QStringList edit{QStringLiteral("set-value"), QString::number(key), QStringLiteral("Name"),
                           QStringLiteral("taken"), QStringLiteral("bob@pc3")};
    const QStringList booking{QStringLiteral("book-logged"), QString::number(key), QString::number(person),
                              QStringLiteral("1"), QStringLiteral("bob@pc3")};
    const struct
    {
        const char* what;
        QString path;
        bool pipe;
        QStringList command;
    } cases[] = {
        {"named pipe for the record locks", wpi, true, edit},
        {"link for the record locks", wpi, false, edit},
        {"named pipe for the year's history", history, true, booking},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = readFile(c.path);
        QFile::remove(c.path);
        std::optional<PlantedPipe> pipe;
        if (c.pipe)
            pipe.emplace(c.path);
        else
            ASSERT_TRUE(QFile::link(outside, c.path));
        qputenv("MORVEK_WORKER_BOXES", "wait");
        StoreWorker refused;
        ASSERT_TRUE(refused.launch(folder(), c.command));
        const QByteArray box = refused.nextLine();
        qunsetenv("MORVEK_WORKER_BOXES");
        EXPECT_TRUE(box.startsWith("box ") && box.contains(c.path.toUtf8())) << box.constData();
        pipe.reset();
        QFile::remove(c.path);
        if (!before.isEmpty())
            writeFile(c.path, before);

        const int cntBefore = value(key, "cnt").toInt();
        EXPECT_TRUE(keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1)->execute());
        EXPECT_EQ(value(key, "cnt").toInt(), cntBefore - 1);

        QList<QByteArray> more;
        refused.release();
        for (QByteArray line = refused.nextLine(); line.startsWith("box "); line = refused.nextLine()) {
            more.append(line);
            refused.release();
        }
        EXPECT_TRUE(more.isEmpty()) << more.join('\n').constData();
        EXPECT_NE(refused.finish(), -1);
    }
    EXPECT_EQ(readFile(outside), "theirs");
}

// Another local user swaps the data folder with a link to a folder of theirs as fast as they can while keys are
// issued, each booking a start of the program of its own: a booking reported done has its history line in the
// folder its data file was saved in, and nothing is made or written in their folder.
TEST_F(TransferTest, EveryBookingDoneUnderAFolderSwapHasItsHistoryLine)
{
    QTemporaryDir theirDir;
    const QString theirs = theirDir.path();
    writeFile(theirs + QStringLiteral("/Log2024.vlg"), "their history\n");
    const std::string theirsBefore = treeContents(theirs);
    stockKey(100);
    AccessProtectUnit::setRetryPolicy(1, 0);
    FolderSwapper swapper;
    ASSERT_TRUE(swapper.begin(folder(), theirs));
    int done = 0;
    // A loaded machine can let the swapper win every race of a short run; go on until a booking got through, so
    // the run always says something about a booking reported done.
    for (int round = 0; round < 25 || (done == 0 && round < 250); ++round) {
        swapper.start();
        auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        done += o->execute() ? 1 : 0;
        ASSERT_TRUE(swapper.stop()) << round;
        // The next start, on the folder as it stands now.
        HistoryUnit::historyLogs().clear();
        HistoryUnit::historyLogs().setProtection(nullptr);
        UnitMorvek100::freeMainDB();
        m_db = &UnitMorvek100::createMainDB();
        ASSERT_TRUE(m_db->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek"))) << round;
        HistoryUnit::historyLogs().setProtection(db().accessProtection());
        HistoryUnit::setHistoryFolder(folder());
    }
    EXPECT_EQ(swapper.finish(), 0);
    EXPECT_EQ(treeContents(theirs), theirsBefore);
    int lines = 0;
    for (const QByteArray& l : historyLines())
        lines += item(l, "a") == "Trans2" ? 1 : 0;
    EXPECT_EQ(lines, done);
    EXPECT_EQ(value(key, "cnt"), QByteArray::number(100 - done));
    EXPECT_GT(done, 0);
}

// Another local user flips the year's history file and a link to a file of theirs under its name as fast as they
// can while keys are issued: every booking reported done has its history line, none refused left a trace, their
// file is never written, and every refused booking is answered, in one error box of its own. The place itself is
// told at most once besides: where the program first meets the link while writing lines the data file still owes
// the history, a write no booking waits for, the booking goes through and the place is told as such a fault is.
TEST_F(TransferTest, EveryBookingDoneWhileTheHistoryFileFlipsHasItsLineAndEveryRefusalIsAnswered)
{
    ScopedLanguage english(langEnglish, langGerman);
    const QString log = folder() + QStringLiteral("/Log2024.vlg");
    QTemporaryDir theirDir;
    const QString theirs = theirDir.path() + QStringLiteral("/Log2024.vlg");
    writeFile(theirs, "their history\n");
    stockKey(100);
    const auto issue = [&] { return keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1)->execute(); };
    ASSERT_TRUE(issue());
    m_ui->dialogs.clear();
    FolderSwapper swapper;
    ASSERT_TRUE(swapper.begin(log, theirs));
    swapper.start();
    int done = 1;
    int refused = 0;
    // Until both outcomes were seen, so that a loaded machine cannot make the run say nothing.
    for (int i = 0; i < 40 || ((refused == 0 || done == 1) && i < 400); ++i)
        (issue() ? done : refused) += 1;
    ASSERT_TRUE(swapper.stop());
    EXPECT_EQ(swapper.finish(), 0);
    EXPECT_EQ(readFile(theirs), "their history\n");
    int lines = 0;
    for (const QByteArray& l : historyLines())
        lines += item(l, "a") == "Trans2" ? 1 : 0;
    EXPECT_EQ(lines, done) << refused << " refused";
    db().reloadDB();
    EXPECT_EQ(value(key, "cnt"), QByteArray::number(100 - done));
    EXPECT_EQ(ownText().count(QLatin1Char(';')) + 1, done);
    const QString placeTold = FileCtrl2::placeRefusalText(log, false, true);
    int refusals = 0, places = 0;
    for (const platform::MessageRequest& shown : m_ui->dialogs.shown()) {
        EXPECT_EQ(shown.kind, platform::MessageKind::Error) << str(shown.text);
        EXPECT_EQ(shown.caption, MsgDlgUnit::captionOf(MsgDlgUnit::mtError)) << str(shown.text);
        if (shown.text.contains(QStringLiteral("The handover was not booked"))) {
            ++refusals;
        } else {
            EXPECT_EQ(shown.text, placeTold);
            ++places;
        }
    }
    EXPECT_EQ(refusals, refused);
    EXPECT_LE(places, 1);
    EXPECT_GT(refused, 0);
}

// Another local user flips the year's folder of the change tables and a link to a folder of theirs while keys are
// issued: every booking goes through, the versions refused meanwhile wait in order and are written once the folder
// is back, so the table holds those of the same bookings without a flip; each kind of fault is told once.
TEST_F(TransferTest, ChangeTableLinesRefusedWhileTheYearsFolderFlipsAreWrittenOnceItIsBack)
{
    ScopedLanguage english(langEnglish, langGerman);
    const QString year = folder() + QStringLiteral("/TimeTravel/2024");
    const QString table = year + QStringLiteral("/2024-03.tbl");
    ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), folder() + QStringLiteral("/TimeTravel/")));
    QTemporaryDir theirDir;
    writeFile(theirDir.path() + QStringLiteral("/2024-03.tbl"), "their table\r\n");
    const std::string theirsBefore = treeContents(theirDir.path());
    const auto issue = [&] { return keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1)->execute(); };
    // The table's lines in order, the entries' time stamps left out.
    const auto tableLines = [&] {
        QList<QByteArray> lines;
        for (const QByteArray& l : readFile(table).split('\n'))
            if (l.contains('\t'))
                lines.append(l.mid(l.indexOf(';')));
        return lines;
    };
    ASSERT_TRUE(issue());
    const qsizetype first = tableLines().size();
    ASSERT_TRUE(issue());
    const QList<QByteArray> two = tableLines();
    const qsizetype perBooking = two.size() - first;
    ASSERT_GT(perBooking, 0);
    m_ui->dialogs.clear();
    FolderSwapper swapper;
    ASSERT_TRUE(swapper.begin(year, theirDir.path()));
    swapper.start();
    constexpr int Bookings = 30;
    for (int i = 0; i < Bookings; ++i)
        EXPECT_TRUE(issue()) << i;
    ASSERT_TRUE(swapper.stop());
    EXPECT_EQ(swapper.finish(), 0);
    ASSERT_TRUE(issue());
    const QList<QByteArray> after = tableLines();
    EXPECT_EQ(after.size(), first + perBooking * (Bookings + 2));
    // The same versions in the same order as bookings without a flip make: each booking's lines as the second's,
    // but for the stock they name.
    for (qsizetype i = first; i + perBooking <= after.size(); i += perBooking)
        for (qsizetype k = 0; k < perBooking; ++k)
            EXPECT_EQ(after.at(i + k).left(after.at(i + k).indexOf('\t')),
                      two.at(first + k).left(two.at(first + k).indexOf('\t')))
                << i;
    EXPECT_EQ(treeContents(theirDir.path()), theirsBefore);
    EXPECT_EQ(value(key, "cnt"), QByteArray::number(5 - Bookings - 3));
    std::map<QString, int> kinds; // a box's first words name its kind of fault
    for (const platform::MessageRequest& shown : m_ui->dialogs.shown())
        EXPECT_EQ(++kinds[shown.text.left(20)], 1) << str(shown.text);
    db().setChangeLog(nullptr);
}

// Two programs issuing the same key at once: every booking lands, in stock, holder list and history.
TEST_F(TransferTest, TwoProcessesBookingAtOnceLoseNothing)
{
    constexpr int PerWorker = 6;
    StoreWorker a;
    StoreWorker b;
    const QStringList args{QStringLiteral("book"), QString::number(key), QString::number(person),
                           QString::number(PerWorker)};
    ASSERT_EQ(a.start(folder(), args + QStringList{QStringLiteral("a@pc2")}), "ready");
    ASSERT_EQ(b.start(folder(), args + QStringList{QStringLiteral("b@pc3")}), "ready");
    a.release();
    b.release();
    EXPECT_EQ(a.nextLine(), "done " + QByteArray::number(PerWorker));
    EXPECT_EQ(b.nextLine(), "done " + QByteArray::number(PerWorker));
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
    db().reloadDB();
    EXPECT_EQ(value(key, "cnt"), QByteArray::number(5 - 2 * PerWorker));
    EXPECT_EQ(ownText().count(QLatin1Char(';')) + 1, 2 * PerWorker);
    int lines = 0;
    for (const QString& name : QDir(folder()).entryList({QStringLiteral("Log*.vlg")}))
        for (const QByteArray& l : historyLines(name.mid(3, 4).toInt()))
            lines += item(l, "a") == "Trans2" ? 1 : 0;
    EXPECT_EQ(lines, 2 * PerWorker);
}

// Another local user swaps the year's folder of the change tables for a link to a folder of theirs while keys are
// booked, and later puts it back: the bookings go through, nothing reaches their folder and the swap is told
// once; once the folder is back the change table takes the next booking again, also in the month's table that
// was due meanwhile. A swap that comes back is told again.
TEST_F(TransferTest, AChangeTableFolderSwappedWhileBookingIsToldOnceAndWrittenAgainOnceBack)
{
    const QString year = folder() + QStringLiteral("/TimeTravel/2024");
    const auto month = [&](const char* name) { return year + QStringLiteral("/2024-") + name; };
    ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), folder() + QStringLiteral("/TimeTravel/")));
    QTemporaryDir theirDir;
    writeFile(theirDir.path() + QStringLiteral("/2024-03.tbl"), "their table\r\n");
    const std::string theirsBefore = treeContents(theirDir.path());
    const auto book = [&](int day, int monthNumber) {
        m_ui->clock.setNow(QDateTime(QDate(2024, monthNumber, day), QTime(9, 0), Qt::UTC));
        auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        o->date = 2024 * 65536 + monthNumber * 256 + day;
        o->dateTimeText = QDate(2024, monthNumber, day).toString(Qt::ISODate) + QStringLiteral("\u00a009:00");
        return o->execute();
    };
    const auto told = [&] {
        QStringList texts;
        for (const auto& shown : m_ui->dialogs.shown())
            texts.append(shown.text);
        return texts.join(QStringLiteral(" | ")).toStdString();
    };
    ASSERT_TRUE(book(5, 3));
    const QByteArray march = readFile(month("03.tbl"));
    ASSERT_GE(march.count('\n'), 2);

    StoreWorker other;
    ASSERT_EQ(other.start(year, {QStringLiteral("trade"), theirDir.path()}), "ready");
    const auto trade = [&] {
        other.release();
        return other.nextLine() == "done";
    };
    m_ui->dialogs.clear();
    ASSERT_TRUE(trade());
    ASSERT_TRUE(QFileInfo(year).isSymLink());
    {
        ScopedLanguage english(langEnglish, langGerman);
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(book(6, 3)) << i;
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(book(2, 4)) << i;
    }
    EXPECT_EQ(value(key, "cnt"), "-16");
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << told();
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(year)) << told();
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("A link, or something other than the program puts "
                                                                 "there")) &&
                m_ui->dialogs.lastText().contains(QStringLiteral("The program tries again at every change.")))
        << told();

    ASSERT_TRUE(trade());
    ASSERT_TRUE(QFileInfo(year).isDir() && !QFileInfo(year).isSymLink());
    EXPECT_EQ(readFile(month("03.tbl")), march) << "nothing was written while a link stood there";
    EXPECT_FALSE(QFileInfo::exists(month("04.tbl")));
    EXPECT_TRUE(book(3, 4));
    EXPECT_GE(readFile(month("04.tbl")).count('\n'), 2) << "the month's table is made once the folder is back";
    EXPECT_TRUE(QFileInfo::exists(month("04.vdb")));
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << told();

    ASSERT_TRUE(trade());
    {
        ScopedLanguage german(langGerman, langEnglish);
        EXPECT_TRUE(book(4, 4));
        EXPECT_TRUE(book(4, 4));
    }
    ASSERT_EQ(m_ui->dialogs.shown().size(), 2) << "a swap that comes back is told again: " << told();
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("Das Programm versucht es bei jeder Änderung wieder.")))
        << told();
    ASSERT_TRUE(trade());
    const QByteArray april = readFile(month("04.tbl"));
    EXPECT_TRUE(book(5, 4));
    EXPECT_GT(readFile(month("04.tbl")).size(), april.size());
    EXPECT_EQ(m_ui->dialogs.shown().size(), 2) << told();
    EXPECT_EQ(other.finish(), 0);
    EXPECT_EQ(treeContents(theirDir.path()), theirsBefore);
    db().setChangeLog(nullptr);
}

// A history that cannot be read (another program keeps the year's file to itself) refuses every booking, each
// answered in the user's language; once it can be read again, the next booking is saved without logging in again.
TEST_F(TransferTest, AnUnreadableHistoryRefusesBookingsUntilItCanBeReadAgain)
{
    const QString log = folder() + QStringLiteral("/Log2024.vlg");
    writeFile(log, QByteArray("\x01\r\n", 3));
    HistoryUnit::historyLogs().clear();
    platform::ExclusiveFile holder;
    ASSERT_EQ(holder.open(log, false), platform::ExclusiveFile::OpenResult::Ok);
    const struct
    {
        uint8_t language;
        bool login; // the user logged in again before
        const char* told;
    } cases[] = {
        {langEnglish, false, "The log file cannot be read. The handover was not booked, as its line cannot be "
                             "written into the history. Once the file can be written again"},
        {langEnglish, false, "The log file cannot be read. The handover was not booked"},
        {langGerman, true, "Die Übergabe wurde nicht gebucht, weil ihre Zeile nicht in den Verlauf geschrieben "
                           "werden kann."},
    };
    for (const auto& c : cases) {
        ScopedLanguage language(c.language, c.language == langGerman ? langEnglish : langGerman);
        if (c.login)
            HistoryUnit::forgetToldFaults();
        m_ui->dialogs.clear();
        EXPECT_FALSE(keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1)->execute());
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << c.told;
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(QString::fromUtf8(c.told))) << m_ui->dialogs.lastText().toStdString();
        EXPECT_TRUE(m_ui->dialogs.lastText().endsWith(log));
    }
    EXPECT_EQ(value(key, "cnt"), "5");
    holder.close();
    m_ui->dialogs.clear();
    EXPECT_TRUE(keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1)->execute());
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(value(key, "cnt"), "4");
    EXPECT_EQ(historyLines().size(), 1);
}

// A program that books with the change table on, on a data folder where no change table was kept yet, ends
// cleanly with what it still holds at its end (its store, its change table, the folders kept open for them),
// whatever order the program's own ends run in; its bookings are in the month's change table.
TEST_F(TransferTest, ARunKeepingTheChangeTableEndsCleanly)
{
    ASSERT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/TimeTravel")));
    StoreWorker worker;
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("book-logged"), QString::number(key), QString::number(person),
                                      QStringLiteral("2"), QStringLiteral("w@pc2")}),
              "done 2");
    EXPECT_EQ(worker.finish(), 0);
    // The worker's own clock names the month.
    QStringList tables;
    for (QDirIterator it(folder() + QStringLiteral("/TimeTravel"), {QStringLiteral("*.tbl")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        tables.append(it.next());
    ASSERT_EQ(tables.size(), 1);
    EXPECT_GE(readFile(tables.first()).count('\n'), 3);
}

// The change table's folder belongs to another local user, who planted a link in it where this year's folder
// belongs: a run that books and is left to its end finds its change-table lines refused there once more at its end,
// tells so and ends cleanly, every time, with nothing written through the link. Its end read the language table after
// the program's own ends had freed it (valgrind: invalid reads), and some runs aborted.
TEST_F(TransferTest, ARunWhoseChangeTableFolderHoldsAPlantedLinkEndsCleanly)
{
    const QString travel = folder() + QStringLiteral("/TimeTravel");
    const QString outside = folder() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(travel));
    ASSERT_TRUE(QDir().mkpath(outside));
    // The worker books by the real clock: the link stands where its year's folder belongs.
    const QString year = QString::number(QDateTime::currentDateTimeUtc().date().year());
    ASSERT_TRUE(QFile::link(outside, travel + QLatin1Char('/') + year));
    const QStringList booking{QStringLiteral("book-logged"), QString::number(key), QString::number(person),
                              QStringLiteral("1"), QStringLiteral("w@pc2")};
    const QByteArray lost = LngUnit::translateGerman("Einige Änderungen konnten nicht in die Änderungstabelle").toUtf8();
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        StoreWorker worker;
        EXPECT_EQ(worker.start(folder(), booking), "done 1");
        EXPECT_EQ(worker.finish(), 0);
        const QByteArray errors = worker.errors();
        EXPECT_TRUE(errors.contains(lost)) << errors.toStdString();
        for (const char* fault : {"free()", "corrupted", "double free", "Sanitizer", "Segmentation"})
            EXPECT_FALSE(errors.contains(fault)) << errors.toStdString();
    }
    // Whether the end reads what is gone is seen under valgrind: every read of freed memory is an error there.
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        std::puts("[   NOTE   ] valgrind is not installed; the run's end was checked by its exit only");
    } else {
        QProcess checked;
        checked.start(valgrind, QStringList{QStringLiteral("-q"), QStringLiteral("--error-exitcode=97"),
                                            QStringLiteral(MORVEK_STORE_WORKER), folder()} +
                                    booking);
        ASSERT_TRUE(checked.waitForStarted(HangMs));
        checked.closeWriteChannel();
        ASSERT_TRUE(checked.waitForFinished(5 * HangMs));
        EXPECT_EQ(checked.readAllStandardOutput().trimmed(), "done 1");
        const QByteArray report = checked.readAllStandardError();
        EXPECT_EQ(checked.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(checked.exitCode(), 0) << report.toStdString();
        EXPECT_FALSE(report.contains("Invalid read")) << report.toStdString();
    }
    EXPECT_TRUE(QDir(outside).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

// Killed while it saves, a run leaves the data file and its logs apart unless the file carries the lines it still
// owes them. Bookings and record changes killed at named points of their save, and at random moments: after the
// next read of the file every change that stands has its history line and its change-table version, exactly once,
// and no line stands for a change that was not saved.
class KilledSaveTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), folder() + QStringLiteral("/TimeTravel/")));
        db().getRecordLine(key, keyBefore);
    }
    void TearDown() override
    {
        qunsetenv("MORVEK_WORKER_KILL_AT");
        db().setChangeLog(nullptr);
        PgmSet().dataFolder.clear();
        TransferTest::TearDown();
    }
    // Runs a worker command on the key until it ends: killed at killAt ("" for no kill point: then killed after
    // waitMs once it is ready). True when it was killed.
    bool runKilled(const QString& command, const QByteArray& killAt, int waitMs = 0)
    {
        qputenv("MORVEK_WORKER_KILL_AT", killAt);
        StoreWorker worker;
        QStringList args{command, QString::number(key)};
        if (command == QLatin1String("churn"))
            args << QString::number(person);
        args << QStringLiteral("1000") << QStringLiteral("w@pc2");
        const QByteArray ready = worker.start(folder(), args);
        qunsetenv("MORVEK_WORKER_KILL_AT");
        if (ready != "ready")
            return false;
        if (killAt.isEmpty()) {
            // The moment of the kill is what is drawn: it waits for nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            return worker.kill();
        }
        return worker.finish() == -2;
    }
    // The history's lines of every year, read back.
    QList<QByteArray> allHistory() const
    {
        QList<QByteArray> lines;
        for (const QString& name : QDir(folder()).entryList({QStringLiteral("Log*.vlg")}))
            lines += historyLines(name.mid(3, 4).toInt());
        return lines;
    }
    int count(const QList<QByteArray>& lines, const QByteArray& action) const
    {
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return item(l, "a") == action; }));
    }
    // The key's last version in the change table, as the table holds it.
    QByteArray lastVersionOfKey() const
    {
        QByteArray last;
        for (QDirIterator it(folder() + QStringLiteral("/TimeTravel"), {QStringLiteral("*.tbl")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            for (QByteArray raw : readFile(it.next()).split('\n')) {
                raw.chop(raw.endsWith('\r') ? 1 : 0);
                const QString line = LogFilesUnit::decodeLineText(raw);
                const qsizetype tab = line.indexOf(QLatin1Char('\t'));
                if (tab > 0 && line.left(tab).section(QLatin1Char(';'), 1, 1).toLongLong() == key)
                    last = line.mid(tab + 1).toUtf8();
            }
        return last;
    }
    // The next start after a kill, as the program makes it: the logs' folders set, the file opened, and no save
    // nor a second read; the open alone writes what the file owes the history and the change table.
    void startAnew()
    {
        UnitMorvek100::freeMainDB();
        HistoryUnit::historyLogs().setProtection(nullptr);
        HistoryUnit::setHistoryFolder(QString());
        PgmSet().dataFolder = folder() + QLatin1Char('/');
        m_db = &UnitMorvek100::createMainDB();
        ASSERT_TRUE(UnitMorvek100::openWithLogs(*m_db, folder(), [this] {
            return m_db->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek"));
        }));
    }
    // What every reader must find once the file was read again after a kill.
    void expectTogether(const std::string& when)
    {
        SCOPED_TRACE(when);
        startAnew();
        const QList<QByteArray> history = allHistory();
        EXPECT_EQ(QSet<QByteArray>(history.begin(), history.end()).size(), history.size()) << "a line twice";
        const int issued = count(history, "Trans2");
        const int returned = count(history, "Trans3");
        EXPECT_EQ(value(key, "cnt").toInt(), 5 + count(history, "Total") - issued + returned);
        EXPECT_EQ(value(key, "total").toInt(), 5 + count(history, "Total"));
        EXPECT_EQ(ownText().isEmpty() ? 0 : ownText().count(QLatin1Char(';')) + 1, issued - returned);
        QByteArray line;
        db().getRecordLine(key, line);
        // The change table holds the versions the bookings made: a run killed before its first save made none, and
        // the key is as it was.
        const QByteArray last = lastVersionOfKey();
        EXPECT_EQ((last.isEmpty() ? keyBefore : last).toStdString(), line.toStdString());
    }
    // The key's line before any worker booked.
    QByteArray keyBefore;
};

// Named points: the save not yet made, the data file replaced but no line written, the change table written but
// not the history, both written but the file still carrying them. Each is passed by the third booking of a run.
TEST_F(KilledSaveTest, ABookingKilledAtAnyPointOfItsSaveStandsWithItsLinesOrNotAtAll)
{
    for (const char* point : {"before-save:3", "after-rename:3", "after-append:5", "after-append:6"}) {
        ASSERT_TRUE(runKilled(QStringLiteral("churn"), point)) << point;
        expectTogether(point);
        // A second reader finds nothing owed that it would write again.
        const QList<QByteArray> before = allHistory();
        ASSERT_TRUE(runKilled(QStringLiteral("churn"), "before-save:1")) << point;
        db().reloadDB();
        EXPECT_EQ(allHistory().size(), before.size()) << point;
        expectTogether(point + std::string(", read twice"));
    }
    EXPECT_GT(count(allHistory(), "Trans2"), 4);
    EXPECT_GT(count(allHistory(), "Trans3"), 4);
}

TEST_F(KilledSaveTest, ARecordChangeKilledAtAnyPointOfItsSaveStandsWithItsLinesOrNotAtAll)
{
    for (const char* point : {"before-save:2", "after-rename:2", "after-append:3", "after-append:4"}) {
        ASSERT_TRUE(runKilled(QStringLiteral("recount"), point)) << point;
        expectTogether(point);
        const QList<QByteArray> history = allHistory();
        const auto rename =
            std::find_if(history.rbegin(), history.rend(), [&](const QByteArray& l) { return item(l, "a") == "Ren"; });
        ASSERT_NE(rename, history.rend());
        EXPECT_EQ(item(*rename, "o"), HistoryUnit::makeObjectText(4, key, db().getName(key))) << point;
    }
}

TEST_F(KilledSaveTest, BookingsKilledAtRandomMomentsKeepDataAndLogsTogether)
{
    for (int round = 0; round < 8; ++round) {
        const int waitMs = static_cast<int>(QRandomGenerator::global()->bounded(20, 120));
        ASSERT_TRUE(runKilled(QStringLiteral("churn"), {}, waitMs));
        expectTogether("round " + std::to_string(round) + " after " + std::to_string(waitMs) + " ms");
    }
}

// Workstation A's save fails; B books meanwhile; A's next booking must not write its unsaved image over B's:
// the holder list holds B's booking and A's second, the stock is right and the history has no line of the
// booking that was not saved. A batch whose save fails books nothing and says so.
TEST_F(TransferTest, FailedSaveNeverCostsAnotherWorkstationsBooking)
{
    const auto issue = [&] { return keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1); };
    const auto transLines = [&] {
        int n = 0;
        for (const QString& name : QDir(folder()).entryList({QStringLiteral("Log*.vlg")}))
            for (const QByteArray& l : historyLines(name.mid(3, 4).toInt()))
                n += item(l, "a") == "Trans2" ? 1 : 0;
        return n;
    };
    auto a1 = issue();
    std::optional<ScopedFailingRenames> failing(std::in_place);
    const bool booked = a1->execute();
    failing.reset();
    EXPECT_FALSE(booked);
    EXPECT_FALSE(a1->executed);
    EXPECT_EQ(transLines(), 0);

    StoreWorker b;
    ASSERT_EQ(b.start(folder(), {QStringLiteral("book"), QString::number(key), QString::number(person),
                                 QStringLiteral("1"), QStringLiteral("b@pc3")}),
              "ready");
    b.release();
    EXPECT_EQ(b.nextLine(), "done 1");
    EXPECT_EQ(b.finish(), 0);

    EXPECT_TRUE(issue()->execute());
    EXPECT_EQ(value(key, "cnt"), "3");
    EXPECT_EQ(ownText().count(QLatin1Char(';')) + 1, 2);
    EXPECT_EQ(transLines(), 2);

    TTransferOrderList batch;
    batch.add(issue().release());
    batch.add(issue().release());
    int32_t failed = 0;
    TDoneTransfersList done;
    TTransferBatchResult result;
    failing.emplace();
    const bool batchBooked = batch.executeAll(failed, &done, &result);
    failing.reset();
    EXPECT_FALSE(batchBooked);
    EXPECT_EQ(result.bookedCount, 0);
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(batch.at(0)->executed);
    EXPECT_EQ(result.text(2), QStringLiteral("No handover was booked."));
    db().reloadDB();
    EXPECT_EQ(value(key, "cnt"), "3");
    EXPECT_EQ(transLines(), 2);
}

// Four programs issuing one key 500 times each: every booking a program was told it made is there once, in
// stock, holder list and history, and nothing else. A booking may be refused when the write lock stays taken
// through all its retries; it is then reported, not made. Long; run it by name with
// --gtest_also_run_disabled_tests. Prints the bookings per second.
TEST_F(TransferTest, DISABLED_FourProcessesBooking500HandoversEachLoseNothing)
{
    constexpr int Workers = 4;
    constexpr int PerWorker = 500;
    std::vector<std::unique_ptr<StoreWorker>> workers;
    for (int i = 0; i < Workers; ++i) {
        workers.push_back(std::make_unique<StoreWorker>());
        ASSERT_EQ(
            workers.back()->start(folder(), {QStringLiteral("book"), QString::number(key), QString::number(person),
                                             QString::number(PerWorker), QStringLiteral("w%1@pc%1").arg(i)}),
            "ready");
    }
    QElapsedTimer timer;
    timer.start();
    for (auto& w : workers)
        w->release();
    int booked = 0;
    for (auto& w : workers) {
        const QByteArray line = w->nextLine(900000);
        ASSERT_TRUE(line.startsWith("done ")) << line.constData();
        booked += line.mid(5).toInt();
    }
    const double seconds = double(timer.elapsed()) / 1000.0;
    for (auto& w : workers)
        EXPECT_EQ(w->finish(), 0);
    std::printf("%d of %d bookings made in %.1f s: %.1f bookings per second\n", booked, Workers * PerWorker, seconds,
                booked / seconds);
    EXPECT_GE(booked, Workers * PerWorker * 95 / 100);
    db().reloadDB();
    EXPECT_EQ(value(key, "cnt"), QByteArray::number(5 - booked));
    const QStringList entries = ownText().split(QLatin1Char(';'));
    EXPECT_EQ(entries.size(), booked);
    QSet<QString> guids;
    for (const QString& e : entries)
        guids.insert(e.section(QLatin1Char('|'), 9, 9));
    EXPECT_EQ(guids.size(), booked);
    int lines = 0;
    for (const QString& name : QDir(folder()).entryList({QStringLiteral("Log*.vlg")}))
        for (const QByteArray& l : historyLines(name.mid(3, 4).toInt()))
            lines += item(l, "a") == "Trans2" ? 1 : 0;
    EXPECT_EQ(lines, booked);
}

TEST_F(TransferTest, ListChecksAndTexts)
{
    TTransferOrderList list;
    for (int i = 0; i < 10; ++i) {
        auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        o->copyId = QStringLiteral("C%1").arg(i);
        o->cabinetId = i == 0 ? 0 : cabinet;
        list.add(o.release());
    }
    EXPECT_EQ(list.countForItem(key), 10);
    auto shortOf = list.itemsShortOfStock();
    ASSERT_TRUE(shortOf);
    EXPECT_EQ(shortOf->ids(), std::vector<int64_t>{key});
    auto without = list.itemsWithoutCabinet();
    ASSERT_TRUE(without);
    EXPECT_EQ(without->ids(), std::vector<int64_t>{key});
    EXPECT_EQ(list.commonSource(), cabinet);
    // Every copy is held already.
    {
        QStringList entries;
        for (int i = 0; i < 10; ++i)
            entries.append(QStringLiteral("E%1=1|2024-01-01||||C%2").arg(person).arg(i));
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(key, "own", entries.join(QLatin1Char(';')));
    }
    QString text;
    list.duplicateCopiesText(text);
    EXPECT_EQ(str(text), str(QStringLiteral("\rK1   C0\rK1   C1\rK1   C2\rK1   C3\rK1   C4\rK1   C5\r...")));

    // Empty stock fields never count as short.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(key, "cnt", "");
        db().setValue(key, "total", "");
    }
    EXPECT_FALSE(list.itemsShortOfStock());

    list.at(0)->remark = QStringLiteral("a|b");
    EXPECT_FALSE(list.validateTexts());
    list.at(0)->remark.clear();
    EXPECT_TRUE(list.validateTexts());

    list.setAll(tmReturn, {owStandardStorage, 999}, Day);
    EXPECT_EQ(list.at(0)->destination.id, 0);
    EXPECT_EQ(list.at(1)->destination.id, cabinet);
    EXPECT_EQ(list.at(1)->kind, tmReturn);
    list.setAll(tmIssue, {owAPerson, person}, Day);
    EXPECT_EQ(list.at(0)->destination.id, person);
}

TEST_F(TransferTest, DateTimeTextsAndBackdatedNotice)
{
    struct Case
    {
        QString text;
        bool ok;
        QString dateTime;
    };
    const Case cases[] = {{QStringLiteral("2024-05-01 8:05"), true, QStringLiteral("2024-05-01\u00a008:05")},
                          {QStringLiteral("2024-05-01 8:5"), false, {}},
                          {QStringLiteral("2024-05-01"), true, {}},
                          {QStringLiteral("nonsense 8:05"), false, {}}};
    for (const Case& c : cases) {
        YmdDate date = 0;
        QString dateTime;
        EXPECT_EQ(TransferUnit::parseDateTimeText(c.text, date, dateTime), c.ok) << c.text.toStdString();
        EXPECT_EQ(dateTime, c.dateTime) << c.text.toStdString();
    }

    const auto bookOn = [&](const QString& d) {
        auto o = keyOrder(tmOrder, {owManu, 0}, {owStandardStorage, cabinet}, 1, 1);
        o->dateTimeText = d;
        ASSERT_TRUE(o->execute());
    };
    bookOn(QStringLiteral("2024-03-05\u00a009:00")); // today
    EXPECT_EQ(TransferUnit::backdatedEarliest(), 0);
    bookOn(QStringLiteral("2024-02-10\u00a009:00"));
    EXPECT_EQ(TransferUnit::backdatedEarliest(), 2024 * 65536 + 2 * 256 + 10);
    EXPECT_EQ(TransferUnit::backdatedNotice(), 0);
    bookOn(QStringLiteral("2024-02-20\u00a009:00"));
    EXPECT_EQ(TransferUnit::backdatedNotice(), 0);
    bookOn(QStringLiteral("2023-12-01\u00a009:00"));
    EXPECT_EQ(TransferUnit::backdatedNotice(), 1);
    EXPECT_EQ(TransferUnit::backdatedEarliest(), 2023 * 65536 + 12 * 256 + 1);
    TransferUnit::backdatedNotice() = 2;
    bookOn(QStringLiteral("2023-01-01\u00a009:00"));
    EXPECT_EQ(TransferUnit::backdatedNotice(), 2);
    // A line dated in an earlier year goes into that year's file.
    EXPECT_EQ(historyLines(2023).size(), 2);
}

TEST_F(TransferTest, ReturnHelpersBookFromEntries)
{
    for (int i = 0; i < 2; ++i) {
        auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1);
        o->cabinetId = cabinet;
        ASSERT_TRUE(o->execute());
    }
    EXPECT_EQ(value(key, "cnt"), "3");
    EXPECT_TRUE(TransferUnit::returnAllFromHolder(person, QStringLiteral("zurück"), 0));
    EXPECT_EQ(value(key, "cnt"), "5");
    EXPECT_EQ(link("ct", cabinet), "5");
    EXPECT_EQ(own(), str(QString()));
    const QByteArray line = lastLine();
    EXPECT_EQ(item(line, "a"), "Trans3");
    EXPECT_EQ(item(line, "u2"), HistoryUnit::makeObjectText(1, user, "Chef"));
    EXPECT_EQ(item(line, "r"), "zurück");

    auto d = keyOrder(tmDamaged, {owStandardStorage, cabinet}, {owDamaged, 0}, 1, -1);
    ASSERT_TRUE(d->execute());
    auto entries = HolderUnit::loadOwnerList(key, 0, true);
    ASSERT_EQ(entries->count(), 1);
    EXPECT_TRUE(TransferUnit::bookNotDamaged(*entries->at(0), {}));
    EXPECT_EQ(own(), str(QString()));
    EXPECT_EQ(value(key, "cnt"), "5");
    EXPECT_EQ(item(lastLine(), "a"), "Trans7");

    TOwnerInfo none;
    EXPECT_FALSE(TransferUnit::returnEntry(none, {}, 0));
    EXPECT_TRUE(TransferUnit::returnItemFromHolder(0, person, {}, 0));
}

class DoneTransfersTest : public TransferTest
{
protected:
    QString issueTo(int64_t holder)
    {
        auto o = keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, holder}, 1, -1);
        EXPECT_TRUE(o->execute());
        return o->lineGuid;
    }
};

// A finished print as the printing side hands it to the transfers.
class PrintedDocument : public TPrintedDocument
{
public:
    QString printedDocumentNumber() const override { return QStringLiteral("0007"); }
    QDateTime printedTime() const override { return QDateTime(QDate(2024, 3, 6), QTime(9, 0)); }
    QUuid printedGuid() const override
    {
        return QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    }
    TransferModeType printedKind() const override { return tmIssue; }
};

TEST_F(DoneTransfersTest, PdfLinksReachHistoryAndEntries)
{
    const QString g1 = issueTo(person);
    const QString g2 = issueTo(person);
    TDoneTransfersList list;
    ASSERT_TRUE(list.addTransfer(key, GuidUnit::textToGuid(g1), {}));
    ASSERT_TRUE(list.addTransfer(key, GuidUnit::textToGuid(g2), {}));
    EXPECT_FALSE(list.addTransfer(0, GuidUnit::textToGuid(g1), {}));
    EXPECT_FALSE(list.addTransfer(key, QUuid(), {}));

    PrintedDocument print;
    int refreshed = 0;
    TransferUnit::setRefreshAfterTransfer([&] { ++refreshed; });
    EXPECT_FALSE(list.handleAction(0, &print));
    EXPECT_FALSE(list.handleAction(1, &list));
    EXPECT_TRUE(list.handleAction(1, &print));
    TransferUnit::setRefreshAfterTransfer({});
    EXPECT_EQ(refreshed, 1);

    const QString pdf = GuidUnit::guidToText(print.printedGuid());
    for (const QString& g : {g1, g2}) {
        auto entry = list.at(g == g1 ? 0 : 1)->takeOwnerEntry(0);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->pdfGuid, pdf);
        EXPECT_EQ(entry->pdfDate, QStringLiteral("2024-03-06"));
        EXPECT_EQ(entry->documentNumber, QStringLiteral("0007"));
    }
    QList<QByteArray> pdfLines;
    for (const QByteArray& l : historyLines())
        if (item(l, "a") == "Pdf")
            pdfLines.append(l);
    ASSERT_EQ(pdfLines.size(), 2);
    EXPECT_EQ(item(pdfLines[0], "tt"), "Trans2");
    EXPECT_EQ(item(pdfLines[0], "lig"), g1.toUtf8());
    EXPECT_EQ(item(pdfLines[1], "lig"), g2.toUtf8());
    EXPECT_EQ(item(pdfLines[1], "pdfdate"), "2024-03-06");
    EXPECT_EQ(item(pdfLines[1], "sqnr"), "0007");

    // Nothing to link: nothing happens at all.
    const int before = historyLines().size();
    list.linkPdf({}, Day, QUuid(), 2);
    EXPECT_EQ(historyLines().size(), before);
}

TEST_F(DoneTransfersTest, ReturnedEntryLinksThroughItsPreviousLine)
{
    const QString g1 = issueTo(person);
    auto ret = keyOrder(tmReturn, {owAPerson, person}, {owStandardStorage, cabinet}, 1, +1);
    ret->previousLineGuid = g1;
    ret->entryDate = QStringLiteral("2024-02-01");
    ret->date = Day;
    ASSERT_TRUE(ret->execute());
    TDoneTransfersList list;
    TDoneTransfer* t = list.addFromOrder(*ret);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->date, 2024 * 65536 + 2 * 256 + 1);
    EXPECT_EQ(t->returnDate, Day);
    EXPECT_EQ(t->previousLineGuid, g1);
    list.linkPdf(QStringLiteral("12"), Day, QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}")),
                 tmReturn);
    const QByteArray l = historyLines().last();
    EXPECT_EQ(item(l, "a"), "Pdf");
    EXPECT_EQ(item(l, "lig"), g1.toUtf8());

    TDoneTransfersList copies;
    copies.addCopiesOf(list);
    ASSERT_EQ(copies.count(), 1);
    EXPECT_EQ(copies.at(0)->count, 1);
    EXPECT_TRUE(copies.at(0)->lineGuid.isNull());
    TIntegerList numbers;
    list.collectReferenceNumbers(numbers);
    EXPECT_EQ(numbers.count(), 1);
}

TEST_F(DoneTransfersTest, PersonsHoldingsWithAndWithoutPdf)
{
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().link(key, person, 4, 5);
        // An old entry without GUID gets one on the way.
        db().setValueW(key, "own", QStringLiteral("E%1=2|2024-01-01|2024-06-30||B-4|K-9").arg(person));
    }
    const QString g = issueTo(person);
    TDoneTransfersList first;
    first.addTransfer(key, GuidUnit::textToGuid(g), {});
    first.linkPdf({}, Day, QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}")), 2);

    auto all = TransferUnit::doneTransfersOfPerson(person, false);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->personId, person);
    EXPECT_EQ(all->count(), 2);
    auto open = TransferUnit::doneTransfersOfPerson(person, true);
    ASSERT_EQ(open->count(), 1);
    EXPECT_FALSE(open->at(0)->lineGuid.isNull());
    EXPECT_NE(GuidUnit::guidToText(open->at(0)->lineGuid), g);
    // The holding as it stands, for the overview printed from the list.
    const TDoneTransfer& held = *open->at(0);
    EXPECT_EQ(held.count, 2);
    EXPECT_EQ(held.date, 2024 * 65536 + 1 * 256 + 1);
    EXPECT_EQ(held.deadline, 2024 * 65536 + 6 * 256 + 30);
    EXPECT_EQ(held.documentNumber, QStringLiteral("B-4"));
    EXPECT_EQ(held.copyId, QStringLiteral("K-9"));
    EXPECT_FALSE(TransferUnit::doneTransfersOfPerson(0, false));
}

} // namespace

// The box that tells of an entry the program cannot read waits until the booking let the write access go: another
// workstation books while it stands. It is told once, not again at the next booking of the key; the entry stays.
TEST_F(TransferTest, AnUnreadableHolderEntryIsToldOnceAfterTheBookingWhileAnotherWorkstationBooks)
{
    const int64_t spare = add(4, "K2");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(spare, "cnt", "10");
        db().setValue(spare, "total", "10");
        db().setValueW(key, "own", QStringLiteral("broken entry without equals"));
    }
    StandingQuestions box;
    platform::setDialogs(&box);
    QList<QByteArray> othersBooked;
    QList<bool> toldUnderLock;
    box.whileShown = [&](const platform::InputRequest& request) {
        if (!request.prompt.startsWith(QStringLiteral("Error in data line.")))
            return;
        toldUnderLock << platform::holdingTellingBoxes();
        StoreWorker other;
        othersBooked << other.start(folder(),
                                    {"book-now", QString::number(spare), QString::number(person), "1", "eva@pc2"});
    };
    for (int booking = 0; booking < 2; ++booking)
        EXPECT_TRUE(keyOrder(tmIssue, {owStandardStorage, cabinet}, {owAPerson, person}, 1, -1)->execute()) << booking;
    platform::setDialogs(&m_ui->dialogs);
    EXPECT_EQ(toldUnderLock, QList<bool>{false});
    EXPECT_EQ(othersBooked, QList<QByteArray>{"done 1"}) << "the other workstation's booking was refused";
    ASSERT_GE(db().reloadDB(), 0);
    EXPECT_EQ(HolderUnit::countOutsideStorage(key), 2);
    EXPECT_EQ(HolderUnit::countOutsideStorage(spare), 1);
    EXPECT_TRUE(
        db().getValueW(key, "own").split(QLatin1Char(';')).contains(QStringLiteral("broken entry without equals")));
}
