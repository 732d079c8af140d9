/*
 * Drives the install window through its own widgets, against a setup built in a private home, and
 * checks what it proposes, refuses, writes and tells. Each test opens a form from the fixture's
 * options, sets fields and clicks buttons directly, without running the dialog's loop. Boxes and
 * file choices go through the scoped dialogs, which are queued or cleared beforehand and read
 * afterwards. The install hook, the preset folder and the loaded language live outside the
 * fixture, so every test has to leave them reset.
 */
#include "foundation/LngUnit.h"
#include "shell/InstallFormUnit.h"
#include "shell/InstallSetUnit.h"
#include "shell/InstallUnit.h"
#include "tests/shell/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace morvek::test {
namespace {

// A setup made from a staged program folder below a private home, the window's installs drawing on its sections.
class InstallFormTest : public ::testing::Test
{
protected:
    // The order matters: the language comes first because the tests compare German texts, the
    // setup file must exist before its sections are opened, and the hook needs those sections.
    // Clearing the dialogs last keeps boxes from this preparation out of a test's counts.
    void SetUp() override
    {
        ASSERT_TRUE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")));
        LngEnv()->setLanguage(langGerman, langEnglish);
        const QString program = m_home.program();
        ASSERT_TRUE(InstallSetUnit::makeSetup(program + QStringLiteral("morvek-build"), program, m_home.path()));
        m_sections = std::make_unique<TFileSections>(m_home.path() + QStringLiteral("/Morvek_v2024-04"));
        installFromSections(m_sections.get());
        InstallSetUnit::setDefaultInstallOptions(m_options);
        m_ui.dialogs.clear();
    }
    void TearDown() override
    {
        // The hook holds a bare pointer to the sections, so it goes before the fixture's members
        // are destroyed.
        InstallUnit::installFilesHook() = nullptr;
        InstallFormUnit::presetFolder().clear();
        LngEnv()->unloadFiles();
    }
    std::unique_ptr<TInstallForm> openForm()
    {
        auto form = std::make_unique<TInstallForm>();
        form->prepare(m_options);
        return form;
    }
    // The failure box joins two language texts with a carriage return; the comparison needs the
    // same separator.
    QString failedText() const { return LngUnit::lngTextById(75) + QLatin1Char('\r') + LngUnit::lngTextById(76); }

    ScopedUi m_ui;
    StagedInstallHome m_home;
    TInstallOptions m_options;
    // Declared last and so destroyed first, while the home folder with the setup file still
    // stands.
    std::unique_ptr<TFileSections> m_sections;
};

TEST_F(InstallFormTest, OpensWithTheDefaultsAndTheFolderButtonsFillThePath)
{
    auto form = openForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral(" Programm installieren: Morvek (2024-04)"));
    for (QCheckBox* check : {form->IconCheck, form->StartmenuCheck, form->UninstallEntryCheck, form->StartPgmCheck})
        EXPECT_TRUE(check->isChecked()) << check->objectName().toStdString();
    // Installed for the user who runs it, into a folder of theirs: administrator rights and icons for all users
    // cannot be chosen, and the window says why.
    EXPECT_FALSE(form->AdminCheck->isChecked() || form->AdminCheck->isEnabled());
    EXPECT_TRUE(form->ThisUserRadio->isChecked());
    EXPECT_FALSE(form->AllUsersRadio->isChecked() || form->AllUsersRadio->isEnabled());
    // The form is not shown here, so the label is asked whether it would be visible within the
    // form rather than whether it is on screen.
    EXPECT_TRUE(form->AdminReasonLabel->isVisibleTo(form.get()));
    EXPECT_EQ(form->AdminReasonLabel->text(),
              QString::fromUtf8("Nicht möglich: Das Programm wird ohne Admin-Rechte nur für Sie installiert, in einen "
                                "Ordner, in den Sie schreiben dürfen."));
    const QString programs = m_home.path() + QStringLiteral("/.local/opt/Velmo/Morvek/");
    EXPECT_EQ(form->PathEd->text(), programs);
    const QList<QLabel*> labels = form->TextPanel->findChildren<QLabel*>();
    EXPECT_GE(labels.size(), 4) << "the text panel shows its texts";
    // The whole link text is one label that leads to the program's web page.
    const auto link = std::find_if(labels.cbegin(), labels.cend(),
                                   [](QLabel* l) { return l->toolTip() == LngUnit::lngTextById(78); });
    // The label is found by its tooltip, the address in text 78, while its visible words are text
    // 77. Without a match the iterator must not be followed, hence the assertion.
    ASSERT_NE(link, labels.cend());
    EXPECT_EQ((*link)->text(), LngUnit::lngTextById(77));
    EXPECT_TRUE(LngUnit::lngTextById(78).startsWith(QStringLiteral("https://")));

    // The two folder buttons replace the whole path, so the second click brings back exactly the
    // path the window opened with.
    form->UserProfileBtn->click();
    EXPECT_EQ(form->PathEd->text(), m_home.path() + QStringLiteral("/Velmo/Morvek/"));
    form->ProgramFilesBtn->click();
    EXPECT_EQ(form->PathEd->text(), programs);

    // A chosen folder gets the product's own folder unless it names it already; a cancelled choice changes nothing.
    const struct
    {
        const char* chosen;
        const char* path;
    } cases[] = {
        {"/srv/Tools", "/srv/Tools/Morvek/"},
        {"/srv/Tools/Morvek", "/srv/Tools/Morvek/"},
        {"/srv/Tools/Morvek/", "/srv/Tools/Morvek/"},
        {"/srv/morvek", "/srv/morvek/Morvek/"},
        {"", "/srv/morvek/Morvek/"},
    };
    // All cases run on one form and build on each other: the empty name stands for a cancelled
    // choice and expects the path left by the case before it. The comparison with the product's
    // folder name heeds upper and lower case, so "/srv/morvek" still gets "Morvek/" appended.
    for (const auto& c : cases) {
        m_ui.dialogs.queueFileName(QLatin1String(c.chosen));
        form->ChooseFolderBtn->click();
        EXPECT_EQ(form->PathEd->text(), QLatin1String(c.path)) << c.chosen;
    }

    // An earlier installation's folder is proposed, one on the shared application drive never.
    for (const auto& [preset, path] : {std::pair{"/srv/Apps/Morvek", "/srv/Apps/Morvek/"}, {"s:\\apps\\Morvek", ""}}) {
        InstallFormUnit::presetFolder() = QLatin1String(preset);
        EXPECT_EQ(InstallFormUnit::initialFolders(InstallFormUnit::presetFolder()).pathText, QLatin1String(path));
    }
    // The preset also has to reach a newly opened window, where it takes the place of the default
    // folder.
    InstallFormUnit::presetFolder() = QStringLiteral("/srv/Apps/Morvek");
    EXPECT_EQ(openForm()->PathEd->text(), QStringLiteral("/srv/Apps/Morvek/"));
}

TEST_F(InstallFormTest, RefusesARelativePathAndADataFolder)
{
    // This one file is enough to make the folder count as holding foreign files.
    writeFile(m_home.path() + QStringLiteral("/data/Data.vdb"), "data");
    const struct
    {
        QString path;
        const char* message;
    } cases[] = {
        {QStringLiteral("opt/Morvek/"), "Der Pfad ist ungültig"},
        {QStringLiteral(" \t"), "Der Pfad ist ungültig"},
        {m_home.path() + QStringLiteral("/data"),
         "Der Ordner enthält bereits Dateien, die keine Programmdateien sind."},
    };
    // A new form for each case, so that no path or button state carries over. A path of blanks
    // alone counts as invalid, just like a relative one.
    for (const auto& c : cases) {
        auto form = openForm();
        form->PathEd->setText(c.path);
        m_ui.dialogs.clear();
        form->OkBtn->click();
        EXPECT_EQ(m_ui.dialogs.lastText(), QString::fromUtf8(c.message)) << c.path.toStdString();
        // Zero is the result a dialog has before it is closed; an accepted one would have 1.
        EXPECT_EQ(form->result(), 0) << "the window stays open";
        EXPECT_TRUE(form->OkBtn->isEnabled());
    }
    // The refusal must come before any program file is written into the data folder.
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + QStringLiteral("/data/System")));

    TInstallOrderRec order;
    // The install function checks its arguments itself, without the window: a missing options or
    // order record gives one error, a relative target another.
    EXPECT_EQ(InstallFormUnit::runInstall(nullptr, &order), rParametersErr);
    EXPECT_EQ(InstallFormUnit::runInstall(&m_options, nullptr), rParametersErr);
    order.DestPath8 = "relative/";
    EXPECT_EQ(InstallFormUnit::runInstall(&m_options, &order), rInvalidFilename);
}

TEST_F(InstallFormTest, InstallsWithTheChosenOptionsAndCloses)
{
    auto form = openForm();
    const QString dest = m_home.path() + QStringLiteral("/opt/Morvek/");
    // Leading blanks and the missing final delimiter are deliberate: the order must carry the
    // trimmed path ending in "/".
    form->PathEd->setText(QStringLiteral("  ") + m_home.path() + QStringLiteral("/opt/Morvek"));
    form->IconCheck->setChecked(false);
    form->ThisUserRadio->setChecked(true);
    form->UninstallEntryCheck->setChecked(false);
    form->StartPgmCheck->setChecked(false);
    form->OkBtn->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(m_ui.dialogs.lastText(), InstallUnit::installedMessage(false));
    EXPECT_EQ(form->order().DestPath8, dest.toUtf8());
    // The staged file is called "morvek-build", so finding "morvek" here also proves the renaming,
    // and the right to execute it must have been set.
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("morvek")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("System/install.log")));
    // This user's menu entry, no desktop icon, no uninstall entry.
    EXPECT_TRUE(QFileInfo::exists(InstallUnit::menuFolder() + QStringLiteral("Morvek.desktop")));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("share")));
    EXPECT_FALSE(QFileInfo::exists(InstallUnit::desktopFolder() + QStringLiteral("Morvek.desktop")));
    EXPECT_FALSE(QFileInfo::exists(InstallUnit::uninstallFolder()));

    // The staged program cannot run: with nothing started to tell of the install, the window tells of it.
    auto again = openForm();
    // The staged program is just 4000 letters "P", nothing the system can start.
    again->PathEd->setText(m_home.path() + QStringLiteral("/other/Morvek/"));
    m_ui.dialogs.clear();
    again->OkBtn->click();
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_EQ(m_ui.dialogs.lastText(), InstallUnit::installedMessage(false));
}

TEST_F(InstallFormTest, AFailedInstallStaysOpenWhenNoElevatedInstallTookOver)
{
    // The install set cannot be read: the install fails before anything is written. There is no elevation here,
    // so asking for it changes nothing.
    InstallUnit::installFilesHook() = [](TInstall&, bool, bool) { return false; };
    for (bool admin : {true, false}) {
        auto form = openForm();
        const QString dest = m_home.path() + QStringLiteral("/opt/Morvek/");
        form->PathEd->setText(dest);
        // Setting the check box from code works although it is disabled for the user, so both
        // values reach the install.
        form->AdminCheck->setChecked(admin);
        m_ui.dialogs.clear();
        form->OkBtn->click();
        EXPECT_EQ(m_ui.dialogs.lastText(), failedText()) << admin;
        // Exactly one box: a failed attempt must not be told once for the elevation and again for
        // the install.
        EXPECT_EQ(m_ui.dialogs.shown().size(), 1);
        EXPECT_EQ(form->result(), 0) << admin;
        // The fields are usable again, so the user can correct the path and retry in the same
        // window.
        EXPECT_TRUE(form->OkBtn->isEnabled() && form->PathEd->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(dest));
    }
    // Guards the comparison above, which would also hold if the language texts were missing and
    // both sides empty.
    EXPECT_TRUE(failedText().startsWith(QStringLiteral("Die Installation")));
}

} // namespace
} // namespace morvek::test
