/*
 * Checks the barcode form, the category form and the pairing of keys in the double lock form,
 * partly through their unit functions and partly through the windows' controls. Each fixture adds
 * its own records to those of ToolsFixture and saves them before the test body runs. Tests compare
 * returned codes, message texts, button states and records in db(); storedValue reads through a
 * second store object where a value must have reached the file. The basket table is shared by the
 * tests, so DoubleLockTest empties it before and after each one.
 */
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/Barcode.h"
#include "tools/BasketTableUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/DoubleLock.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace morvek::test {
namespace {

// A field as another workstation reads it from the data file.
QByteArray storedValue(int64_t id, const QByteArray& field)
{
    TMiniDB other;
    // EXPECT and not ASSERT, because GoogleTest's fatal macros can only be used in functions
    // returning void. A failed open is reported and the read below still runs.
    EXPECT_TRUE(other.open(QFileInfo(UnitMorvek100::mainDB()->path()).absolutePath(), QStringLiteral("Data"),
                           QStringLiteral("Morvek")));
    return other.getValue(id, field);
}

constexpr int BuildingClass = 2;
constexpr int KeyClass = 4;
constexpr int PersonClass = 5;
constexpr int CylinderClass = 6;
constexpr int CabinetClass = 8;

class BarcodeTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so without this check
        // the lines below would work on a store that may not be open.
        if (HasFatalFailure())
            return;
        person = db().newNamedRecord(PersonClass, "Paula Prell", {});
        db().setValue(person, "bc", "P-000001");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    int64_t person = 0;
};

// With no record shown, the seven characters of P-00001 give 2 and the six of P-0001 give 1. Outer
// blanks and lower case do not matter. A code in use gives 0 while its owner is the record shown,
// but 3 while another record is.
TEST_F(BarcodeTest, TheStatusLineJudgesLengthAndOwner)
{
    struct Case
    {
        const char* code;
        // 0 stands for no record and 1 is a marker the loop replaces with the key's id; this holds
        // as long as the person's own id is not 1.
        int64_t shown;
        int status;
    };
    const Case cases[] = {
        {"P-00001", 0, 2},  {"P-0001", 0, 1},        {" p-000001 ", 0, 0},
        {"P-000001", 0, 0}, {"P-000001", person, 0}, {"P-000001", 1, 3},
    };
    for (const Case& c : cases) {
        const auto check = BarcodeFormUnit::checkCode(QString::fromLatin1(c.code), c.shown == 1 ? key : c.shown);
        EXPECT_EQ(check.status, c.status) << c.code;
    }
}

TEST_F(BarcodeTest, SavingRefusesWhatTheStatusLineRefusesAndWritesTheFile)
{
    EXPECT_EQ(BarcodeFormUnit::saveBarcode(key, QStringLiteral("P-000001")), BarcodeFormUnit::bsRefused);
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Dieser Code wird bereits verwendet."));
    // Four characters are too few, and the refusal uses the same text that asks for a barcode.
    // Neither refusal may leave a value in the record.
    EXPECT_EQ(BarcodeFormUnit::saveBarcode(key, QStringLiteral("K-17")), BarcodeFormUnit::bsRefused);
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Geben Sie einen Barcode ein."));
    EXPECT_TRUE(db().getValue(key, "bc").isEmpty());
    ASSERT_EQ(BarcodeFormUnit::saveBarcode(key, QStringLiteral(" K-000017 ")), BarcodeFormUnit::bsSaved);
    EXPECT_EQ(storedValue(key, "bc"), "K-000017");

    // A record locked elsewhere gives bsBlocked, distinct from bsRefused, and the code saved
    // before stays.
    lockByOtherProcess(key);
    EXPECT_EQ(BarcodeFormUnit::saveBarcode(key, QStringLiteral("K-000018")), BarcodeFormUnit::bsBlocked);
    EXPECT_EQ(db().getValue(key, "bc"), "K-000017");
}

TEST_F(BarcodeTest, AssignAndLookUpInTheWindow)
{
    TBarcodeForm form;
    form.showRecord(key, true);
    EXPECT_TRUE(form.SaveBtn->isEnabled());
    form.BarcodeEd->setText(QStringLiteral("P-000001"));
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Dieser Code wird bereits verwendet."));
    EXPECT_FALSE(form.SaveBtn->isEnabled());

    // Without a record the form looks codes up: typing a known code makes its owner the form's
    // record and enables GotoBtn, while saving stays disabled until EditBtnClick.
    form.showRecord(0, false);
    EXPECT_FALSE(form.GotoBtn->isEnabled());
    form.BarcodeEd->setText(QStringLiteral("X-999999"));
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Dieser Code ist noch nicht bekannt."));
    EXPECT_FALSE(form.GotoBtn->isEnabled());
    form.BarcodeEd->setText(QStringLiteral("P-000001"));
    EXPECT_EQ(form.recordId(), person);
    EXPECT_TRUE(form.GotoBtn->isEnabled());
    EXPECT_FALSE(form.SaveBtn->isEnabled());
    // A record found by its code is edited only with the right of its class.
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditPersons] = UaNo;
    form.EditBtnClick();
    EXPECT_FALSE(form.SaveBtn->isEnabled());
    EXPECT_TRUE(form.BarcodeEd->isReadOnly());
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditPersons] = UaYesAll;
    form.EditBtnClick();
    EXPECT_TRUE(form.SaveBtn->isEnabled());
}

TEST_F(BarcodeTest, TheCodeOfABuildingCylinderOrCabinetAsksTheRightItsPageAsks)
{
    TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    for (const int recordClass : {BuildingClass, CylinderClass, CabinetClass}) {
        const int64_t id = db().newNamedRecord(recordClass, "B 1", {});
        for (const bool systems : {false, true}) {
            // Exactly one side is granted in each pass: systems alone, or doors and keys without
            // systems. The answer must therefore follow UserCanEditSystems and cannot come from
            // one of the other two rights.
            auth.rights[UserCanEditSystems] = systems ? UaYesAll : UaNo;
            auth.rights[UserCanEditDoors] = auth.rights[UserCanEditKeys] = systems ? UaNo : UaYesAll;
            EXPECT_EQ(BarcodeFormUnit::mayEditRecord(id, true), systems) << recordClass;
        }
    }
    // The last pass ends with systems granted and the other two refused, so only these two need to
    // be put back.
    auth.rights[UserCanEditDoors] = auth.rights[UserCanEditKeys] = UaYesAll;
}

TEST_F(BarcodeTest, ANewCategoryIsSavedAndSelected)
{
    TCategForm form;
    form.loadCategories({});
    form.NewBtnClick();
    EXPECT_FALSE(form.SaveBtn->isEnabled());
    form.NameEd->setText(QStringLiteral("  Brandschutz "));
    form.SaveBtnClick();
    // Saving makes the new category the only chosen one. Its name is stored without the outer
    // blanks, and the ids fed back into loadCategories must select the same entry again.
    const QList<int64_t> chosen = form.chosenIds();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(db().getValueW(chosen.first(), "n"), QStringLiteral("Brandschutz"));
    EXPECT_EQ(db().getClass(chosen.first()), 17);
    EXPECT_EQ(storedValue(chosen.first(), "n"), "Brandschutz");
    form.loadCategories(chosen);
    EXPECT_EQ(form.chosenIds(), chosen);
}

class DoubleLockTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        if (HasFatalFailure())
            return;
        a = db().newNamedRecord(KeyClass, "D 1", {});
        b = db().newNamedRecord(KeyClass, "D 2", {});
        person = db().newNamedRecord(PersonClass, "Paula Prell", {});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        emptyBasket();
    }
    void TearDown() override
    {
        BasketWinUnit::destroyBasketForm();
        emptyBasket();
        ToolsFixture::TearDown();
    }
    static void emptyBasket()
    {
        // Leaves the header as row 0 and one blank row 1, the state from which the basket is
        // filled.
        TBasketTable* basket = BasketTableUnit::BasketTable();
        basket->clear(true);
        basket->buildHeader();
        basket->getRow(1);
    }
    int64_t a = 0, b = 0, person = 0;
};

TEST_F(DoubleLockTest, PairsAreMadeOnceAndRemovedWithoutTouchingOthers)
{
    // 1 means a pair was made, 2 that it exists already in either order, and 3 that the ids cannot
    // form a pair, being equal or 0. Further down, 0 is the answer when one of the keys is locked.
    EXPECT_EQ(DoubleLockFormUnit::addPair(key, a, QStringLiteral("Tresor")), 1);
    EXPECT_EQ(DoubleLockFormUnit::addPair(a, key, QString()), 2);
    EXPECT_EQ(DoubleLockFormUnit::addPair(key, key, QString()), 3);
    EXPECT_EQ(DoubleLockFormUnit::addPair(0, a, QString()), 3);
    EXPECT_EQ(DoubleLockFormUnit::addPair(key, b, QString()), 1);
    const int64_t pair = DoubleLockFormUnit::findPair(key, a);
    ASSERT_NE(pair, 0);
    EXPECT_EQ(db().getValueW(pair, "n"), QStringLiteral("Tresor"));
    EXPECT_EQ(DoubleLockFormUnit::pairRows(key).size(), 2);

    EXPECT_EQ(DoubleLockFormUnit::removePair(a, key), 1);
    EXPECT_EQ(DoubleLockFormUnit::removePair(a, key), 2);
    // Removing a pair empties its links but keeps the record active, so findPair must go by the
    // links and not by the record's existence.
    EXPECT_TRUE(db().isActive(pair));
    EXPECT_TRUE(db().getLinkText(pair, 16).isEmpty());
    EXPECT_EQ(DoubleLockFormUnit::findPair(key, b) != 0, true);
    EXPECT_TRUE(DoubleLockFormUnit::pairRows(a).isEmpty());

    lockByOtherProcess(b);
    EXPECT_EQ(DoubleLockFormUnit::addPair(a, b, QString()), 0);
    EXPECT_EQ(DoubleLockFormUnit::findPair(a, b), 0);
}

TEST_F(DoubleLockTest, OnlyKeyRowsArePairedAndOnlyPairedRowsLeaveTheBasket)
{
    // Nothing to pair: said, without the basket, which the modal window would leave dead behind it.
    EXPECT_EQ(DoubleLockFormUnit::addPairsFromBasket(key), -1);
    EXPECT_FALSE(BasketWinUnit::basketShown());
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(QStringLiteral("Der Warenkorb enthält keinen Schlüssel")));
    ASSERT_EQ(DoubleLockFormUnit::addPair(key, b, QString()), 1);
    for (int64_t id : {key, a, b, person})
        ASSERT_NE(BasketWinUnit::addRecordToBasket(id, QString(), 0, false), nullptr);
    // Of the four rows, a is newly paired and b was paired above; both leave. The key itself and
    // the person cannot be paired with the key and stay.
    EXPECT_EQ(DoubleLockFormUnit::addPairsFromBasket(key), 1);
    QList<int64_t> left;
    const TBasketTable* basket = BasketTableUnit::BasketTable();
    for (int i = 1; i < basket->count(); ++i)
        if (const TBasketRow* row = basket->basketRow(i); row && row->itemId != 0)
            left.append(row->itemId);
    EXPECT_EQ(left, QList<int64_t>({key, person}));
    EXPECT_NE(DoubleLockFormUnit::findPair(key, a), 0);
}

// The grid and the label name each key whole, however long its name: the column takes the longest one and the
// window grows for it, as far as the screen lets it.
TEST_F(DoubleLockTest, TheGridAndTheLabelShowTheKeysWholeNames)
{
    const int64_t longKey =
        db().newNamedRecord(KeyClass, "K 18 Tresor innen, Kellergeschoss Nordflügel, Raum 0.17 Archiv", {});
    db().setValueW(key, "n", QStringLiteral("K 17 Haupteingang Verwaltung, Nebeneingang Süd und Lieferzone"));
    ASSERT_EQ(DoubleLockFormUnit::addPair(key, longKey, QStringLiteral("Tresorraum")), 1);
    TDoubleLockForm window;
    window.fill(key);
    window.show();
    // Lets the pending layout and resize events run, since the widths below are only final after
    // them.
    QApplication::processEvents();
    const QString wholeOther = QString::fromUtf8(db().getDisplayText(longKey, false, '('));
    const QString wholeShown = QString::fromUtf8(db().getDisplayText(key, false, '('));
    // Guards the test itself: with a short name the width checks would pass without proving
    // anything.
    ASSERT_GT(wholeOther.size(), 40);
    const QTableWidgetItem* item = window.Grid->item(0, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), (QLatin1Char(' ') + wholeOther).toStdString());
    EXPECT_GE(window.Grid->columnWidth(0), window.Grid->fontMetrics().horizontalAdvance(item->text()));
    EXPECT_GE(window.Grid->viewport()->width(),
              window.Grid->columnWidth(0) + window.Grid->columnWidth(1) - 1)
        << "the key column pushes the remark out of sight";
    EXPECT_TRUE(window.KeyLabel->text().endsWith(wholeShown)) << window.KeyLabel->text().toStdString();
}

} // namespace
} // namespace morvek::test
