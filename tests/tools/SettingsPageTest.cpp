/*
 * Drives the settings page against a fixture store and checks where a changed value ends up: in
 * the data folder's ini file, in the settings record of the data file, in the user's own record or
 * in process-wide variables. A test fills a TSettingsFrame with loadValues, changes its widgets,
 * calls saveValues and reads the outcome from the globals, from the raw ini text or through a
 * second store opened on the same folder. Since the page works on process-wide state, SetUp gives
 * that state fixed start values and TearDown clears or restores part of it. The last two tests
 * leave the frame aside and call the functions that judge and choose a data file.
 */
#include "tools/SettingsPage.h"

#include "foundation/FileCtrl2.h"
#include "foundation/PgmSetUnit.h"
#include "shell/MorvekMain.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MandantUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RunStateUnit.h"
#include "store/SettingsStoreUnit.h"
#include "store/UnitMorvek100/Locksmith.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/support/StoreWorker.h"
#include "tests/tools/ToolsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>

namespace morvek::test {
namespace {

// The settings page over the fixture store with the data folder's ini file in the test's folder.
class SettingsPageTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
        // asked for here; otherwise the lines below would run without a usable store.
        if (HasFatalFailure())
            return;
        SettingsStoreUnit::resetStores();
        // The global folder is set with a trailing slash, while folder() has none and the helpers
        // below add their own.
        PgmSet().dataFolder = folder() + QLatin1Char('/');
        // Kept because TearDown has to put back the value the process had before, not a fixed one.
        m_oldSystemFiles = PgmSet().systemFilesPresent;
        PgmSet().systemFilesPresent = true;
        // The start values are the opposite of what the first test expects after saving (stock
        // warning on, web links forbidden, pad off), so a save that changes nothing cannot pass.
        UnitMorvek100Win::MinStockWarning = false;
        UnitMorvek100Win::WebLinksAllowed = true;
        MorvekMain::programSettings().sigPadOff = false;
        UnitMorvek100::PersonsTermSetting.clear();
        UnitMorvek100::DepartmentTermSetting.clear();
        // The helpers read the data file and not the open store's memory, so the fixture's records
        // must be on disk before a test starts.
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    void TearDown() override
    {
        // Saving with KeyCutCheck ticked leaves a process-wide locksmith store behind; it is
        // released before the base class tears the fixture down.
        UnitMorvek100::freeLocksmithDB();
        SettingsStoreUnit::resetStores();
        PgmSet().dataFolder.clear();
        PgmSet().systemFilesPresent = m_oldSystemFiles;
        UnitMorvek100::PersonsTermSetting.clear();
        UnitMorvek100::DepartmentTermSetting.clear();
        ToolsFixture::TearDown();
    }
    // Reads the file's raw text instead of asking the settings store, so a value that was merely
    // kept in memory does not count as saved.
    QString dataIni() const { return QString::fromUtf8(readFile(folder() + QStringLiteral("/Morvek.ini"))); }
    QByteArray dataFile() const { return readFile(folder() + QStringLiteral("/Data.vdb")); }
    // A field as another workstation reads it from the data file.
    QByteArray stored(int64_t id, const QByteArray& field)
    {
        // A new store per call, so the answer is the state of the file at this moment. The open is
        // checked with EXPECT because a fatal assertion cannot stand in a function that returns a
        // value.
        TMiniDB other;
        EXPECT_TRUE(other.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        // Id 0 stands for the settings record, whose id is looked up in the second store itself.
        if (id == 0)
            id = other.getSettingsRecordId(false);
        // The prefix "ini:" selects an entry inside the record's ini values and is cut off by its
        // four characters: "ini:stic" reads the entry "stic", while "PwLen" is read as a plain
        // field.
        return field.startsWith("ini:") ? other.getIniValue(id, field.mid(4)) : other.getValue(id, field);
    }
    bool m_oldSystemFiles = false;
};

// One pass through the page touches settings of every kind, and the checks then look for each
// value in the place it belongs to, on disk as well as in the running program.
TEST_F(SettingsPageTest, EachSettingLandsInItsOwnStore)
{
    TSettingsFrame frame;
    frame.loadValues(false);
    frame.show();
    frame.WebLinksCheck->setChecked(false);
    frame.SigPadCheck->setChecked(false);
    // Searched by the item's data, which is the German word that gets stored, so the lookup does
    // not depend on the language of the list.
    frame.PersonsTermCombo->setCurrentIndex(frame.PersonsTermCombo->findData(QStringLiteral("Mieter")));
    // The handler is called directly on the next line and would run even with the button greyed
    // out, so its state needs a check of its own.
    ASSERT_TRUE(frame.PersonsTermTakeBtn->isEnabled());
    frame.PersonsTermTakeBtnClick();
    // The item's data is the number that is stored. If 5 were not offered, findData would give -1,
    // the box would stand empty and "0" would be saved instead.
    frame.StartTabCombo->setCurrentIndex(frame.StartTabCombo->findData(5));
    frame.MinStoreKeysCheck->setChecked(true);
    frame.PwEds[0]->setText(QStringLiteral("8"));
    // Text that is no number: the save still succeeds and the field is expected to hold "0".
    frame.PwEds[3]->setText(QStringLiteral("zwei"));
    frame.KeyCutCheck->setChecked(true);
    ASSERT_EQ(frame.saveValues(), SettingsUnit::srSaved);

    const QString ini = dataIni();
    EXPECT_TRUE(ini.contains(QStringLiteral("WebLinks=0"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("PersonsTerm=Mieter")));
    // The test never chose a department term, yet one is expected in the file beside the chosen
    // term for persons.
    EXPECT_TRUE(ini.contains(QStringLiteral("PersonsDeptTerm=Abteilung")));
    EXPECT_EQ(UnitMorvek100::HolderTerm.text, QStringLiteral("Mieter"));
    EXPECT_FALSE(UnitMorvek100Win::WebLinksAllowed);
    // Box and flag run in opposite directions: the unticked box means sigPadOff is true, and the
    // user's own entry reads "0".
    EXPECT_TRUE(MorvekMain::programSettings().sigPadOff);
    EXPECT_TRUE(UnitMorvek100Win::MinStockWarning);
    EXPECT_EQ(stored(0, "MinStkKeys"), "1");
    EXPECT_EQ(stored(0, "PwLen"), "8");
    EXPECT_EQ(stored(0, "PwDig"), "0");
    EXPECT_EQ(stored(0, "LmDbUse"), "1");
    EXPECT_EQ(stored(0, "ini:stic"), "5");
    EXPECT_EQ(stored(user, "ini:SigPad"), "0");
    // Ticking KeyCutCheck does two things: the use is stored in "LmDbUse" and the locksmith store
    // is there at once, without a restart.
    EXPECT_NE(UnitMorvek100::locksmithDB(), nullptr);

    // Switched back: the entries read empty again.
    frame.WebLinksCheck->setChecked(true);
    // No saveValues follows, so the checks below pass only if these two boxes store their value as
    // soon as they are switched.
    frame.SigPadCheck->setChecked(true);
    EXPECT_FALSE(dataIni().contains(QStringLiteral("WebLinks=0")));
    // The default is expressed by an empty entry, not by "1".
    EXPECT_TRUE(stored(user, "ini:SigPad").isEmpty());
}

// Every run reserves under a tag of its own: the page shows that as what holds, offers no switch that would change
// nothing and asks for no restart, and leaves the data folder's stored setting as other versions read it.
TEST_F(SettingsPageTest, TheReservationOfEachRunIsShownAsFixed)
{
    // Covers the three states the file can be in: nothing stored, the switch off and the switch
    // on. The page has to look the same for each.
    for (const QByteArray& stored : {QByteArray(), QByteArray("AltBlocking=0\r\n"), QByteArray("AltBlocking=1\r\n")}) {
        SCOPED_TRACE(stored.constData());
        ASSERT_EQ(FileCtrl2::writeFileAtomic(folder() + QStringLiteral("/Morvek.ini"), stored), rOk);
        // The file was written directly, past the settings stores, so they are reset before the
        // frame reads from them.
        SettingsStoreUnit::resetStores();
        TSettingsFrame frame;
        frame.loadValues(false);
        frame.show();
        // Emptied after loading, so that the check below sees just the dialogs raised by the click
        // and the key press.
        m_ui->dialogs.clear();
        EXPECT_TRUE(frame.RandomUsernameCheck->isChecked());
        EXPECT_FALSE(frame.RandomUsernameCheck->isEnabled());
        EXPECT_FALSE(frame.RandomUsernameCheck->toolTip().isEmpty());
        QTest::mouseClick(frame.RandomUsernameCheck, Qt::LeftButton);
        QTest::keyClick(frame.RandomUsernameCheck, Qt::Key_Space);
        EXPECT_TRUE(frame.RandomUsernameCheck->isChecked());
        EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
        // Compares the whole file byte by byte, so even a rewrite with the same meaning would
        // fail.
        EXPECT_EQ(readFile(folder() + QStringLiteral("/Morvek.ini")), stored);
    }
}

TEST_F(SettingsPageTest, TermsAreOfferedInTheUsersLanguageAndStoredInGerman)
{
    UnitMorvek100::PersonsTermSetting = QStringLiteral("Hausbewohner");
    // The language applies to the whole process and is set before the frame exists, so the list is
    // filled with English words.
    LngEnv()->setLanguage(langEnglish, langGerman);
    TSettingsFrame frame;
    frame.loadValues(false);
    EXPECT_EQ(frame.PersonsTermCombo->currentIndex(), 2);
    // This term reads the same in the English list as in the file, while "Mieter" below is shown
    // as "Tenant".
    EXPECT_EQ(frame.PersonsTermCombo->currentText(), QStringLiteral("Hausbewohner"));
    frame.PersonsTermCombo->setCurrentIndex(frame.PersonsTermCombo->findData(QStringLiteral("Mieter")));
    EXPECT_EQ(frame.PersonsTermCombo->currentText(), QStringLiteral("Tenant"));
    frame.PersonsTermTakeBtnClick();
    EXPECT_TRUE(dataIni().contains(QStringLiteral("PersonsTerm=Mieter")));
    // File and program differ on purpose: the ini keeps the German word, the term in use is the
    // translated one.
    EXPECT_EQ(UnitMorvek100::HolderTerm.text, QStringLiteral("Tenant"));
    // Reached even after a failed check, because the checks above are not fatal. An ASSERT among
    // them could leave English set for the tests that follow.
    LngEnv()->setLanguage(langGerman, langEnglish);
}

// "Mitarbeiter" and "Personen" both read "Persons" in English: the list offers it once, keeping the word that
// is stored, so that taking it leaves the German users' word as it was.
TEST_F(SettingsPageTest, WordsThatReadAlikeAreOfferedOnceAsTheStoredWord)
{
    LngEnv()->setLanguage(langEnglish, langGerman);
    // Both words give the same text on screen, so the stored word can be told apart by the item's
    // data alone.
    for (const QString& stored : {QStringLiteral("Personen"), QStringLiteral("Mitarbeiter")}) {
        SCOPED_TRACE(stored.toStdString());
        UnitMorvek100::PersonsTermSetting = stored;
        TSettingsFrame frame;
        frame.loadValues(false);
        QStringList shown;
        for (int i = 0; i < frame.PersonsTermCombo->count(); ++i)
            shown << frame.PersonsTermCombo->itemText(i);
        EXPECT_EQ(shown.count(QStringLiteral("Persons")), 1) << shown.join(u',').toStdString();
        // A set drops repeated entries, so equal sizes mean that no text occurs twice: five items
        // with one repeated would give a set of four.
        EXPECT_EQ(shown.size(), QSet<QString>(shown.begin(), shown.end()).size());
        EXPECT_EQ(frame.PersonsTermCombo->currentText(), QStringLiteral("Persons"));
        EXPECT_EQ(frame.PersonsTermCombo->currentData().toString(), stored);
    }
    LngEnv()->setLanguage(langGerman, langEnglish);
}

TEST_F(SettingsPageTest, LoadingWritesNothingAndTheUsersStartPageWins)
{
    // The two entries differ, 2 in the settings record and 3 in the user's, so that the number
    // shown tells which one was read.
    db().setIniValue(0, "stic", "2");
    db().setIniValue(user, "stic", "3");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QByteArray before = dataFile();
    TSettingsFrame frame;
    frame.loadValues(false);
    // Showing, hiding and loading again fill the widgets anew; a change handler that saved during
    // this would alter the file.
    frame.show();
    frame.hide();
    frame.loadValues(false);
    EXPECT_EQ(frame.StartTabCombo->currentData().toInt(), 3);
    EXPECT_TRUE(frame.AutoLoginEd->text().isEmpty());
    EXPECT_EQ(dataFile(), before);
    // SetUp creates no ini file, so finding one here would mean that loading wrote it.
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/Morvek.ini")));
}

TEST_F(SettingsPageTest, ASettingSavedElsewhereWhileShownIsNotWrittenBack)
{
    TSettingsFrame frame;
    frame.loadValues(false);
    const int64_t settings = db().getSettingsRecordId(true);
    // The other process addresses the settings record by its id, so the record has to be in the
    // data file before that process starts.
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Loaded again so that the frame starts from the state before the other process writes. From
    // here on its field for the minimum length is out of date.
    frame.loadValues(false);
    morvek::test::StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("set-value"), QString::number(settings), QStringLiteral("PwLen"),
                                     QStringLiteral("10"), QStringLiteral("anna@pc2")}),
              "done");
    // A different field from the one changed outside. If saving wrote every field it shows, the 10
    // stored meanwhile would be lost.
    frame.PwEds[1]->setText(QStringLiteral("2"));
    ASSERT_EQ(frame.saveValues(), SettingsUnit::srSaved);
    EXPECT_EQ(stored(settings, "PwLen"), "10") << "the other workstation's minimum length stays";
    EXPECT_EQ(stored(settings, "PwLow"), "2");
}

TEST_F(SettingsPageTest, AStartPageChosenByAUserWithAnOwnOneTakesEffectForThatUser)
{
    db().setIniValue(0, "stic", "2");
    db().setIniValue(user, "stic", "4");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    TSettingsFrame frame;
    frame.loadValues(false);
    ASSERT_EQ(frame.StartTabCombo->currentData().toInt(), 4);
    frame.StartTabCombo->setCurrentIndex(frame.StartTabCombo->findData(5));
    ASSERT_EQ(frame.saveValues(), SettingsUnit::srSaved);
    EXPECT_EQ(stored(0, "ini:stic"), "5");
    // Writing the settings record alone would have no effect, since the user's own entry wins on
    // reading: it would still say 4.
    EXPECT_EQ(stored(user, "ini:stic"), "5");
    EXPECT_EQ(MandantUnit::getStartClass(&db()), 5);
    frame.loadValues(false);
    EXPECT_EQ(frame.StartTabCombo->currentData().toInt(), 5) << "the dialog shows what was chosen";
}

TEST_F(SettingsPageTest, AnEmptyStartPageIsStoredAsZeroAndReadAsKeys)
{
    TSettingsFrame frame;
    frame.loadValues(false);
    // Without a current item currentData() is an invalid variant, which toInt() turns into 0.
    frame.StartTabCombo->setCurrentIndex(-1);
    ASSERT_EQ(frame.saveValues(), SettingsUnit::srSaved);
    EXPECT_EQ(stored(0, "ini:stic"), "0");
    // The stored 0 is kept as it is and becomes 4 when read; the frame shows the same 4 after
    // loading again.
    EXPECT_EQ(MandantUnit::getStartClass(&db()), 4);
    frame.loadValues(false);
    EXPECT_EQ(frame.StartTabCombo->currentData().toInt(), 4);
}

TEST_F(SettingsPageTest, WithoutTheSettingsRightOnlyTheTemplatesShowAndNothingIsWritten)
{
    UserAuthUnit::CurrentUserAuth().rights[UserCanSettings] = UaNo;
    const QByteArray before = dataFile();
    TSettingsFrame frame;
    frame.loadValues(false);
    EXPECT_EQ(frame.PageControl->currentIndex(), SettingsUnit::ssTemplates);
    EXPECT_FALSE(frame.ListBox->isEnabled());
    // Relies on the templates sheet having a higher index than the sheets that are hidden from
    // this user.
    for (int sheet = 0; sheet < SettingsUnit::ssTemplates; ++sheet)
        EXPECT_FALSE(frame.PageControl->isTabVisible(sheet));
    // Widgets on hidden sheets can still be changed by code, so this proves that saveValues itself
    // refuses and does not rely on the hiding.
    frame.MinStoreKeysCheck->setChecked(true);
    frame.PwEds[0]->setText(QStringLiteral("12"));
    EXPECT_EQ(frame.saveValues(), SettingsUnit::srNotAllowed);
    EXPECT_EQ(dataFile(), before);
    // The refusal must also come before the running program takes over the value.
    EXPECT_FALSE(UnitMorvek100Win::MinStockWarning);
}

TEST_F(SettingsPageTest, TheSevenTemplateButtonsEditTheTemplatesOfTheirRows)
{
    TSettingsFrame frame;
    // With true the page opens on the templates for a user who has the right to the other sheets
    // as well.
    frame.loadValues(true);
    EXPECT_EQ(frame.PageControl->currentIndex(), SettingsUnit::ssTemplates);
    for (QPushButton* button : frame.TemplateBtns)
        EXPECT_TRUE(button->isEnabled());
    // Tags 1 and 2 are the two overviews, 11 to 14 the single forms for class 4, and 21 a form for
    // class 6. Only the overview rows set the last flag.
    const struct
    {
        int tag, recordClass;
        TransferModeType mode;
        bool overview;
    } rows[] = {{1, 4, tmIssueOverview, true}, {2, 4, tmReturnOverview, true}, {11, 4, tmIssue, false},
                {12, 4, tmReturn, false},      {13, 4, tmLost, false},         {14, 4, tmDamaged, false},
                {21, 6, tmDamaged, false}};
    for (const auto& r : rows) {
        const SettingsUnit::TTemplateSample sample = SettingsUnit::templateSampleOfTag(r.tag);
        EXPECT_EQ(sample.recordClass, r.recordClass) << r.tag;
        EXPECT_EQ(sample.transferMode, r.mode) << r.tag;
        EXPECT_EQ(sample.handoverOverview, r.overview) << r.tag;
    }
    // A tag that belongs to no button gives class 0, which callers can tell from a real sample.
    EXPECT_EQ(SettingsUnit::templateSampleOfTag(3).recordClass, 0) << "no such button";
}

TEST_F(SettingsPageTest, AChosenDataFileIsJudgedAgainstTheOpenOne)
{
    const QString open = folder() + QStringLiteral("/Data.vdb");
    QDir(folder()).mkpath(QStringLiteral("Backup"));
    QDir(folder()).mkpath(QStringLiteral("other"));
    writeFile(folder() + QStringLiteral("/other/Data.vdb"), "1\n");
    writeFile(folder() + QStringLiteral("/Backup/Data.vdb"), "1\n");
    // The link gives the open file a second name, so comparing the path texts would not be enough
    // to recognise it.
    ASSERT_TRUE(QFile::link(open, folder() + QStringLiteral("/alias.vdb")));
    struct Case
    {
        QString chosen;
        SettingsUnit::TFolderChoice expected;
    };
    // The first three rows name the open file as it is, through "..", and through the link. The
    // last two differ just in the case of "Backup": that name is refused, while "backup" is taken
    // as an ordinary folder.
    const Case cases[] = {
        {open, SettingsUnit::fcSameFile},
        {folder() + QStringLiteral("/other/../Data.vdb"), SettingsUnit::fcSameFile},
        {folder() + QStringLiteral("/alias.vdb"), SettingsUnit::fcSameFile},
        {folder() + QStringLiteral("/other/Data.vdb"), SettingsUnit::fcRestart},
        {folder() + QStringLiteral("/Backup/Data.vdb"), SettingsUnit::fcRefused},
        {folder() + QStringLiteral("/backup/Data.vdb"), SettingsUnit::fcRestart},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that the text of one case cannot be mistaken for that of the
        // next.
        QString refusal;
        EXPECT_EQ(SettingsUnit::judgeDataFileChoice(c.chosen, open, refusal), c.expected) << c.chosen.toStdString();
        if (c.expected == SettingsUnit::fcRefused) {
            EXPECT_EQ(refusal, QStringLiteral("Ein \"Backup\"-Unterordner wird nicht als Datenordner akzeptiert."));
        }
    }
}

TEST_F(SettingsPageTest, ChoosingTheOpenFileOrABackupRestartsNothing)
{
    RunStateUnit::runState().SandboxMode = true;
    EXPECT_FALSE(SettingsUnit::chooseDataFolder());
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Diese Funktion ist im Sandkasten-Modus nicht verfügbar."));
    // The refusal has to come before the file dialog, not after the user has picked a file.
    EXPECT_TRUE(m_ui->dialogs.fileDialogs().isEmpty());
    RunStateUnit::runState().SandboxMode = false;
    // Looking at a past state does not stop the choice of another data file.
    RunStateUnit::runState().TimeTravelMode = true;
    // Queued in advance, as the dialog's answer has to be ready when chooseDataFolder asks for it.
    m_ui->dialogs.queueFileName(folder() + QStringLiteral("/Data.vdb"));
    EXPECT_FALSE(SettingsUnit::chooseDataFolder());
    // The dialog did open this time; false is returned because the chosen file is the one already
    // open.
    EXPECT_EQ(m_ui->dialogs.fileDialogs().size(), 1);
    RunStateUnit::runState().TimeTravelMode = false;
    QDir(folder()).mkpath(QStringLiteral("Backup"));
    writeFile(folder() + QStringLiteral("/Backup/Data.vdb"), "1\n");
    m_ui->dialogs.queueFileName(folder() + QStringLiteral("/Backup/Data.vdb"));
    EXPECT_FALSE(SettingsUnit::chooseDataFolder());
    EXPECT_EQ(m_ui->dialogs.lastText(),
              QStringLiteral("Ein \"Backup\"-Unterordner wird nicht als Datenordner akzeptiert."));
}

} // namespace
} // namespace morvek::test
