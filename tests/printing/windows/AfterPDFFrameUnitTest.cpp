/*
 * Covers what happens to a finished document: keeping it in the year folder, renaming, copying,
 * deleting or showing it. The first tests call the logic functions directly on a TPrintOrder and
 * check the order and the disk; the later ones open the real window. That window runs a modal
 * loop, so actOnWindow must plan the clicks before showAfterOutput is called, and the clicks must
 * end by closing the window. Dialog answers are queued up front and desktop calls are recorded, so
 * nothing waits for a person. The fixture, its order and its PDF are shared by the helpers and
 * reset for each test.
 */
#include "printing/windows/AfterPDFFrameUnit.h"

#include "foundation/GuidUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "platform/DesktopServices.h"
#include "platform/desktop/QtDialogs.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MorvekForm.h"
#include "shell/WindowFrameUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/windows/WindowTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace AfterPDFLogic;

namespace {

// Both constants must spell the same GUID. File names carry it in braces and upper case, whereas
// QUuid::toString writes lower case, so the text is written out here instead of being derived.
const QUuid Guid = QUuid::fromString(QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
const QString GuidText = QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

TEST(AfterPDFLogicTest, DisplayNameDropsTheGuidAndItsBlanks)
{
    const QString generated = QStringLiteral("2024-03-05 10.15 #0007 ") + GuidText + QStringLiteral(".pdf");
    // Only a real GUID is cut out, together with the blanks on both sides: "{kurz} " plus the GUID
    // plus " x.pdf" leaves "{kurz}x.pdf", and the other braces survive. A name that is nothing but
    // the GUID becomes empty.
    const struct
    {
        QString name;
        QString shown;
    } cases[] = {
        {generated, QStringLiteral("2024-03-05 10.15 #0007.pdf")},
        {QStringLiteral("Liste.pdf"), QStringLiteral("Liste.pdf")},
        {QStringLiteral("{kurz} ") + GuidText + QStringLiteral(" x.pdf"), QStringLiteral("{kurz}x.pdf")},
        {GuidText, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayName(c.name), c.shown) << c.name.toStdString();
}

TEST(AfterPDFLogicTest, EnteredNamesBecomeFileNames)
{
    // A short ending of plain letters or digits is taken as the extension and moves behind the
    // GUID; otherwise ".pdf" is appended. A dot at the very start does not begin an extension, so
    // ".pdf" becomes the name ".pdf" and gets a second ".pdf". Empty text gives an empty name, not
    // a bare extension.
    const struct
    {
        QString text;
        bool withGuid;
        QString name;
    } cases[] = {
        {QStringLiteral("Quittung Meier"), true, QStringLiteral("Quittung Meier ") + GuidText + QStringLiteral(".pdf")},
        {QStringLiteral("Bericht.docx"), true, QStringLiteral("Bericht ") + GuidText + QStringLiteral(".docx")},
        // Longer than six characters with the dot: part of the name.
        {QStringLiteral("Bericht.version"), false, QStringLiteral("Bericht.version.pdf")},
        {QStringLiteral("Bericht.ä1"), false, QStringLiteral("Bericht.ä1.pdf")},
        {QStringLiteral(".hidden"), false, QStringLiteral(".hidden.pdf")},
        {QStringLiteral(".pdf"), true, QStringLiteral(".pdf ") + GuidText + QStringLiteral(".pdf")},
        {QStringLiteral(""), false, QString()},
    };
    // A null QUuid asks for a name without a GUID.
    for (const auto& c : cases)
        EXPECT_EQ(buildFileName(c.text, c.withGuid ? Guid : QUuid()), c.name) << c.text.toStdString();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // WriteOnly truncates, so an existing file is replaced. A failed ASSERT here leaves only this
    // helper; the calling test runs on with the failure recorded.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so tests that expect a file to be missing ask
    // QFileInfo::exists instead.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A done-transfers list that only notes what it was told.
class NotedTransfers : public TDoneTransfersList
{
public:
    bool handleAction(int flag, TObject* object) override
    {
        flags << flag;
        // Stays null when the object is no TPrintOrder, so comparing told with the order also
        // checks the type that was passed.
        told = dynamic_cast<TPrintOrder*>(object);
        return true;
    }
    QList<int> flags;
    TPrintOrder* told = nullptr;
};

// Plans an action for the moment the window is up; call it before showAfterOutput, which does not
// return while the window runs its modal loop. The action has to close the window, by deleting,
// keeping or closeWithResult. It may capture the test's locals by reference, because it runs while
// the test is still inside showAfterOutput.
void actOnWindow(TContentForm& form, std::function<void(TAfterPDFFrame*)> action)
{
    // Looked up anew on each call, since the frame does not exist yet when the action is planned.
    // Waiting for the modal loop as well, and not just for the frame, makes sure a click can end
    // that loop.
    auto frame = [&form] { return form.findChild<TAfterPDFFrame*>(QStringLiteral("AfterPDFFrame")); };
    morvek::test::actWhenReady(
        &form, [frame] { return frame() && frame()->hostWindowFrame() && frame()->hostWindowFrame()->inModalLoop(); },
        [frame, action] { action(frame()); });
}

class AfterPDFTest : public morvek::test::PrintingFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because folder() and the dialogs used afterwards come from
        // it.
        PrintingFixture::SetUp();
        platform::setDesktopServices(&desktop);
        pdf = folder() + QStringLiteral("/Tmp1.pdf");
        // The content differs from that of the signed copies the tests write, so reading a file
        // tells which of the two ended up there.
        writeFile(pdf, "%PDF-1.4 unsigned");
        order.pdfFileName = pdf;
        order.pdfIsTemporary = true;
        // GUID, time and number together make up the stored name: 2024-03-05 10:15 and number 7
        // give "2024-03-05 10.15 #0007 " followed by the GUID, in the folder for 2024. Changing
        // one of them means changing keptName() too.
        order.documentGuid = Guid;
        order.outputTime = QDateTime(QDate(2024, 3, 5), QTime(10, 15));
        order.getSampler()->documentNumber = 7;
    }
    void TearDown() override
    {
        // The services pointer and the path setting are global and outlive the fixture. The
        // pointer has to be dropped before the recorder it names is destroyed with this object,
        // and a leftover path would steer the next test's documents elsewhere.
        platform::setDesktopServices(nullptr);
        UnitMorvek100::DocPathSetting.clear();
        PrintingFixture::TearDown();
    }
    QString keptName() const
    {
        // dataFolder() already ends with a slash, whereas folder() does not.
        return dataFolder() + QStringLiteral("Documents/2024/2024-03-05 10.15 #0007 ") + GuidText +
               QStringLiteral(".pdf");
    }

    platform::RecordingDesktopServices desktop;
    TPrintOrder order;
    QString pdf;
};

TEST_F(AfterPDFTest, KeepMovesTheSignedCopyIntoTheYearFolderAndTellsTheTransfers)
{
    auto* transfers = new NotedTransfers;
    order.setTransfers(transfers, true);
    // A signed version lies beside the PDF under the same name plus ".out.pdf". Keeping prefers
    // it: its bytes land under the kept name without that ending, and both temporary files
    // disappear.
    writeFile(pdf + QStringLiteral(".out.pdf"), "%PDF-1.4 signed");
    ASSERT_TRUE(keepPdf(order));
    EXPECT_EQ(order.pdfFileName, keptName());
    EXPECT_FALSE(order.pdfIsTemporary);
    EXPECT_EQ(readFile(keptName()), QByteArray("%PDF-1.4 signed"));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_FALSE(QFileInfo::exists(pdf + QStringLiteral(".out.pdf")));
    // Exactly one notice with flag 1, carrying the order itself.
    EXPECT_EQ(transfers->flags, QList<int>{1});
    EXPECT_EQ(transfers->told, &order);
    // Kept already: a second keep only closes.
    EXPECT_TRUE(keepPdf(order));
    EXPECT_EQ(order.pdfFileName, keptName());
}

// A Word order is kept as the Word document it is, named as a PDF would be.
TEST_F(AfterPDFTest, KeepingAWordOrderKeepsItsWordDocument)
{
    const QString docx = folder() + QStringLiteral("/Tmp1.docx");
    writeFile(docx, "PK word document");
    order.pdfFileName = docx;
    order.fileKind = PrintOrderUnit::fkWord;
    ASSERT_TRUE(keepPdf(order));
    QString kept = keptName();
    // The expected name is the PDF one with its last four characters, ".pdf", exchanged for
    // ".docx"; date, number and GUID stay the same.
    kept.replace(kept.size() - 4, 4, QStringLiteral(".docx"));
    EXPECT_EQ(order.pdfFileName, kept);
    EXPECT_EQ(readFile(kept), QByteArray("PK word document"));
    EXPECT_FALSE(QFileInfo::exists(docx));
}

TEST_F(AfterPDFTest, KeepRefusals)
{
    // The documents folder lies below a plain file: no year folder can be made.
    writeFile(folder() + QStringLiteral("/blocker"), "x");
    // Points the documents folder below a plain file. Creating the year folder then fails whatever
    // rights the test runs with, root included.
    UnitMorvek100::DocPathSetting = folder() + QStringLiteral("/blocker/");
    EXPECT_FALSE(keepPdf(order));
    // Only the start is compared: the sentence of text 169, then a carriage return before the
    // details. A refused keep must leave both the name and the temporary flag alone, so that the
    // user can try again.
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(LngUnit::lngTextById(169) + QLatin1Char('\r')));
    EXPECT_EQ(order.pdfFileName, pdf);
    EXPECT_TRUE(order.pdfIsTemporary);
    UnitMorvek100::DocPathSetting.clear();

    // Handed to the pad and not signed yet: asked first; No keeps everything as it is.
    order.afterOutput = 4;
    // Each keep of an unsigned order asks once, so one answer is queued per call. After No the PDF
    // is still in its place and nothing was stored, which lets the same order be kept by the Yes
    // below.
    m_ui->dialogs.queueAnswer(platform::drNo);
    EXPECT_FALSE(keepPdf(order));
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_FALSE(QFileInfo::exists(keptName()));
    m_ui->dialogs.queueAnswer(platform::drYes);
    EXPECT_TRUE(keepPdf(order));
    EXPECT_TRUE(QFileInfo::exists(keptName()));

    // A temporary PDF that vanished stays in the window.
    TPrintOrder gone;
    // The order names a file that was never written. Keep reports failure here, unlike the second
    // keep of an already stored PDF, which succeeds without doing anything.
    gone.pdfFileName = folder() + QStringLiteral("/gone.pdf");
    gone.pdfIsTemporary = true;
    EXPECT_FALSE(keepPdf(gone));
}

TEST_F(AfterPDFTest, RenameKeepsTheGuidTakesTheSignedCopyAndNeverOverwrites)
{
    const QString stored = folder() + QStringLiteral("/2024-03-05 10.15 #0007 ") + GuidText + QStringLiteral(".pdf");
    // Gives the PDF the stored form of its name first, so that the rename has a GUID to preserve
    // and a signed copy to take along.
    ASSERT_TRUE(QFile::rename(pdf, stored));
    writeFile(stored + QStringLiteral(".out.pdf"), "signed");
    order.pdfFileName = stored;
    order.pdfIsTemporary = false;

    // The entered name is trimmed, and the GUID and extension are put back: "  Quittung Meier "
    // becomes "Quittung Meier {GUID}.pdf". The signed copy must follow to the same name plus
    // ".out.pdf"; left behind, it would no longer belong to a document.
    EXPECT_EQ(renamePdf(order, QStringLiteral("  Quittung Meier ")), TRenameResult::Renamed);
    const QString renamed = folder() + QStringLiteral("/Quittung Meier ") + GuidText + QStringLiteral(".pdf");
    EXPECT_EQ(order.pdfFileName, renamed);
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_EQ(readFile(renamed + QStringLiteral(".out.pdf")), QByteArray("signed"));
    EXPECT_FALSE(QFileInfo::exists(stored));

    // Entering the present name again, or nothing, changes nothing and is no error. A name with a
    // path in it is refused, because a rename has to stay in the document's folder.
    EXPECT_EQ(renamePdf(order, QStringLiteral("Quittung Meier")), TRenameResult::Unchanged);
    EXPECT_EQ(renamePdf(order, QStringLiteral("../weg")), TRenameResult::InvalidName);
    EXPECT_EQ(renamePdf(order, QString()), TRenameResult::Unchanged);

    // Occupies exactly the name that "Belegt" would lead to, GUID included. The rename has to fail
    // as a whole: the other file keeps its bytes, the order its name, and the signed copy stays
    // beside its document.
    const QString taken = folder() + QStringLiteral("/Belegt ") + GuidText + QStringLiteral(".pdf");
    writeFile(taken, "other");
    EXPECT_EQ(renamePdf(order, QStringLiteral("Belegt")), TRenameResult::Failed);
    EXPECT_EQ(readFile(taken), QByteArray("other"));
    EXPECT_EQ(order.pdfFileName, renamed);
    EXPECT_TRUE(QFileInfo::exists(renamed + QStringLiteral(".out.pdf")));
}

TEST_F(AfterPDFTest, CopySuggestsTheDocumentNameOnlyForATemporaryPdf)
{
    order.documentName = QStringLiteral("2024-03-05 Meier");
    // A temporary PDF has a meaningless file name, so the document's name is suggested, whether or
    // not a signed copy exists. Once stored, the name of the file that would be copied is used,
    // which here is the signed one.
    EXPECT_EQ(suggestedCopyName(order), QStringLiteral("2024-03-05 Meier.pdf"));
    writeFile(pdf + QStringLiteral(".out.pdf"), "signed");
    EXPECT_EQ(suggestedCopyName(order), QStringLiteral("2024-03-05 Meier.pdf"));
    order.pdfIsTemporary = false;
    EXPECT_EQ(suggestedCopyName(order), QStringLiteral("Tmp1.pdf.out.pdf"));

    // A list's name with an English date: its slashes would make folders of the name.
    order.pdfIsTemporary = true;
    order.documentName = QStringLiteral("Keys 14/12/2026");
    EXPECT_EQ(suggestedCopyName(order), QStringLiteral("Keys 14-12-2026.pdf"));

    // A long name is cut to the 255 bytes a file system allows, at a character and before the extension.
    order.pdfIsTemporary = true;
    // Each of these characters takes two bytes in UTF-8. Of 255 bytes, 4 go to ".pdf", and 251
    // hold 125 whole characters, giving 254 bytes in total. With the GUID, a blank, 38 characters
    // and ".pdf" take 43 bytes, and the 212 left hold 106 characters, which makes exactly 255.
    order.documentName = QString(240, QChar(0x00E4));
    const QString suggested = suggestedCopyName(order);
    EXPECT_EQ(suggested, QString(125, QChar(0x00E4)) + QStringLiteral(".pdf"));
    EXPECT_EQ(buildFileName(QString(240, QChar(0x00E4)), Guid).toUtf8().size(), 255);
    EXPECT_TRUE(buildFileName(QString(240, QChar(0x00E4)), Guid).endsWith(u' ' + GuidText + QStringLiteral(".pdf")));
}

TEST_F(AfterPDFTest, CopyOntoItselfDoesNothingElsewhereCopies)
{
    // Same file through another spelling of its path.
    m_ui->dialogs.queueFileName(folder() + QStringLiteral("/./Tmp1.pdf"));
    // Reported as success, but the file must not be opened for writing: copying it onto itself
    // would empty it first. Comparing the paths as text would miss this, since the chosen one
    // contains "/./".
    EXPECT_TRUE(copyWithDialog(pdf, QStringLiteral("Tmp1.pdf")));
    EXPECT_EQ(readFile(pdf), QByteArray("%PDF-1.4 unsigned"));
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());

    // Another letter case is another file here.
    const QString upper = folder() + QStringLiteral("/TMP1.pdf");
    m_ui->dialogs.queueFileName(upper);
    EXPECT_TRUE(copyWithDialog(pdf, QStringLiteral("Tmp1.pdf")));
    EXPECT_EQ(readFile(upper), QByteArray("%PDF-1.4 unsigned"));
}

// "Save as..." and "Keep" into a folder that cannot take the document answer each press with one box, in the
// program's language, that names the folder, why and what to do; nothing is written or opened, and the window stays.
TEST_F(AfterPDFTest, SavingIntoAFolderThatCannotTakeTheDocumentSaysWhereWhyAndWhatToDo)
{
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    writeFile(folder() + QStringLiteral("/blocked"), "file");
    const QString full = folder() + QStringLiteral("/full");
    ASSERT_TRUE(QDir().mkpath(full));
    qint64 freeBytes = -1; // -1: as the disk says
    // The hook is global and refers to the local freeBytes, so it has to be taken out again before
    // this test returns, also when an ASSERT leaves early. That is the job of the guard below.
    OutputQuittungUnit::setFreeSpaceForTest(
        [&freeBytes](const QString& at) { return freeBytes >= 0 ? freeBytes : QStorageInfo(at).bytesAvailable(); });
    const auto restore = qScopeGuard([] { OutputQuittungUnit::setFreeSpaceForTest({}); });
    const struct
    {
        const char* what;
        bool keep;
        QString folder;
        qint64 free;
        // Four causes, each run in both languages. Below a plain file no folder can exist; /sys/fs
        // refuses new files even to root, which a folder without write permission would not. The
        // PDF has only 17 bytes, so being refused with 3000 free shows that a reserve beyond the
        // file's size is demanded.
        const char* english; // the cause, then what to do
    } cases[] = {
        {"save as below a file", false, folder() + QStringLiteral("/blocked"), -1,
         "The folder no longer exists.\nChoose another folder."},
        {"save as where nobody may make a file", false, QStringLiteral("/sys/fs"), -1,
         "You may not create files in this folder.\nChoose a folder you may write in, or have this right given to "
         "you."},
        {"save as onto a full disk", false, full, 3000,
         "The disk of the folder has not enough free space.\nFree some space there, or choose a folder on another "
         "disk."},
        {"keep onto a full disk", true, QString(), 3000,
         "The disk of the folder has not enough free space.\nFree some space there, or choose a folder on another "
         "disk."},
    };
    for (const auto& c : cases)
        for (const uint8_t lang : {langGerman, langEnglish}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(lang);
            morvek::test::ScopedLanguage language(lang, lang == langGerman ? langEnglish : langGerman);
            ASSERT_TRUE(language.loaded());
            freeBytes = c.free;
            m_ui->dialogs.clear();
            const qsizetype requestsBefore = desktop.requests().size();
            bool stayed = true;
            actOnWindow(form, [&](TAfterPDFFrame* frame) {
                // Pressed twice, to show that the first refusal leaves the window usable and that
                // the second press is answered again, with no more than one box each.
                for (int press = 0; press < 2; ++press) {
                    if (c.keep) {
                        frame->KeepBtn->click();
                    } else {
                        // The answer is taken up by the save dialog the click opens, so it has to
                        // be queued before the click.
                        m_ui->dialogs.queueFileName(c.folder + QStringLiteral("/Quittung.pdf"));
                        frame->CopyToBtn->click();
                    }
                }
                stayed = frame->hostWindowFrame()->isVisible();
                // Closes without keeping or deleting, so the same PDF serves the next case.
                frame->hostWindowFrame()->closeWithResult(wrCancel);
            });
            AfterPDFFrameUnit::showAfterOutput(&order, &form);
            EXPECT_TRUE(stayed);
            // Keep has no dialog; the folder it should name is the year folder. The case leaves
            // its own folder empty for that reason.
            const QString where =
                c.keep ? QDir(UnitMorvek100::getYearDocumentsFolder(false, false)).absolutePath() : c.folder;
            const QList<platform::MessageRequest>& shown = m_ui->dialogs.shown();
            ASSERT_EQ(shown.size(), 2) << m_ui->dialogs.lastText().toStdString();
            for (const platform::MessageRequest& box : shown) {
                EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(where))) << box.text.toStdString();
                // The first line of the box names the folder, and section(u'\n', 1) returns what
                // follows it: the cause and the advice, compared word for word. In both languages
                // the word "Ordner" must appear exactly when the program speaks German.
                if (lang == langEnglish) {
                    EXPECT_EQ(box.text.section(u'\n', 1), QString::fromUtf8(c.english)) << box.text.toStdString();
                }
                EXPECT_EQ(box.text.contains(QStringLiteral("Ordner")), lang == langGerman) << box.text.toStdString();
            }
            // The box as the desktop shows it, for looking at.
            if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
                !shots.isEmpty() && !shown.isEmpty()) {
                // The case's place in the table numbers the picture. This works because c is a
                // reference into the array and not a copy.
                const QString name = shots + QStringLiteral("/FolderBox-%1-%2.png")
                                                 .arg(&c - cases)
                                                 .arg(lang == langGerman ? QStringLiteral("de") : QStringLiteral("en"));
                // showMessage below blocks until its box is closed, so the timer that takes the
                // picture and closes the box has to be started first.
                QTimer::singleShot(300, [name] {
                    if (QWidget* box = QApplication::activeModalWidget()) {
                        box->grab().save(name);
                        box->close();
                    }
                });
                // Goes to the real Qt dialogs, since the ones in m_ui merely record the request
                // and draw nothing.
                platform::QtDialogs().showMessage(shown.first());
            }
            EXPECT_EQ(order.pdfFileName, pdf);
            EXPECT_TRUE(order.pdfIsTemporary);
            EXPECT_FALSE(QFileInfo::exists(c.folder + QStringLiteral("/Quittung.pdf")));
            // Compared with the count at the start of the run, because the recorder keeps the
            // requests of earlier cases.
            EXPECT_EQ(desktop.requests().size(), requestsBefore) << desktop.requests().join(u'|').toStdString();
        }
}

// A copy chosen into a folder others may write never goes through a link or over another user's file there.
TEST_F(AfterPDFTest, CopyRefusesALinkOrAnotherUsersFileAtTheChosenName)
{
    // The link leads to a file the test itself could write. Without the refusal, a copy to
    // linked.pdf would follow it and replace the content of private.txt.
    const QString victim = folder() + QStringLiteral("/private.txt");
    writeFile(victim, "secret");
    const QString linked = folder() + QStringLiteral("/linked.pdf");
    ASSERT_TRUE(QFile::link(victim, linked));
    QStringList refused{linked};
    // Only root may give a file away to another user, so without root just the link is tested. The
    // list then has one entry, which is why the last check depends on its size.
    if (::getuid() == 0) {
        const QString theirs = folder() + QStringLiteral("/theirs.pdf");
        writeFile(theirs, "theirs");
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        refused << theirs;
    }
    for (const QString& target : refused) {
        m_ui->dialogs.clear();
        m_ui->dialogs.queueFileName(target);
        EXPECT_FALSE(copyWithDialog(pdf, QStringLiteral("Tmp1.pdf"))) << target.toStdString();
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << target.toStdString();
        // One box per refusal, naming the target the user chose.
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(target)) << target.toStdString();
    }
    // A refusal that came after opening the target would already have emptied it, hence the look
    // at its content. The link itself must survive as a link as well.
    EXPECT_EQ(readFile(victim), "secret");
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    if (refused.size() > 1) {
        EXPECT_EQ(readFile(refused.last()), "theirs");
    }
}

TEST_F(AfterPDFTest, ExportIsShownAndNeverOpensTheWindow)
{
    TContentForm form;
    form.show();
    order.exportFileName = pdf;
    // No action is planned here, as no window may open: an export is shown in its folder and the
    // call returns by itself. afterOutput is set to 1 on the way.
    AfterPDFFrameUnit::showAfterOutput(&order, &form);
    EXPECT_EQ(order.afterOutput, 1);
    EXPECT_EQ(desktop.requests(), QStringList{QStringLiteral("show:") + pdf});
    EXPECT_EQ(form.findChild<TAfterPDFFrame*>(), nullptr);
}

TEST_F(AfterPDFTest, WindowOffersKeepButNotForListsAndDeleteTakesTheSignedCopy)
{
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    struct Case
    {
        const char* name;
        bool temporary;
        TransferModeType mode;
        // Keep is missing only when both conditions meet, a temporary file and a list. A temporary
        // receipt and a stored list each still offer it.
        bool keepShown;
    };
    const Case cases[] = {
        {"temporary receipt", true, tmIssue, true},
        {"temporary list", true, tmList, false},
        {"stored list", false, tmList, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder() + QStringLiteral("/2024-03-05 10.15 #0007 ") + GuidText + QStringLiteral(".pdf");
        // Written anew for each case, because the delete at the end of the previous one removed
        // both files and emptied the order's file name.
        writeFile(file, "pdf");
        writeFile(file + QStringLiteral(".out.pdf"), "signed");
        order.pdfFileName = file;
        order.pdfIsTemporary = c.temporary;
        order.transferMode = c.mode;
        bool keepShown = false;
        bool nameShown = false;
        QString shownName;
        QString texts;
        actOnWindow(form, [&](TAfterPDFFrame* frame) {
            // Read before the delete click, which ends the window. isHidden tells whether the
            // button itself was hidden, independent of its parents.
            keepShown = !frame->KeepBtn->isHidden();
            for (const QLabel* l : frame->findChildren<QLabel*>())
                texts += l->text() + QLatin1Char(' ');
            nameShown = !frame->NamePanel->isHidden();
            shownName = frame->FnEd->text();
            frame->DeleteBtn->click();
        });
        AfterPDFFrameUnit::showAfterOutput(&order, &form);
        EXPECT_EQ(keepShown, c.keepShown);
        // The text offers keeping only where the window does.
        if (!c.keepShown) {
            EXPECT_FALSE(texts.contains(QStringLiteral("Behalten"))) << texts.toStdString();
            EXPECT_TRUE(texts.contains(QStringLiteral("an anderer Stelle"))) << texts.toStdString();
        }
        // The name panel belongs to stored files alone, where it shows the name without the GUID.
        // A temporary file has no name worth changing.
        EXPECT_EQ(nameShown, !c.temporary);
        if (!c.temporary) {
            EXPECT_EQ(shownName, QStringLiteral("2024-03-05 10.15 #0007.pdf"));
        }
        EXPECT_TRUE(order.pdfFileName.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".out.pdf")));
    }
}

TEST_F(AfterPDFTest, WithoutAProgramForPdfTheWindowSaysSoAndOffersTheFolder)
{
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    for (bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "a viewer" : "no viewer");
        // The argument is the answer the recorder gives to requests: with false, nothing on this
        // desktop opens. It lives for one pass only, so the fixture's recorder is put back before
        // the pass ends.
        platform::RecordingDesktopServices viewer(opens);
        platform::setDesktopServices(&viewer);
        writeFile(pdf, "%PDF-1.4 unsigned");
        order.pdfFileName = pdf;
        order.pdfIsTemporary = true;
        order.fileKind = PrintOrderUnit::fkPdf;
        OutputQuittungUnit::openForViewing(order);
        // openForViewing leaves its result in afterOutput, and the window reads it there, so it
        // has to run before showAfterOutput.
        EXPECT_EQ(order.afterOutput == OutputQuittungUnit::NotOpened, !opens);
        QString caption;
        actOnWindow(form, [&](TAfterPDFFrame* frame) {
            caption = frame->OpenFileBtn->text();
            frame->OpenFileBtn->click();
            frame->DeleteBtn->click();
        });
        AfterPDFFrameUnit::showAfterOutput(&order, &form);
        // Opening again is offered only where it opened; otherwise the button shows the file's folder.
        EXPECT_EQ(caption == QStringLiteral("Ordner zeigen"), !opens) << caption.toStdString();
        // The first request comes from openForViewing, the second from the click on the button. It
        // asks for the document again if that had worked, otherwise for the folder.
        ASSERT_GE(viewer.requests().size(), 2);
        EXPECT_TRUE(viewer.requests().at(1).startsWith(opens ? QStringLiteral("document:") : QStringLiteral("show:")))
            << viewer.requests().join(u',').toStdString();
        platform::setDesktopServices(&desktop);
    }
}

// Showing the PDF's folder that fails says why, once: no program shows folders, or the PDF is gone; shown, nothing is
// said.
TEST_F(AfterPDFTest, ShowingTheFolderThatFailsSaysWhyOnce)
{
    // The expected sentences below are English, so this test does not run in the default language.
    morvek::test::ScopedLanguage english(langEnglish, langGerman);
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    const QString folderText = QDir::toNativeSeparators(QFileInfo(pdf).absolutePath());
    const struct
    {
        const char* name;
        bool temporary; // where nothing opened the temporary PDF, its folder is shown by the first button
        bool desktopAnswers;
        bool pdfGone;
        QString told;
    } cases[] = {
        {"shown", false, true, false, {}},
        {"no program shows folders", false, false, false,
         QStringLiteral("No program on this computer shows folders.\n") + folderText},
        {"PDF gone", false, true, true, QStringLiteral("File not found:")},
        {"nothing opens PDFs nor shows folders", true, false, false,
         QStringLiteral("No program on this computer shows folders.\n") + folderText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::RecordingDesktopServices shell(c.desktopAnswers);
        platform::setDesktopServices(&shell);
        writeFile(pdf, "%PDF-1.4 unsigned");
        order.pdfFileName = pdf;
        order.pdfIsTemporary = c.temporary;
        // With NotOpened the first button turns into the one that shows the folder; for the stored
        // PDF the separate folder button does it. Each pass picks the matching button by
        // c.temporary.
        order.afterOutput = c.temporary ? OutputQuittungUnit::NotOpened : 0;
        m_ui->dialogs.clear();
        QStringList told;
        actOnWindow(form, [&](TAfterPDFFrame* frame) {
            QPushButton* show = c.temporary ? frame->OpenFileBtn : frame->OpenFolderBtn;
            EXPECT_TRUE(show->isVisibleTo(frame));
            // Removed only once the window is up, so that the window opens normally and just the
            // click finds the file missing.
            if (c.pdfGone)
                QFile::remove(pdf);
            show->click();
            // Collected before the delete click, so that whatever deleting says, for instance
            // about the missing PDF, is not counted as an answer to the folder button.
            for (const platform::MessageRequest& r : m_ui->dialogs.shown())
                told << r.text;
            frame->DeleteBtn->click();
        });
        AfterPDFFrameUnit::showAfterOutput(&order, &form);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
        } else {
            ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
            EXPECT_TRUE(told.first().startsWith(c.told)) << told.first().toStdString();
        }
        platform::setDesktopServices(&desktop);
    }
}

// After a Word document the window speaks of the document, not of a PDF.
TEST_F(AfterPDFTest, AWordDocumentIsCalledADocument)
{
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    const QString docx = folder() + QStringLiteral("/Tmp1.docx");
    writeFile(docx, "PK");
    order.pdfFileName = docx;
    order.fileKind = PrintOrderUnit::fkWord;
    OutputQuittungUnit::openForViewing(order);
    QStringList captions;
    QString texts;
    actOnWindow(form, [&](TAfterPDFFrame* frame) {
        for (QPushButton* b : {frame->OpenFileBtn, frame->KeepBtn, frame->DeleteBtn})
            captions << b->text();
        for (const QLabel* l : frame->findChildren<QLabel*>())
            texts += l->text() + QLatin1Char(' ');
        frame->DeleteBtn->click();
    });
    AfterPDFFrameUnit::showAfterOutput(&order, &form);
    // The captions are German here, and the three buttons that say "PDF" for a PDF all have to
    // change.
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("Dokument nochmal öffnen"), QStringLiteral("Dokument behalten"),
                                     QString::fromUtf8("Dokument löschen")}));
    EXPECT_TRUE(texts.contains(QStringLiteral("Word-Dokument"))) << texts.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("PDF"))) << texts.toStdString();
    EXPECT_FALSE(QFileInfo::exists(docx));
}

// After a Word document the window's sentences, its save dialog and a new name follow the Word document: no
// program for Word documents is told as such, "Save as" offers Word files and suggests a ".docx" name, and a
// name typed without an extension stays a Word document's.
TEST_F(AfterPDFTest, AWordDocumentsSentencesDialogAndNameAreAWordDocuments)
{
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    platform::RecordingDesktopServices noViewer(false);
    // A desktop that opens nothing brings up the sentence about the missing program, which also
    // has to speak of Word documents.
    platform::setDesktopServices(&noViewer);
    const QString docx = folder() + QStringLiteral("/Tmp1.docx");
    writeFile(docx, "PK");
    order.pdfFileName = docx;
    order.fileKind = PrintOrderUnit::fkWord;
    order.documentName = QStringLiteral("2024-03-05 Meier");
    OutputQuittungUnit::openForViewing(order);
    ASSERT_EQ(order.afterOutput, OutputQuittungUnit::NotOpened);
    QString texts;
    actOnWindow(form, [&](TAfterPDFFrame* frame) {
        for (const QLabel* l : frame->findChildren<QLabel*>())
            texts += l->text() + QLatin1Char(' ');
        // An empty name stands for a cancelled save dialog. The request is recorded all the same,
        // which is what the checks on filter, extension and suggested name need, and nothing is
        // copied.
        m_ui->dialogs.queueFileName(QString());
        frame->CopyToBtn->click();
        frame->DeleteBtn->click();
    });
    AfterPDFFrameUnit::showAfterOutput(&order, &form);
    platform::setDesktopServices(&desktop);
    EXPECT_TRUE(texts.contains(QStringLiteral("Word-Dokumente"))) << texts.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("PDF"))) << texts.toStdString();
    ASSERT_FALSE(m_ui->dialogs.fileDialogs().isEmpty());
    const platform::FileDialogRequest& asked = m_ui->dialogs.fileDialogs().last();
    EXPECT_FALSE(asked.filter.contains(QStringLiteral("pdf"), Qt::CaseInsensitive)) << asked.filter.toStdString();
    EXPECT_TRUE(asked.filter.contains(QStringLiteral("*.docx"))) << asked.filter.toStdString();
    EXPECT_EQ(asked.defaultExt, QStringLiteral("docx"));
    EXPECT_FALSE(asked.fileName.endsWith(QStringLiteral(".pdf"))) << asked.fileName.toStdString();

    const QString stored = folder() + QStringLiteral("/2024-03-05 10.15 #0007 ") + GuidText + QStringLiteral(".docx");
    writeFile(stored, "PK");
    order.pdfFileName = stored;
    order.pdfIsTemporary = false;
    // Without a typed extension the name takes ".docx", where buildFileName called with just a
    // text and a GUID appends ".pdf".
    EXPECT_EQ(renamePdf(order, QStringLiteral("Quittung Meier")), TRenameResult::Renamed);
    EXPECT_EQ(order.pdfFileName, folder() + QStringLiteral("/Quittung Meier ") + GuidText + QStringLiteral(".docx"));
}

// The window's text without its line breaks and blanks, as its labels show it.
QString shownText(const QWidget* panel)
{
    QString text;
    for (const QLabel* l : panel->findChildren<QLabel*>())
        text += l->text();
    // The labels may break the text at other places than the source does, so blanks and breaks are
    // removed here as in the expected text. The labels are joined in the order findChildren
    // returns them, which has to match the reading order.
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Switched to the other language while it shows, the window's text follows as its title and buttons do: none of
// its texts stays in the language it opened in.
TEST_F(AfterPDFTest, ALanguageSwitchWhileTheWindowShowsReachesItsTextToo)
{
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    morvek::test::ScopedLanguage loaded(langGerman, langEnglish);
    ASSERT_TRUE(loaded.loaded());
    // The switches below act on the whole program, so German is restored however the test ends.
    const auto restore = qScopeGuard([] { Unit1::applyLanguage(langGerman); });
    // Has a lasting side effect: the program stays in the language asked for after the call. The
    // loop below builds on that.
    const auto textIn = [](int id, uint8_t lang) {
        Unit1::applyLanguage(lang);
        return LngUnit::withLineBreaks(LngUnit::lngTextById(id), LngUnit::LineBreak::Lf)
            .remove(QRegularExpression(QStringLiteral("\\s")));
    };
    const struct
    {
        const char* what;
        bool temporary;
        int text;
        uint8_t from, to;
    } cases[] = {
        {"a temporary PDF, English to German", true, 85, langEnglish, langGerman},
        {"a kept PDF, German to English", false, 86, langGerman, langEnglish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves the program in the target language, so the two translations that follow are in
        // that language too.
        const QString expected = textIn(c.text, c.to);
        const QString titleTo = LngUnit::translateGerman("Dokument speichern?");
        const QString keepTo = LngUnit::translateGerman("PDF behalten");
        // More than a check that the two texts differ: the call switches back to c.from, and so
        // decides the language the window opens in. Moving or removing it would open the window in
        // the language it is meant to switch to.
        ASSERT_NE(textIn(c.text, c.from), expected);
        writeFile(pdf, "%PDF-1.4 unsigned");
        order.pdfFileName = pdf;
        order.pdfIsTemporary = c.temporary;
        // A temporary list would have no Keep button, and its caption is one of the things
        // compared.
        order.transferMode = tmIssue;
        QString text, shownTitle, keep;
        bool fits = false;
        actOnWindow(form, [&](TAfterPDFFrame* frame) {
            Unit1::applyLanguage(c.to);
            // Lets the new texts and the layout they cause take effect before anything is read.
            QApplication::processEvents();
            text = shownText(frame->TopPanel);
            shownTitle = frame->hostWindowFrame()->windowBar()->text().trimmed();
            keep = frame->KeepBtn->text();
            // The text's last label lies inside its panel: the panel took the new text's height.
            const QList<QLabel*> labels = frame->TopPanel->findChildren<QLabel*>();
            // QRect::bottom() is the last row inside the rectangle, so it must be smaller than the
            // panel's height. A panel that kept its old height would cut off a longer translation.
            fits = !labels.isEmpty() && labels.last()->geometry().bottom() < frame->TopPanel->height();
            frame->DeleteBtn->click();
        });
        AfterPDFFrameUnit::showAfterOutput(&order, &form);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(shownTitle, titleTo);
        EXPECT_EQ(keep, keepTo);
        EXPECT_TRUE(fits);
    }
}

// The window with and without a program for PDF files, written as pictures for looking at.
TEST_F(AfterPDFTest, Pictures)
{
    // Writes pictures on request only; an ordinary run skips the test. Two languages, two document
    // kinds, opened or not, and two sizes make 16 files, such as
    // AfterPdf-de-Word-NotOpened-1280.png.
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    for (const uint8_t lang : {langGerman, langEnglish}) {
        morvek::test::ScopedLanguage language(lang, lang == langGerman ? langEnglish : langGerman);
        for (const bool word : {false, true})
            for (bool opens : {true, false})
                for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
                    TContentForm form;
                    form.resize(size);
                    form.show();
                    platform::RecordingDesktopServices viewer(opens);
                    platform::setDesktopServices(&viewer);
                    const QString file = word ? folder() + QStringLiteral("/Tmp1.docx") : pdf;
                    // Needed in each pass, since the window is closed by deleting the document.
                    writeFile(file, word ? "PK" : "%PDF-1.4 unsigned");
                    order.pdfFileName = file;
                    order.pdfIsTemporary = true;
                    order.fileKind = word ? PrintOrderUnit::fkWord : PrintOrderUnit::fkPdf;
                    OutputQuittungUnit::openForViewing(order);
                    actOnWindow(form, [&](TAfterPDFFrame* frame) {
                        // Grabs the whole form rather than the frame, as the window is shown
                        // inside it. This has to come before the click that closes it.
                        form.grab().save(shots + QStringLiteral("/AfterPdf-") + (lang == langGerman ? "de-" : "en-") +
                                         (word ? "Word-" : "Pdf-") + (opens ? "Opened-" : "NotOpened-") +
                                         QString::number(size.width()) + QStringLiteral(".png"));
                        frame->DeleteBtn->click();
                    });
                    AfterPDFFrameUnit::showAfterOutput(&order, &form);
                    platform::setDesktopServices(&desktop);
                }
    }
}

TEST_F(AfterPDFTest, WindowRenamesInTwoStepsAndKeepsWithOk)
{
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    const QString stored = folder() + QStringLiteral("/2024-03-05 10.15 #0007 ") + GuidText + QStringLiteral(".pdf");
    ASSERT_TRUE(QFile::rename(pdf, stored));
    order.pdfFileName = stored;
    order.pdfIsTemporary = false;
    QString shownAfterRename;
    bool editableWhileRenaming = false;
    bool escapeLeftRenaming = false;
    actOnWindow(form, [&](TAfterPDFFrame* frame) {
        // The first press only makes the name editable. Escape then gives up the renaming and not
        // the window, and the name typed so far is dropped.
        frame->RenameBtn->click();
        frame->FnEd->setText(QStringLiteral("Abgebrochen"));
        frame->hostWindowFrame()->handleKey(Qt::Key_Escape);
        escapeLeftRenaming = !frame->renaming() && frame->hostWindowFrame()->isVisible();
        frame->RenameBtn->click();
        // While renaming, the same button carries another caption and its next press applies the
        // name, with a cancel button beside it.
        editableWhileRenaming = !frame->FnEd->isReadOnly() && frame->RenameCancelBtn->isVisible() &&
                                frame->RenameBtn->text() == QStringLiteral("Übernehmen");
        frame->FnEd->setText(QStringLiteral("Meier"));
        frame->RenameBtn->click();
        shownAfterRename = frame->FnEd->text();
        frame->OpenFileBtn->click();
        frame->OpenFolderBtn->click();
        // The file is stored already, so keeping has nothing to move and just closes the window.
        frame->KeepBtn->click();
    });
    AfterPDFFrameUnit::showAfterOutput(&order, &form);
    EXPECT_TRUE(escapeLeftRenaming);
    EXPECT_TRUE(editableWhileRenaming);
    // The field shows the new name without the GUID, while the file on disk still carries it.
    EXPECT_EQ(shownAfterRename, QStringLiteral("Meier.pdf"));
    EXPECT_EQ(order.pdfFileName, folder() + QStringLiteral("/Meier ") + GuidText + QStringLiteral(".pdf"));
    EXPECT_TRUE(QFileInfo::exists(order.pdfFileName));
    EXPECT_EQ(form.findChild<TAfterPDFFrame*>(), nullptr);
    // The cancelled attempt must leave no trace: one rename, one opening, one folder shown, in the
    // order of the clicks. The two later requests must use the new name, which fails if a button
    // holds on to the old path.
    ASSERT_EQ(desktop.requests().size(), 3);
    EXPECT_EQ(desktop.requests().at(0), QStringLiteral("rename:") + stored + QStringLiteral(" -> ") + order.pdfFileName);
    EXPECT_TRUE(morvek::test::isCopyRequestOf(desktop.requests().at(1), order.pdfFileName));
    EXPECT_EQ(desktop.requests().at(2), QStringLiteral("show:") + order.pdfFileName);
}

} // namespace
