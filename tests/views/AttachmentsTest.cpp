#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "pages/LoginLogic.h"
#include "platform/DesktopServices.h"
#include "platform/HandoverToken.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "tests/views/ViewsFixture.h"
#include "tools/TableGridUnit.h"
#include "views/ExtraDatabaseUnit.h"
#include "views/LinkedFilesDataUnit.h"
#include "views/LinkedFilesFrameUnit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using namespace LinkedFilesDataUnit;
using morvek::test::ViewsFixture;

namespace {

constexpr int PersonClass = 5;

// Gives each test a person and two places for files: the fixture's folder, which becomes the data
// folder, and a temporary directory outside it. On which side a file lies decides how its folder
// is stored and whether copying is offered.
class AttachmentsTest : public ViewsFixture
{
protected:
    void SetUp() override
    {
        ViewsFixture::SetUp();
        m_oldDataFolder = PgmSet().dataFolder;
        // The trailing slash belongs to the value, as in the "/moved/data/" set further down.
        PgmSet().dataFolder = folder() + QLatin1Char('/');
        m_person = add(PersonClass, "Berger");
        m_outside.reset(new QTemporaryDir);
    }
    void TearDown() override
    {
        // One test moves the data folder in its body; restoring it here covers that too.
        PgmSet().dataFolder = m_oldDataFolder;
        ViewsFixture::TearDown();
    }
    QString outsideFile(const QString& name)
    {
        const QString path = m_outside->filePath(name);
        // The copying test reads this content back to tell the copy from a file of the same name.
        morvek::test::writeFile(path, "document");
        return path;
    }
    // Counts active records only, so a deactivated one drops out.
    int count(int recordClass)
    {
        TItemList ids;
        db().getActiveIdsOfClass(recordClass, &ids);
        return ids.count();
    }

    QString m_oldDataFolder;
    int64_t m_person = 0;
    // The directory and its files are removed with the fixture object, hence after TearDown.
    std::unique_ptr<QTemporaryDir> m_outside;
};

TEST_F(AttachmentsTest, AFileLinkedTwiceIsOneFileRecordWithTwoAttachments)
{
    const QString file = outsideFile(QStringLiteral("Vertrag.pdf"));
    const int64_t first = LinkedFilesFrameUnit::linkPathToRecord(file, m_person, {}, {}, QStringLiteral("A"), true);
    // The whole path is put in upper case and then the directory part is restored, so only the
    // file name differs: VERTRAG.PDF against Vertrag.pdf.
    const int64_t second =
        LinkedFilesFrameUnit::linkPathToRecord(file.toUpper().replace(m_outside->path().toUpper(), m_outside->path()),
                                               m_person, {}, {}, QStringLiteral("B"), true);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(count(FileClass), 1) << "file names compare without case";
    EXPECT_EQ(count(AttachmentClass), 2);
    EXPECT_EQ(count(DateGroupClass), 1) << "one day, one group";
    EXPECT_EQ(db().getFirstLink(m_person, AttachmentClass), second) << "the direct link is the last one";
    // Two attachments exist, but the second took the place of the first as the person's direct
    // link, so just one link is counted.
    EXPECT_EQ(db().countLinks(m_person, AttachmentClass), 1);
    EXPECT_EQ(LinkedFilesFrameUnit::directAttachmentPath(m_person), file);
    std::unique_ptr<TTable> table(LinkedFilesFrameUnit::makeLinksTable(m_person));
    // The table counts its header row: 1 + 2 entries = 3, and the entries start at row 1.
    ASSERT_EQ(table->count(), 3) << "both entries stay listed";
    EXPECT_EQ(table->getRow(1)->getCellText(1), QStringLiteral("A"));
    EXPECT_EQ(table->getRow(2)->getCellText(2), QStringLiteral("Vertrag.pdf"));
}

TEST_F(AttachmentsTest, OneEntryPerTagAndTheDataFolderPlaceholder)
{
    const QString inside = folder() + QStringLiteral("/Documents/2026/Quittung.pdf");
    morvek::test::writeFile(inside, "receipt");
    const QString other = outsideFile(QStringLiteral("Scan.pdf"));
    ASSERT_NE(LinkedFilesFrameUnit::linkPathToRecord(inside, m_person, QStringLiteral("2026-01-02"),
                                                     QStringLiteral("{GUID-1}"), QStringLiteral("Ausgabe"), false),
              0);
    // The same GUID with another file and another date joins the entry made by the first call, so
    // there is one entry with two attachments.
    ASSERT_NE(LinkedFilesFrameUnit::linkPathToRecord(other, m_person, QStringLiteral("2026-03-04"),
                                                     QStringLiteral("{GUID-1}"), QStringLiteral("Ausgabe"), false),
              0);
    EXPECT_EQ(count(EntryClass), 1);
    EXPECT_EQ(count(AttachmentClass), 2);
    const int64_t file = findFileRecord(realFileOf(inside));
    ASSERT_NE(file, 0);
    EXPECT_TRUE(db().getValueW(folderOfFile(file), "path").startsWith(QStringLiteral("*DataPath*")));
    EXPECT_TRUE(isInDataFolder(folderOfFile(file)));
    EXPECT_EQ(LinkedFilesFrameUnit::displayFolder(db().getValueW(folderOfFile(file), "path")),
              QStringLiteral("intern Morvek 2026/"));
    // The data folder moves: the link follows it.
    PgmSet().dataFolder = QStringLiteral("/moved/data/");
    // Only the placeholder's part of the path changes; "Documents/2026/Quittung.pdf" stays. No
    // record was written since the move, so the full path is put together when it is asked for.
    EXPECT_EQ(fullPathOfFile(file), QStringLiteral("/moved/data/Documents/2026/Quittung.pdf"));
}

TEST_F(AttachmentsTest, MovingTheLastFileDeactivatesItsFolderUntilItIsUsedAgain)
{
    const QString file = outsideFile(QStringLiteral("a.txt"));
    ASSERT_NE(LinkedFilesFrameUnit::linkPathToRecord(file, m_person, {}, {}, {}, false), 0);
    const int64_t fileId = findFileRecord(realFileOf(file));
    const int64_t oldFolder = folderOfFile(fileId);
    EXPECT_EQ(findFolderRecord(m_outside->path().toUpper() + QLatin1Char('/')), oldFolder) << "case-blind";
    {
        // The block closes the bracket first and then the write access, in reverse order of their
        // creation, before the checks below read the result.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        moveFileRecord(fileId, folder() + QStringLiteral("/Documents/"), QStringLiteral("b.txt"));
    }
    EXPECT_FALSE(db().isActive(oldFolder));
    EXPECT_NE(folderOfFile(fileId), oldFolder);
    // The new file lies in the same outside directory, so its folder must be found among the
    // inactive records too; a second folder record for one path would break the lookup checked
    // below.
    ASSERT_NE(LinkedFilesFrameUnit::linkPathToRecord(outsideFile(QStringLiteral("c.txt")), m_person, {}, {}, {}, false),
              0);
    EXPECT_TRUE(db().isActive(oldFolder)) << "reactivated for the new file";
    EXPECT_EQ(findFolderRecord(m_outside->path() + QLatin1Char('/')), oldFolder);
}

// Works on names and two directories alone, so it needs no fixture and no store.
TEST(LinkedFilesNames, ACopyTakesAFreeNumberedName)
{
    QTemporaryDir target, source;
    morvek::test::writeFile(target.filePath(QStringLiteral("plan.pdf")), "x");
    morvek::test::writeFile(target.filePath(QStringLiteral(".pdf")), "x");
    // A fixed number makes the names predictable: the first try is 100 + 37 = 137.
    const auto random = [] { return 37; };
    EXPECT_EQ(LinkedFilesFrameUnit::copyName(QStringLiteral("frei.pdf"), target.path(), source.path(), random),
              QStringLiteral("frei.pdf"));
    EXPECT_EQ(LinkedFilesFrameUnit::copyName(QStringLiteral("plan.pdf"), target.path(), source.path(), random),
              QStringLiteral("plan [137].pdf"));
    // With nothing before the extension there is no blank in front of the bracket either.
    EXPECT_EQ(LinkedFilesFrameUnit::copyName(QStringLiteral(".pdf"), target.path(), source.path(), random),
              QStringLiteral("[137].pdf"));
    // Taken in the source folder too: the next hundred.
    morvek::test::writeFile(source.filePath(QStringLiteral("plan [137].pdf")), "x");
    EXPECT_EQ(LinkedFilesFrameUnit::copyName(QStringLiteral("plan.pdf"), target.path(), source.path(), random),
              QStringLiteral("plan [237].pdf"));
    // Without a source folder only the target counts, and no numbered copy lies there, so the
    // number stays in the first hundred: a 1 and two more digits.
    const QString real =
        LinkedFilesFrameUnit::copyName(QStringLiteral("plan.pdf"), target.path(), QString(), [] { return 42; });
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^plan \\[1\\d\\d\\]\\.pdf$")).match(real).hasMatch());
}

TEST_F(AttachmentsTest, AFileUsedTwiceIsNotOfferedForDeletion)
{
    const QString file = outsideFile(QStringLiteral("Ausweis.pdf"));
    const int64_t first = LinkedFilesFrameUnit::linkPathToRecord(file, m_person, {}, {}, QStringLiteral("1"), false);
    ASSERT_NE(LinkedFilesFrameUnit::linkPathToRecord(file, m_person, {}, {}, QStringLiteral("2"), false), 0);
    const int64_t fileId = fileOfAttachment(first);
    TLinkedFilesFrame frame;
    frame.setRecord(m_person);
    frame.fillGrid();
    ASSERT_EQ(frame.Grid->table()->count(), 3);
    frame.updateMenu(1);
    EXPECT_TRUE(frame.DeleteEntry1->isEnabled());
    EXPECT_TRUE(frame.CopyToDatafolder1->isEnabled());
    // The second attachment still uses the file, so this deletion asks nothing and leaves the file
    // record active; only the row goes, from 3 to 2 with the header.
    frame.deleteEntry(1);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
    EXPECT_TRUE(db().isActive(fileId));
    EXPECT_EQ(frame.Grid->table()->count(), 2);
    m_ui->dialogs.queueAnswer(platform::drNo); // "Delete file from disk"
    frame.deleteEntry(1);
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("Ausweis.pdf")));
    EXPECT_FALSE(db().isActive(fileId));
    // Here drNo is the button that deletes the file from the disk. In the copying test the same
    // answer keeps the original, so the code has to be read with its dialog.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(frame.Grid->table()->count(), 1);
}

// The row is opened by a double click on it, as a person does it: through the grid's mouse, not a call.
TEST_F(AttachmentsTest, ADoubleClickOnARowOpensItsFileOrSaysItIsMissing)
{
    const QString file = outsideFile(QStringLiteral("Vertrag.pdf"));
    ASSERT_NE(LinkedFilesFrameUnit::linkPathToRecord(file, m_person, {}, {}, QStringLiteral("V"), false), 0);
    platform::RecordingDesktopServices desktop;
    // The address of a local object is registered, so it must be taken out before that object goes
    // out of scope.
    platform::setDesktopServices(&desktop);
    TLinkedFilesFrame frame;
    frame.resize(800, 300);
    frame.setRecord(m_person);
    frame.fillGrid();
    frame.show();
    // The click positions come from the laid-out grid, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const auto doubleClickRow = [&](int row) {
        // The header row is the view's header; a double click comes as a click and then the double click.
        const QRect cell = frame.Grid->visualRect(frame.Grid->model()->index(row - frame.Grid->fixedRows(), 1));
        QTest::mouseClick(frame.Grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(frame.Grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };
    doubleClickRow(1);
    // The file itself, so what the user changes in it is kept.
    EXPECT_EQ(desktop.requests(), QStringList{QStringLiteral("document:") + QFileInfo(file).canonicalFilePath()});
    EXPECT_EQ(frame.currentRow(), 1);
    // The file gone: the message names it and nothing is opened.
    QFile::remove(file);
    doubleClickRow(1);
    // The one request is still that of the first double click.
    EXPECT_EQ(desktop.requests().size(), 1);
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("Vertrag.pdf")));
    platform::setDesktopServices(nullptr);
}

TEST_F(AttachmentsTest, CopyingIntoTheDataFolderMovesTheFileRecordAndKeepsTheSourceWhenAsked)
{
    const QString source = outsideFile(QStringLiteral("Plan.pdf"));
    const int64_t attachment =
        LinkedFilesFrameUnit::linkPathToRecord(source, m_person, {}, {}, QStringLiteral("P"), false);
    ASSERT_NE(attachment, 0);
    // The same file record is looked at before and after the copy: it is pointed at the new folder
    // and not replaced, so its attachment stays valid.
    const int64_t file = fileOfAttachment(attachment);
    const int64_t oldFolder = folderOfFile(file);
    // A file of that name waits in the year's folder already.
    const QString year = UnitMorvek100::getYearDocumentsFolder(true, true);
    ASSERT_FALSE(year.isEmpty());
    // The folder's path ends in a separator, as the name is appended directly. "older" against
    // "document" later shows which file is which.
    morvek::test::writeFile(year + QStringLiteral("Plan.pdf"), "older");
    TLinkedFilesFrame frame;
    frame.setRecord(m_person);
    frame.fillGrid();
    m_ui->dialogs.queueAnswer(platform::drNo); // keep the original
    frame.copyToDataFolder(1);
    EXPECT_TRUE(isInDataFolder(folderOfFile(file)));
    EXPECT_FALSE(db().isActive(oldFolder)) << "its last file moved out";
    // The record keeps the path the file was copied from.
    EXPECT_EQ(db().getValueW(file, "origFn"), source);
    const QString copy = fullPathOfFile(file);
    // The number is really random here, so only its form can be checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/Plan \\[\\d+\\]\\.pdf$")).match(copy).hasMatch())
        << copy.toStdString();
    EXPECT_EQ(morvek::test::readFile(copy), QByteArray("document"));
    EXPECT_EQ(morvek::test::readFile(year + QStringLiteral("Plan.pdf")), QByteArray("older")) << "never overwritten";
    EXPECT_TRUE(QFile::exists(source));
    frame.updateMenu(1);
    // The file now lies in the data folder, so copying it there is no longer offered.
    EXPECT_FALSE(frame.CopyToDatafolder1->isEnabled());
}

class ExtraDatabaseTest : public ViewsFixture
{
protected:
    void TearDown() override
    {
        // The test's starter and runner capture its local variables by reference and must not stay
        // installed after it.
        ExtraDbLinkUnit::setProgramStarter(nullptr);
        ExtraDbLinkUnit::setDialogRunner(nullptr);
        RunStateUnit::runState().LoggedUserId = 0;
        ViewsFixture::TearDown();
    }
};

TEST_F(ExtraDatabaseTest, ThePathStaysOneArgumentAndNoUserLineIsOnTheCommandLine)
{
    morvek::test::ScopedHome home;
    const int64_t user = add(1, "Admin");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // A value easy to find again: it is searched for in the command line below.
        db().setValueW(user, "secretfield", QStringLiteral("top-secret-value"));
    }
    const QString target = folder() + QStringLiteral("/other site");
    QDir().mkpath(target);
    QString error;
    // A folder that does not exist gives no arguments at all and an error text.
    EXPECT_TRUE(ExtraDbLinkUnit::extraDbArguments(folder() + QStringLiteral("/none"), user, error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // The blanks around the path are cut off, while the one inside "other site" must stay within a
    // single argument.
    const QStringList args =
        ExtraDbLinkUnit::extraDbArguments(QStringLiteral("  ") + target + QStringLiteral(" "), user, error);
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], QStringLiteral("window=small"));
    EXPECT_EQ(args[1], QStringLiteral("datapath=") + target);
    ASSERT_TRUE(args[2].startsWith(QStringLiteral("autoLogin=")));

    // A stand-in for the program shows what any user of the machine could read.
    QProcess standIn;
    // The "sh" after the script becomes $0 and the arguments follow as parameters the script never
    // uses, so they merely stand on the command line. "read x" waits for input and keeps the
    // process alive while that line is read.
    standIn.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("read x"), QStringLiteral("sh")} + args);
    ASSERT_TRUE(standIn.waitForStarted());
    // Until the child has run exec, its command line is still this program's.
    QByteArray cmdline;
    // Ends as soon as the child's own command line appears, or after HangMs if it never does; the
    // file is opened afresh each time.
    for (const QDeadlineTimer hung(morvek::test::HangMs); !cmdline.contains("read x") && !hung.hasExpired();) {
        QThread::msleep(10);
        QFile proc(QStringLiteral("/proc/%1/cmdline").arg(standIn.processId()));
        if (proc.open(QIODevice::ReadOnly))
            cmdline = proc.readAll();
    }
    ASSERT_TRUE(cmdline.contains("read x"));
    // The newline lets "read x" return, and with it the shell ends.
    standIn.write("\n");
    standIn.closeWriteChannel();
    standIn.waitForFinished();
    // The system separates the arguments by null bytes, so a path split at its blank would not be
    // found as one part.
    const QList<QByteArray> parts = cmdline.split('\0');
    EXPECT_TRUE(parts.contains((QStringLiteral("datapath=") + target).toUtf8()));
    EXPECT_FALSE(cmdline.contains("top-secret-value"));
    EXPECT_FALSE(cmdline.contains("Admin"));
    EXPECT_LT(args[2].size(), 80) << "only the token travels";

    // "autoLogin=" has 10 characters; what follows is the token.
    const LoginLogic::TAutoLogin first = LoginLogic::readAutoLogin(args[2].mid(10));
    EXPECT_TRUE(first.valid);
    EXPECT_EQ(first.userId, user);
    EXPECT_FALSE(LoginLogic::readAutoLogin(args[2].mid(10)).valid) << "the token works once";
}

TEST_F(ExtraDatabaseTest, TheDialogStoresAndStartsOrForgets)
{
    morvek::test::ScopedHome home;
    const int64_t person = add(PersonClass, "Berger");
    const QString target = folder() + QStringLiteral("/zweite DB");
    QDir().mkpath(target);
    QStringList started;
    // Notes the arguments and reports success, so no second program is started.
    ExtraDbLinkUnit::setProgramStarter([&](const QStringList& args) {
        started = args;
        return true;
    });
    // Plays the user in place of the open dialog: OK stays disabled for no path and for "ab", and
    // is enabled for an existing folder.
    ExtraDbLinkUnit::setDialogRunner([&](TExtraDbLinkForm* form) {
        EXPECT_FALSE(form->OkBtn->isEnabled());
        form->PathEd->setText(QStringLiteral("ab"));
        // In Qt setText does not emit textEdited, which comes only from typing, so it is emitted
        // by hand for the form to react.
        emit form->PathEd->textEdited(QStringLiteral("ab"));
        EXPECT_FALSE(form->OkBtn->isEnabled());
        form->PathEd->setText(target);
        emit form->PathEd->textEdited(target);
        EXPECT_TRUE(form->OkBtn->isEnabled());
        form->OkBtn->click();
        return form->result();
    });
    ExtraDbLinkUnit::showExtraDbLink(person);
    EXPECT_EQ(ExtraDbLinkUnit::getOtherDb(person), target);
    ASSERT_FALSE(started.isEmpty());
    // The path is the second argument, after the window size.
    EXPECT_EQ(started[1], QStringLiteral("datapath=") + target);

    // Replaces the first runner. The path stored by the first round is what makes the remove
    // button available now.
    ExtraDbLinkUnit::setDialogRunner([&](TExtraDbLinkForm* form) {
        EXPECT_TRUE(form->RemoveBtn->isEnabled());
        form->RemoveBtn->click();
        return form->result();
    });
    ExtraDbLinkUnit::showExtraDbLink(person);
    EXPECT_EQ(ExtraDbLinkUnit::getOtherDb(person), QString());
}

} // namespace
