/*
 * Drives the client-data and locking-system-name windows through their widgets and save functions,
 * then checks the stored records, the in-memory name table, the dialog texts and, in one case, the
 * raw data file. The name tests start from a prepared table in which system 1 is in use by a key
 * and system 2 is not. UnitMorvek100::LockingSystemNames is shared by the forms and the tests, so
 * a value there shows what was accepted, while a reload or reopening shows what reached the store.
 * Edits pass from a form or a local table through saveNames, which also takes the names as they
 * were first shown.
 */
#include "foundation/BasicsUnit.h"
#include "pages/FrameLoginUnit.h"
#include "pages/LoginLogic.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/support/Administrator.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/ClientData.h"
#include "tools/SystemNames.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace morvek::test {
namespace {

class ClientDataTest : public ToolsFixture
{
};

// The form adds one on loading and subtracts one on saving: entering 1 stores "0", which loads
// again as "0001", and 42 comes back as "0042". A store without a number also shows "0001". Blanks
// around the title and the number are dropped before saving.
TEST_F(ClientDataTest, TheNextNumberIsStoredMinusOneAndShownWithFourDigits)
{
    TMandantForm form;
    ASSERT_TRUE(form.loadValues());
    EXPECT_EQ(form.SeqNrEd->text(), QStringLiteral("0001"));
    form.TitleEd->setText(QStringLiteral("  Stadtwerke  "));
    form.BranchEd->setText(QStringLiteral("7"));
    form.SeqNrEd->setText(QStringLiteral(" 1 "));
    form.SaveBtnClick();
    ASSERT_EQ(form.lastSave(), MandantInfoUnit::csSaved);
    const int64_t settings = db().getSettingsRecordId(false);
    EXPECT_EQ(db().getValue(settings, "FormSeqNo"), "0");
    EXPECT_EQ(db().getValueW(settings, "MandantName"), QStringLiteral("Stadtwerke"));
    ASSERT_TRUE(form.loadValues());
    EXPECT_EQ(form.SeqNrEd->text(), QStringLiteral("0001"));
    form.SeqNrEd->setText(QStringLiteral("42"));
    form.SaveBtnClick();
    ASSERT_TRUE(form.loadValues());
    EXPECT_EQ(form.SeqNrEd->text(), QStringLiteral("0042"));
}

TEST_F(ClientDataTest, ANumberBelowOneOrNoNumberIsRefused)
{
    TMandantForm form;
    ASSERT_TRUE(form.loadValues());
    // Covers text that is no number, zero, a negative number and an empty field; each gets the
    // same result code and the same message.
    for (const char* text : {"abc", "0", "-3", ""}) {
        form.SeqNrEd->setText(QString::fromLatin1(text));
        form.SaveBtnClick();
        EXPECT_EQ(form.lastSave(), MandantInfoUnit::csBadNumber) << text;
        EXPECT_EQ(m_ui->dialogs.lastText(),
                  QStringLiteral("Die nächste Laufnummer muss eine Zahl ab 1 aufwärts sein."));
    }
    // After the refusals either no settings record exists or its FormSeqNo is still empty, and
    // both count as nothing stored.
    EXPECT_EQ(db().getSettingsRecordId(false) ? db().getValue(db().getSettingsRecordId(false), "FormSeqNo")
                                              : QByteArray(),
              QByteArray());
}

class SystemNamesTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the setup would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        UnitMorvek100::loadLockingSystemNames();
        // System numbers count from 1 and serve directly as indexes, so slot 0 is left alone here.
        for (int n = 1; n <= KeySystemsFormUnit::SystemCount; ++n)
            UnitMorvek100::LockingSystemNames[static_cast<size_t>(n)].clear();
        UnitMorvek100::LockingSystemNames[1] = QStringLiteral("Hauptanlage");
        UnitMorvek100::LockingSystemNames[2] = QStringLiteral("Nebenanlage");
        ASSERT_TRUE(UnitMorvek100::saveLockingSystemNames());
        // This reference makes system 1 a name in use; system 2 has none, and the emptying test
        // relies on that difference.
        db().setKeySystemId(key, 1);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
};

TEST_F(SystemNamesTest, EqualNamesInAsciiCaseAreRefusedWithTheirNumbers)
{
    KeySystemsFormUnit::TNameTable names = KeySystemsFormUnit::currentNames();
    const KeySystemsFormUnit::TNameTable shown = names;
    names[5] = QStringLiteral("Werk Süd");
    names[9] = QStringLiteral("NEBENANLAGE");
    // Two pairs now clash, 2 with 9 and 5 with 12, since the ü is the same in both spellings of
    // the latter. Only the pair 2 + 9 is reported, in the spelling of slot 9, and nothing is taken
    // over.
    names[12] = QStringLiteral("werk süd");
    EXPECT_EQ(KeySystemsFormUnit::saveNames(names, shown), KeySystemsFormUnit::nsDuplicate);
    EXPECT_EQ(m_ui->dialogs.lastText(),
              QStringLiteral("Ein Name wird doppelt verwendet. Bitte ändern.\nNEBENANLAGE\n2 + 9"));
    EXPECT_TRUE(UnitMorvek100::LockingSystemNames[9].isEmpty());

    // Umlauts differ in case for this rule: "WERK SÜD" and "werk süd" are two names.
    names = shown;
    names[5] = QStringLiteral("WERK SÜD");
    names[12] = QStringLiteral("WERK süd");
    EXPECT_EQ(KeySystemsFormUnit::saveNames(names, shown), KeySystemsFormUnit::nsSaved);
    EXPECT_EQ(UnitMorvek100::LockingSystemNames[12], QStringLiteral("WERK süd"));
}

TEST_F(SystemNamesTest, AnEmptiedNameInUseIsRestoredAndAnUnusedOneCleared)
{
    KeySystemsFormUnit::TNameTable names = KeySystemsFormUnit::currentNames();
    const KeySystemsFormUnit::TNameTable shown = names;
    // A name of blanks counts as emptied. As system 1 is still referenced, its old name returns to
    // both the passed table and the shared one, with a message, yet the save as a whole succeeds
    // and clears system 2.
    names[1] = QStringLiteral("  ");
    names[2].clear();
    EXPECT_EQ(KeySystemsFormUnit::saveNames(names, shown), KeySystemsFormUnit::nsSaved);
    EXPECT_EQ(names[1], QStringLiteral("Hauptanlage"));
    EXPECT_EQ(UnitMorvek100::LockingSystemNames[1], QStringLiteral("Hauptanlage"));
    EXPECT_TRUE(UnitMorvek100::LockingSystemNames[2].isEmpty());
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(QStringLiteral("Schließanlage Hauptanlage wird noch verwendet")));
}

TEST_F(SystemNamesTest, NamesSavedElsewhereMeanwhileStay)
{
    const morvek::test::ScopedAdministrator administrator;
    TKeySystemsForm form;
    // The form must load before the worker runs, so that it still shows slot 3 as empty when the
    // other process fills it.
    form.loadNames();
    // Another workstation names a system while this window is open.
    QProcess worker;
    worker.start(QStringLiteral(MORVEK_STORE_WORKER),
                 {folder(), QStringLiteral("add-system"), QStringLiteral("Werk Ost")});
    ASSERT_TRUE(worker.waitForFinished(morvek::test::HangMs));
    ASSERT_EQ(worker.exitCode(), 0) << worker.readAllStandardError().toStdString();
    ASSERT_TRUE(worker.readAllStandardOutput().contains("done 3"));
    // Only slot 4 is edited. Writing back the form's whole table would blank slot 3, so the save
    // has to keep the name added meanwhile.
    form.Edits[4]->setText(QStringLiteral("Werk West"));
    ASSERT_TRUE(form.SaveBtn->isEnabled());
    form.SaveBtnClick();
    ASSERT_EQ(form.lastSave(), KeySystemsFormUnit::nsSaved);
    EXPECT_EQ(UnitMorvek100::LockingSystemNames[3], QStringLiteral("Werk Ost"));
    EXPECT_EQ(UnitMorvek100::LockingSystemNames[4], QStringLiteral("Werk West"));
    UnitMorvek100::loadLockingSystemNames();
    EXPECT_EQ(UnitMorvek100::LockingSystemNames[3], QStringLiteral("Werk Ost"));
}

// Whatever a locking system is called, the data file opens again and its users log in: the header line holding
// the names is never read as a record, neither here nor by a reader that takes any field "i" with a number for
// a record's id.
TEST_F(SystemNamesTest, ANameLikeARecordFieldNeverLocksTheDataFile)
{
    // The names try a plain id field, one that appears after a comma, one already in quotes, one
    // inside a longer text with non-ASCII letters, and one with a blank before the equals sign.
    // The literal for system 5 is split because the hex escape would otherwise swallow the
    // following "e" as another digit.
    const struct
    {
        int system;
        const char* name;
    } cases[] = {{3, "i=20000000"},
                 {1, "x,i=5"},
                 {4, "\"i=7\""},
                 {5, "Gro\xc3\x9f I=2 Stra\xc3\x9f"
                     "e"},
                 {6, "i =8"}};
    // Freeing the database invalidates m_db, so it is pointed at the new object, whose protection
    // the history logs receive before the file is opened.
    const auto reopen = [this] {
        UnitMorvek100::freeMainDB();
        m_db = &UnitMorvek100::createMainDB();
        HistoryUnit::historyLogs().setProtection(m_db->accessProtection());
        return m_db->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek"));
    };
    // Matches an id field with a positive number, such as "i=5" or "I=+007", but neither "i=0" nor
    // "i =8".
    static const QRegularExpression recordId(QStringLiteral("^[iI]=\\+?0*[1-9][0-9]*$"));
    // Names accumulate over the cases, so each reopening must also bring back those saved in
    // earlier rounds.
    KeySystemsFormUnit::TNameTable expected = KeySystemsFormUnit::currentNames();
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(name.toStdString());
        TKeySystemsForm form;
        form.loadNames();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.Edits[static_cast<size_t>(c.system)]->setText(name);
        QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
        ASSERT_EQ(form.lastSave(), KeySystemsFormUnit::nsSaved) << m_ui->dialogs.lastText().toStdString();
        expected[static_cast<size_t>(c.system)] = name;

        QByteArray namesLine;
        for (const QByteArray& line : readFile(folder() + QStringLiteral("/Data.vdb")).split('\n'))
            if (line.startsWith("KeysystemNames="))
                namesLine = line.chopped(line.endsWith('\r') ? 1 : 0);
        // Splits the header line at its commas as a reader would. Written unprotected, "x,i=5"
        // would yield the item "i=5" and match.
        for (const QByteArray& item : BasicsUnit::parseCommaTextBytes(namesLine))
            EXPECT_FALSE(recordId.match(QString::fromUtf8(item)).hasMatch()) << namesLine.constData();

        // Clears earlier messages so that the check below sees only those raised by reopening.
        m_ui->dialogs.clear();
        ASSERT_TRUE(reopen()) << m_ui->dialogs.lastText().toStdString();
        EXPECT_EQ(db().state(), TMiniDB::StateNormal);
        EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
        EXPECT_EQ(db().getName(key), "K 17");
        UnitMorvek100::loadLockingSystemNames();
        EXPECT_EQ(KeySystemsFormUnit::currentNames(), expected);

        // Run state and login failures outlive a loop round, so both are reset to give every case
        // a fresh login.
        RunStateUnit::runState() = TRunState();
        LoginLogic::resetLoginFailures();
        int loggedIn = 0, ended = 0;
        TFrameLogin login;
        login.setOnLogin([&] { ++loggedIn; });
        login.setTerminate([&] { ++ended; });
        login.startLoginBox();
        login.LoginNameCombo->setEditable(true);
        login.LoginNameCombo->setEditText(QStringLiteral("Anna"));
        login.LoginPWEd->setText(QString::fromLatin1(HashPassword));
        login.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
        QTest::mouseClick(login.LoginOkBtn, Qt::LeftButton);
        EXPECT_EQ(loggedIn, 1);
        EXPECT_EQ(ended, 0);
    }
}

TEST_F(SystemNamesTest, ClipboardLinesFillEmptyFieldsUntilNoneIsLeft)
{
    // Names already in the table and blank lines are skipped, and the rest are trimmed. Only "Werk
    // Ost" is new, so it takes slot 3, the first empty one, and slot 4 stays empty.
    KeySystemsFormUnit::TNameTable names = KeySystemsFormUnit::currentNames();
    QString error;
    ASSERT_TRUE(
        KeySystemsFormUnit::importLines(names, QStringLiteral("Nebenanlage\r\n\r\n Werk Ost \nHauptanlage"), error));
    EXPECT_EQ(names[3], QStringLiteral("Werk Ost"));
    EXPECT_TRUE(names[4].isEmpty());
    EXPECT_FALSE(KeySystemsFormUnit::importLines(names, QStringLiteral(" \n "), error));
    EXPECT_EQ(error, QStringLiteral("Die Zwischenablage enthält keinen Text"));

    // With every slot filled, "S7" is passed over as known and "Neu 501" is the first line without
    // a place; the message names it and covers "Neu 502" as following.
    for (int n = 1; n <= KeySystemsFormUnit::SystemCount; ++n)
        names[static_cast<size_t>(n)] = QStringLiteral("S%1").arg(n);
    EXPECT_FALSE(KeySystemsFormUnit::importLines(names, QStringLiteral("S7\nNeu 501\nNeu 502"), error));
    EXPECT_EQ(error, QStringLiteral("Cannot add \"Neu 501\" (and the following)"));

    // Importing in the window fills only the edit field and enables saving; the shared table stays
    // unchanged until the user saves.
    TKeySystemsForm form;
    form.loadNames();
    QApplication::clipboard()->setText(QStringLiteral("Werk Nord"));
    form.ImportClipboard1Click();
    EXPECT_EQ(form.Edits[3]->text(), QStringLiteral("Werk Nord"));
    EXPECT_TRUE(form.SaveBtn->isEnabled());
    EXPECT_TRUE(UnitMorvek100::LockingSystemNames[3].isEmpty());
}

} // namespace
} // namespace morvek::test
