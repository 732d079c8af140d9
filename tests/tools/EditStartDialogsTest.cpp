/*
 * Tests the dialogs that edit a stored record while a second workstation works on the same data
 * folder. The dialog loads a record, a StoreWorker saves a field of it under another user's name,
 * and only then does the edit or save begin, so the dialog holds stale data at that moment. The
 * tests then compare what the dialog shows, the notice and the data file, and use further workers
 * to try the record's lock. The records key and cabA come from the base fixture.
 */
#include "foundation/ParamsUnit.h"
#include "shell/StringGrid.h"
#include "store/HolderUnit.h"
#include "store/UniquePiecesUnit.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "tests/support/StoreWorker.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/Barcode.h"
#include "tools/DoubleLock.h"
#include "tools/FristEdUnit.h"
#include "tools/IventurFormUnit.h"
#include "tools/StampedKeysFrameUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <functional>

namespace morvek::test {
namespace {

constexpr int KeyClass = 4;
constexpr int PersonClass = 5;

class EditStartDialogsTest : public ToolsFixture
{
protected:
    // A field as the data file holds it, read by a store of its own.
    QString savedValue(int64_t id, const QByteArray& field)
    {
        TMiniDB saved;
        EXPECT_TRUE(saved.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        return saved.getValueW(id, field);
    }
};

// Each dialog that edits a stored record shows it; another workstation saves a field of it; the edit start
// must show the saved field with the notice, keep the record locked while the edit runs and give the lock
// back when the edit ends.
TEST_F(EditStartDialogsTest, EachDialogStartsFromWhatAnotherWorkstationSavedMeanwhile)
{
    db().setValue(key, "bc", "K-000017");
    const int64_t person = db().newNamedRecord(PersonClass, "Paula Prell", {});
    const int64_t partner = db().newNamedRecord(KeyClass, "K 18", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_EQ(DoubleLockFormUnit::addPair(key, partner, QStringLiteral("alt")), 1);
    const int64_t pair = DoubleLockFormUnit::findPair(key, partner);
    QString guid;
    HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {UnitMorvek100::owAPerson, person}, 1, ParamsUnit::todayYmd(), 0,
                            QStringLiteral("alt"), QString(), QStringLiteral("AB-1"), QString(), QString(), 0,
                            QString());
    ASSERT_FALSE(guid.isEmpty());
    TStampedKeysFrame copies;
    copies.loadKey(key);
    copies.NewMenuClick();
    copies.StampEd->setText(QStringLiteral("W-1"));
    copies.CabinetCombo->setCurrentIndex(copies.CabinetCombo->findData(QVariant::fromValue<qlonglong>(cabA)));
    copies.HookEd->setText(QStringLiteral("5"));
    copies.EdSaveBtnClick();
    const int64_t piece = UniquePiecesUnit::findPiece(key, QStringLiteral("W-1"));
    ASSERT_NE(piece, 0);
    // The cases must start with nothing unsaved, because the other workstation sees the data file
    // and not the memory of this program.
    ASSERT_FALSE(db().modified());

    TBarcodeForm barcode;
    TDoubleLockForm doubleLock;
    TIventurForm stocktaking;
    TFristEdForm possessionForm;
    // Declared outside the cases, so the possession handed to the form outlives the step that
    // loads it. The dialogs above stand here for the same reason: the steps capture them by
    // reference.
    std::unique_ptr<TOwnerInfo> possession;

    // One dialog as a set of steps, run by the loop below in the order show, savedElsewhere,
    // beginEdit, shownText, endEdit. savedElsewhere is a function so that its text is worked out
    // at its turn; the possession case builds it from the own field as it is then.
    struct Case
    {
        const char* dialog;
        int64_t record;
        QByteArray field;
        std::function<QString()> savedElsewhere; // the field's text as the other workstation saves it
        QString shownAfter;                      // what the dialog must show once the edit started
        bool heldDuringEdit;                     // the edit stays open after beginEdit
        std::function<void()> show;
        std::function<bool()> beginEdit;
        std::function<QString()> shownText;
        std::function<void()> endEdit;
    };
    const Case cases[] = {
        {"barcode", key, "bc", [] { return QStringLiteral("K-000099"); }, QStringLiteral("K-000099"), true,
         [&] { barcode.showRecord(key, true); },
         [&] {
             barcode.EditBtnClick();
             return !barcode.BarcodeEd->isReadOnly();
         },
         [&] { return barcode.BarcodeEd->text(); }, [&] { barcode.reject(); }},
        {"double lock", pair, "n", [] { return QStringLiteral("neu"); }, QStringLiteral("neu"), false,
         [&] { doubleLock.fill(key); },
         [&] {
             // The remark button works on the current cell's pair, so a cell is chosen first. The
             // queued answer declines the input, so the whole edit runs inside this one click.
             // That is why heldDuringEdit is false and endEdit does nothing.
             doubleLock.Grid->setCurrentCell(0, 0);
             m_ui->dialogs.queueInput(QString(), false);
             doubleLock.RemarkBtnClick();
             return m_ui->dialogs.asked().size() == 1;
         },
         [&] { return doubleLock.Grid->item(0, 1)->text().trimmed(); }, [] {}},
        {"stocktaking", key, "total", [] { return QStringLiteral("9"); }, QStringLiteral("9"), true,
         [&] { stocktaking.loadKey(key); }, [&] { return stocktaking.beginCount(); },
         [&] { return stocktaking.TotalLabel->text(); }, [&] { stocktaking.reject(); }},
        {"possession", key, "own",
         [&] { return db().getValueW(key, "own").replace(QStringLiteral("alt"), QStringLiteral("neu")); },
         QStringLiteral("neu"), true,
         [&] {
             auto list = HolderUnit::loadOwnerList(key, person, false);
             ASSERT_TRUE(list && list->count() == 1);
             // The list ends with this step, so a clone is kept.
             possession = list->at(0)->clone();
             possessionForm.loadPossession(*possession);
         },
         [&] { return possessionForm.beginEdit(); }, [&] { return possessionForm.RemEd->text(); },
         [&] { possessionForm.reject(); }},
        {"marked copy", piece, "po", [] { return QStringLiteral("7"); }, QStringLiteral("7|7"), true,
         [&] {
             copies.loadKey(key);
             // This grid takes the column first: cell(0, row) is the first column, while item(0,
             // 1) of the double lock table is row 0, column 1. The copy is found by its stamp W-1,
             // so its position does not matter.
             for (int row = 1; row < copies.Grid->rowCount(); ++row)
                 if (copies.Grid->cell(0, row).trimmed() == QStringLiteral("W-1"))
                     copies.Grid->setRow(row);
         },
         [&] {
             copies.EditDepotMenuClick();
             // The frame is never shown in this test, so isVisible would be false throughout.
             // isVisibleTo tells whether the panel would appear together with its frame. The
             // expected "7|7" covers the editor and the grid cell, where the hook was 5 before.
             return copies.EdPanel->isVisibleTo(&copies);
         },
         [&] { return copies.HookEd->text() + QLatin1Char('|') + copies.Grid->cell(2, copies.Grid->row()).trimmed(); },
         [&] { copies.EdCancelBtnClick(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        c.show();
        StoreWorker other;
        ASSERT_EQ(other.start(folder(), {QStringLiteral("set-value"), QString::number(c.record),
                                         QString::fromLatin1(c.field), c.savedElsewhere(), QStringLiteral("anna@pc2")}),
                  "done");
        // Cleared after show, so that the count below takes in only what the start of the edit
        // brings up. The double lock case queues its answer within beginEdit and therefore after
        // this.
        m_ui->dialogs.clear();
        ASSERT_TRUE(c.beginEdit());
        EXPECT_EQ(c.shownText().toStdString(), c.shownAfter.toStdString());
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << "the notice";
        EXPECT_EQ(m_ui->dialogs.shown().front().text, UnitMorvek100Win::getText(15));
        if (c.heldDuringEdit) {
            // An empty answer means that the other user did not get the lock.
            StoreWorker refused;
            EXPECT_EQ(refused.start(folder(), {QStringLiteral("lock-record"), QString::number(c.record),
                                               QStringLiteral("bert@pc3")}),
                      "")
                << "the record stays locked while the edit runs";
        }
        c.endEdit();
        StoreWorker next;
        EXPECT_EQ(next.start(folder(),
                             {QStringLiteral("lock-record"), QString::number(c.record), QStringLiteral("bert@pc3")}),
                  "ready")
            << "the lock is given back when the edit ends";
        // Three cases work on the same key, so this worker has to end and let go of its lock
        // before the next round.
        EXPECT_EQ(next.finish(), 0);
    }
}

// A page in edit mode holds the record's lock when it opens a dialog on the record: the dialog's end leaves it.
TEST_F(EditStartDialogsTest, ADialogOpenedDuringAPagesEditLeavesThePagesLock)
{
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Stands in for the page: the lock is taken by this program before the dialog opens.
    // beginCount must still succeed, as the lock is its own program's, and reject must not give it
    // back.
    ASSERT_TRUE(db().lockRecord(key, false, 0, false));
    TIventurForm stocktaking;
    stocktaking.loadKey(key);
    ASSERT_TRUE(stocktaking.beginCount());
    stocktaking.reject();
    StoreWorker other;
    EXPECT_EQ(other.start(folder(), {QStringLiteral("lock-record"), QString::number(key), QStringLiteral("bert@pc3")}),
              "")
        << "the page's edit still holds the key";
    // The lock was taken by the test itself, so the test has to return it.
    db().unlockRecord(key);
}

// A code typed into the empty field of a record that another workstation gave a code meanwhile is not saved over
// it: the dialog shows the saved code first.
TEST_F(EditStartDialogsTest, ACodeTypedWhereAnotherWorkstationSavedOneMeanwhileIsNotSavedBlindly)
{
    TBarcodeForm form;
    form.showRecord(key, true);
    // Unlike in the first test the key has no code yet, so the dialog has only an empty field to
    // compare with what is stored by the time of the save.
    ASSERT_TRUE(form.BarcodeEd->text().isEmpty());
    StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("set-value"), QString::number(key), QStringLiteral("bc"),
                                     QStringLiteral("K-000055"), QStringLiteral("anna@pc2")}),
              "done");
    form.BarcodeEd->setText(QStringLiteral("K-000056"));
    m_ui->dialogs.clear();
    // The typed K-000056 must give way to the stored K-000055, in the dialog and in the file; the
    // user sees the notice and can decide anew.
    form.SaveBtnClick();
    EXPECT_EQ(form.BarcodeEd->text(), QStringLiteral("K-000055"));
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100Win::getText(15));
    EXPECT_EQ(savedValue(key, "bc"), QStringLiteral("K-000055"));
}

// The stale fields a dialog would have written back: the other workstation's field survives this user's save.
TEST_F(EditStartDialogsTest, ASaveFromADialogKeepsWhatAnotherWorkstationSavedMeanwhile)
{
    const int64_t person = db().newNamedRecord(PersonClass, "Paula Prell", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    QString guid;
    HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {UnitMorvek100::owAPerson, person}, 1, ParamsUnit::todayYmd(), 0,
                            QStringLiteral("alt"), QString(), QStringLiteral("AB-1"), QString(), QString(), 0,
                            QString());
    ASSERT_FALSE(guid.isEmpty());
    auto list = HolderUnit::loadOwnerList(key, person, false);
    ASSERT_TRUE(list && list->count() == 1);
    const auto possession = list->at(0)->clone();
    TFristEdForm form;
    form.loadPossession(*possession);
    StoreWorker other;
    // Only the remark inside the stored text is exchanged, "alt" for "Tresor", so the rest of the
    // possession entry stays as it was booked.
    ASSERT_EQ(
        other.start(folder(), {QStringLiteral("set-value"), QString::number(key), QStringLiteral("own"),
                               db().getValueW(key, "own").replace(QStringLiteral("alt"), QStringLiteral("Tresor")),
                               QStringLiteral("anna@pc2")}),
        "done");
    // The form was loaded before the other save, so it still holds "alt". This call has to fetch
    // the new state before the user changes anything.
    ASSERT_TRUE(form.beginEdit());
    form.EmbossEd->setText(QStringLiteral("AB-2"));
    form.SaveBtnClick();
    ASSERT_EQ(form.lastSave(), FristEdUnit::psSaved);
    // The remark and the embossing AB-1 are parts of one field, own, so a save writes both.
    // Started from stale data it would bring "alt" back along with AB-2; finding Tresor and AB-2
    // together shows that both changes were joined.
    const QString saved = savedValue(key, "own");
    EXPECT_TRUE(saved.contains(QStringLiteral("Tresor"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("AB-2"))) << saved.toStdString();
}

} // namespace
} // namespace morvek::test
