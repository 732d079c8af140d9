/*
 * Checks the dialog that edits a possession and the stocktaking dialog against a real store. The
 * fixture issues one copy of a key to a person with a deadline, a remark and a copy id. The
 * possession tests load a clone of that holding into the form, save, and read the holding again
 * from the store. The stocktaking tests save counts and then look at the stock field, the history
 * lines and the number kept on the link to the cabinet. Messages are recorded, and answers to
 * questions are queued before the call that asks them.
 */
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/HolderUnit.h"
#include "store/TransferUnit.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/FristEdUnit.h"
#include "tools/IventurFormUnit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace morvek::test {
namespace {

constexpr int PersonClass = 5;

class PossessionDialogsTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // Fatal failures in the base SetUp do not stop this function by themselves.
        if (HasFatalFailure())
            return;
        person = db().newNamedRecord(PersonClass, "Paula Prell", {});
        db().setValue(key, "cnt", "15");
        db().setValue(key, "total", "15");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        QString guid;
        // Issues one copy but leaves the key's "cnt" at 15, which the stocktaking tests count on.
        // A guid that is still empty afterwards means nothing was booked.
        HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {UnitMorvek100::owAPerson, person}, 1, ParamsUnit::todayYmd(),
                                ParamsUnit::parseDateText(QStringLiteral("01.06.2031"), true, false),
                                QStringLiteral("alt"), QString(), QStringLiteral("AB-1"), QString(), QString(), 0,
                                QString());
        ASSERT_FALSE(guid.isEmpty());
    }
    // Loads the holding afresh on each call, so it shows what the store has now. The result is a
    // clone because the list it comes from ends with this function; null means the person holds no
    // copy of the key.
    std::unique_ptr<TOwnerInfo> possession()
    {
        auto list = HolderUnit::loadOwnerList(key, person, false);
        return list && list->count() > 0 ? list->at(0)->clone() : nullptr;
    }
    int inventoryLines(const QByteArray& stock)
    {
        int n = 0;
        // Counts a line only when it has both the inventory mark and the given stock text, so
        // other history entries do not disturb the result.
        for (const QByteArray& line : historyLines())
            n += line.contains("a=Inv") && line.contains(stock) ? 1 : 0;
        return n;
    }
    int64_t person = 0;
};

TEST_F(PossessionDialogsTest, SavingReplacesDeadlineRemarkAndCopyIdAndClosesWithOk)
{
    const auto p = possession();
    ASSERT_NE(p, nullptr);
    TFristEdForm form;
    form.loadPossession(*p);
    EXPECT_EQ(form.EmbossEd->text(), QStringLiteral("AB-1"));
    EXPECT_EQ(form.RemEd->text(), QStringLiteral("alt"));
    EXPECT_FALSE(form.FristEd->text().isEmpty());
    // An emptied deadline or remark must be stored as empty, not taken as "leave unchanged".
    form.FristEd->clear();
    form.RemEd->clear();
    form.EmbossEd->setText(QStringLiteral("AB-2"));
    form.SaveBtnClick();
    EXPECT_EQ(form.lastSave(), FristEdUnit::psSaved);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const auto after = possession();
    EXPECT_TRUE(after->deadline.isEmpty());
    EXPECT_TRUE(after->remark.isEmpty());
    EXPECT_EQ(after->copyId, QStringLiteral("AB-2"));
    // The day of issue is not part of the edit and must survive the replacement of the other
    // fields.
    EXPECT_EQ(after->date, p->date);
}

TEST_F(PossessionDialogsTest, BadEntriesAndAVanishedPossessionKeepTheDialogOpen)
{
    const auto p = possession();
    const QByteArray own = db().peekValue(key, "own");
    struct Case
    {
        QString deadline;
        QString remark;
        FristEdUnit::TPossessionSave result;
        QString message;
    };
    // The first row fails on a day that February never has, the second on a semicolon in the
    // remark. Its message is filled in with the field's label. The deadline is left empty there,
    // which is allowed, so the remark alone is the reason.
    const Case cases[] = {
        {"31.02.2031", "neu", FristEdUnit::psBadDate, LngUnit::lngTextById(230)},
        {"", "a;b", FristEdUnit::psBadText, LngUnit::lngTextByIdParam(95, QStringLiteral("Bemerkung"))},
    };
    for (const Case& c : cases) {
        // A new form for each case keeps the save result and the dialog result of the previous one
        // out of the checks.
        TFristEdForm form;
        form.loadPossession(*p);
        form.FristEd->setText(c.deadline);
        form.RemEd->setText(c.remark);
        m_ui->dialogs.clear();
        form.SaveBtnClick();
        EXPECT_EQ(form.lastSave(), c.result);
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(m_ui->dialogs.lastText(), c.message);
        EXPECT_EQ(db().peekValue(key, "own"), own);
    }

    // Returned on another workstation meanwhile: nothing to change, said so, the dialog stays.
    ASSERT_TRUE(TransferUnit::returnItemFromHolder(key, person, QString(), ParamsUnit::todayYmd()));
    TFristEdForm form;
    // The form is filled from the clone taken before the return, so it still shows a possession
    // the store no longer has. Saving has to find that out itself.
    form.loadPossession(*p);
    form.SaveBtnClick();
    EXPECT_EQ(form.lastSave(), FristEdUnit::psNotBooked);
    EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(PossessionDialogsTest, DeadlineStepsFromTodayWhenEmpty)
{
    QString tomorrow, yesterday;
    ParamsUnit::formatYmd(tomorrow, ParamsUnit::nextDayYmd(ParamsUnit::todayYmd()));
    EXPECT_EQ(FristEdUnit::stepDate(QString(), true), tomorrow);
    ParamsUnit::formatYmd(yesterday, ParamsUnit::previousDayYmd(ParamsUnit::parseDateText("01.03.2030", true, false)));
    // The step goes back over a month's end, from 01.03.2030 to 28.02.2030, and ignores the time.
    EXPECT_EQ(FristEdUnit::stepDate(QStringLiteral("01.03.2030 10:00"), false), yesterday);
    // An empty text counts as valid because a possession need not have a deadline.
    EXPECT_TRUE(FristEdUnit::isDeadlineText(QString()));
    EXPECT_FALSE(FristEdUnit::isDeadlineText(QStringLiteral("31.02.2030")));
}

TEST_F(PossessionDialogsTest, AKeyEditedElsewhereOpensNoDialog)
{
    const auto p = possession();
    lockByOtherProcess(key);
    bool dialogShown = false;
    QTimer guard;
    // If a dialog did open, editPossession would wait in its event loop and the test would hang.
    // The timer still fires inside that loop, notes the dialog and closes it.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogShown = true;
            modal->close();
        }
    });
    guard.start(50);
    m_ui->dialogs.clear();
    EXPECT_FALSE(FristEdUnit::editPossession(*p));
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "the store names who edits the key";
}

TEST_F(PossessionDialogsTest, StocktakingStoresTheCountAndLogsItOnlyForWholeNumbers)
{
    // A negative number, a word and an empty text are refused, with the stock and the history left
    // alone.
    for (const QString& refused : {QStringLiteral("-3"), QStringLiteral("x"), QStringLiteral("")}) {
        EXPECT_EQ(IventurFormUnit::saveCount(key, refused, QString()), IventurFormUnit::ssRefused);
        EXPECT_EQ(db().getValueW(key, "cnt"), QStringLiteral("15"));
    }
    EXPECT_EQ(inventoryLines("15"), 0);

    TIventurForm form;
    form.loadKey(key);
    EXPECT_EQ(form.CntEd->text(), QStringLiteral("15"));
    EXPECT_FALSE(form.SaveBtn->isEnabled()) << "enabled only once the count is typed";
    form.CntEd->setText(QStringLiteral("12"));
    form.RemEd->setText(QStringLiteral("Inventur Mai"));
    // Calls the handler directly, so the state of the button does not matter here. The log line
    // then holds the new count 12 before the 15.
    form.SaveBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(db().getValueW(key, "cnt"), QStringLiteral("12"));
    EXPECT_EQ(inventoryLines("12 / 15"), 1);
}

TEST_F(PossessionDialogsTest, StocktakingAsksBeforeACountThatCannotBeAndKeepsTheCabinetLineTrue)
{
    const int64_t cabinet = db().newNamedRecord(8, "Schrank", {});
    db().link(key, cabinet, 4, 8);
    ASSERT_TRUE(db().setLinkAttribute(key, cabinet, "ct", "2"));
    db().setValue(key, "cnt", "2");
    db().setValue(key, "total", "7");
    QString guid;
    // With the copy from SetUp, 1+4=5 are now outside. Together with the 2 in stock they make up
    // the total of 7.
    HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {UnitMorvek100::owAPerson, person}, 4, ParamsUnit::todayYmd(), 0,
                            QString(), QString(), QString(), QString(), QString(), 0, QString());
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_EQ(HolderUnit::countOutsideStorage(key), 5);
    const auto inCabinet = [&] {
        QByteArray v;
        db().getLinkAttribute(v, key, cabinet, "ct");
        return v;
    };

    m_ui->dialogs.clear();
    m_ui->dialogs.queueAnswer(platform::drNo);
    // 3 counted and 5 outside make 8, one more than the total of 7, so the user is asked; the
    // message has to name the 8. Answering no leaves the stock at 2.
    EXPECT_EQ(IventurFormUnit::saveCount(key, QStringLiteral("3"), QString()), IventurFormUnit::ssRefused);
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << "3 available and 5 issued are more than 7";
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("8"))) << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(db().getValueW(key, "cnt"), QStringLiteral("2"));

    m_ui->dialogs.clear();
    // 1+5=6 stays within 7, so this count is stored without a question.
    EXPECT_EQ(IventurFormUnit::saveCount(key, QStringLiteral("1"), QString()), IventurFormUnit::ssSaved);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << "a count that can be is not questioned";
    EXPECT_EQ(inCabinet(), "1") << "the key's only cabinet shows the counted stock";

    m_ui->dialogs.queueAnswer(platform::drYes);
    // The same count as before, now confirmed with yes: it is stored despite the excess, and the
    // cabinet link follows it.
    EXPECT_EQ(IventurFormUnit::saveCount(key, QStringLiteral("3"), QString()), IventurFormUnit::ssSaved);
    EXPECT_EQ(db().getValueW(key, "cnt"), QStringLiteral("3"));
    EXPECT_EQ(inCabinet(), "3");
}

} // namespace
} // namespace morvek::test
