/*
 * Once an output is done, a modal window lets the user rename, open, copy, keep or delete the PDF
 * or Word file it made. showAfterOutput filters out orders with nothing to offer, builds the
 * window and blocks until it closes; setupPanels must run before the frame is shown, because it
 * sets texts, buttons and size from the order. The click handlers leave the file work to the
 * AfterPDFLogic functions, which write a changed path or temporary flag back into the TPrintOrder.
 * pdfFileName in that order is the shared state: the signed copy is found only by appending
 * SignedSuffix to it.
 */
#include "printing/windows/AfterPDFFrameUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/GuidUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "platform/DesktopServices.h"
#include "platform/MessagePump.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/windows/PrintFrameSupport.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WordWrapUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Documents.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using PrintFrameSupport::named;

namespace {

// A GUID text has 32 digits, 4 hyphens and 2 braces, which makes 38 characters.
constexpr int GuidTextLength = 38;
// Appended to the whole file name, extension included: "a.pdf" has its signed copy in
// "a.pdf.out.pdf".
const QString SignedSuffix = QStringLiteral(".out.pdf");

// The table is built on the first call and lives until the program ends. The numbers given to
// mlAddString are the ones getText looks up, so they have to stay in step with its callers.
const TMLStringList* textTable()
{
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        LngUnit::mlAddString(l, QStringLiteral("AfterPDFFrame"), 0);
        LngUnit::mlAddString(l,
                             QString::fromUtf8("Das PDF ist noch nicht unterschrieben; das Signierprogramm arbeitet "
                                               "vielleicht noch daran.#13#Das unsignierte PDF trotzdem behalten?"),
                             1);
        return l;
    }();
    return list;
}

QString getText(int number)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringById(textTable(), number).text, LngUnit::LineBreak::Lf);
}

QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath() + QLatin1Char('/');
}

// Copies the document to target once its folder can take it; otherwise, and when the copy fails, one box tells which
// folder, why and what to do.
bool copyIntoFolder(const QString& source, const QString& target)
{
    const QString folder = QFileInfo(target).absolutePath();
    // getFileSize can be negative, which renamePdf reads as "no such file"; the folder check then
    // gets 0 instead.
    const qint64 size = std::max<qint64>(FileCtrl2::getFileSize(source), 0);
    if (OutputQuittungUnit::refuseUnwritableFolder(folder, size))
        return false;
    if (FileCtrl2::copyFileChecked(source, target, true, true, false))
        return true;
    OutputQuittungUnit::tellNotWritten(folder, size);
    return false;
}

} // namespace

namespace AfterPDFLogic {

// Each opening brace is tried as the start of a GUID until one has its closing brace at the right
// distance; what stands between the braces is not examined. Names without such a pair come back
// unchanged.
QString displayName(const QString& fileName)
{
    for (qsizetype open = fileName.indexOf(QLatin1Char('{')); open >= 0;
         open = fileName.indexOf(QLatin1Char('{'), open + 1)) {
        // With the brace at 8, the closing one must be at 45 and the name at least 46 long. The
        // length is tested first, so at() never reads past the end.
        if (open + GuidTextLength > fileName.size() || fileName.at(open + GuidTextLength - 1) != QLatin1Char('}'))
            continue;
        // Blanks go on both sides, and every code up to 32 counts as one: "Brief {...}.pdf"
        // becomes "Brief.pdf", and "A {...} B.pdf" becomes "AB.pdf".
        qsizetype start = open;
        while (start > 0 && fileName.at(start - 1).unicode() <= 32)
            --start;
        qsizetype end = open + GuidTextLength;
        while (end < fileName.size() && fileName.at(end).unicode() <= 32)
            ++end;
        return fileName.left(start) + fileName.mid(end);
    }
    return fileName;
}

void splitName(const QString& text, QString& base, QString& extension)
{
    // Both results are set before the tests, so every early return leaves the whole text as base
    // and no extension.
    base = text;
    extension.clear();
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // Covers a text without a dot (-1) and one that starts with its only dot (0).
    if (dot <= 0)
        return;
    const QString part = text.mid(dot);
    // The size includes the dot: ".c" and ".xhtml" pass, while a lone final dot or ".document"
    // stays part of the base.
    if (part.size() < 2 || part.size() > 6)
        return;
    // A blank (32) is refused too, so "Nr. 5" does not lose ". 5" as an extension.
    for (QChar c : part)
        if (c.unicode() < 33 || c.unicode() > 127)
            return;
    base = text.left(dot);
    extension = part;
}

QString buildFileName(const QString& text, const QUuid& guid, const QString& defaultExtension)
{
    QString base;
    QString extension;
    splitName(text, base, extension);
    if (extension.isEmpty())
        extension = defaultExtension;
    // The name is cut to the file system's length before the GUID, which finds the document again.
    const QString guidPart = guid.isNull() ? QString() : QLatin1Char(' ') + GuidUnit::guidToText(guid);
    QString limited = base + extension;
    // The limit counts UTF-8 bytes, in which an umlaut takes two. A GUID text of 38 characters and
    // its blank use 39, leaving 216 of the 255 for base and extension.
    FileCtrl2::limitFileNameBytes(limited, 255 - static_cast<int>(guidPart.toUtf8().size()));
    // Base and extension were cut together, so the extension is taken off again to put the GUID
    // between them. This relies on limitFileNameBytes shortening the base and leaving the
    // extension at the end.
    base = limited.chopped(extension.size());
    if (!guid.isNull()) {
        QString name = base + guidPart + extension;
        qsizetype lead = 0;
        // With an empty base the name would begin with the blank that separates the GUID.
        while (lead < name.size() && name.at(lead) == QLatin1Char(' '))
            ++lead;
        return name.mid(lead);
    }
    return base.isEmpty() ? QString() : base + extension;
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    // A canonical path has links and ".." resolved and is empty for a file that does not exist. A
    // new save target therefore falls through to the comparison of cleaned absolute paths.
    const QString ca = fa.canonicalFilePath();
    const QString cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// The order changes only after every rename has succeeded; with any other result it still names
// the old file. The caller can therefore refresh its display from order.pdfFileName whatever comes
// back.
TRenameResult renamePdf(TPrintOrder& order, const QString& text)
{
    const QString entered = text.trimmed();
    // Clearing the field counts as no change, not as an error.
    if (entered.isEmpty())
        return TRenameResult::Unchanged;
    if (!FileCtrl2::isValidFileName(entered))
        return TRenameResult::InvalidName;
    // A name without an extension keeps the document's own: a Word document does not become a ".pdf".
    const QString own = QFileInfo(order.pdfFileName).suffix();
    // The document's extension is only a default: for a "docx" file "Brief" becomes "Brief.docx",
    // but an entered "Brief.txt" keeps ".txt".
    const QString name =
        buildFileName(entered, order.documentGuid, own.isEmpty() ? QStringLiteral(".pdf") : QLatin1Char('.') + own);
    // The built name is tested again, because the extension, the GUID and the cut to length have
    // made it a different text from the one entered.
    if (name.isEmpty() || !FileCtrl2::isValidFileName(name))
        return TRenameResult::InvalidName;
    const QString oldPath = order.pdfFileName;
    const QString newPath = folderOf(oldPath) + name;
    // The edit shows the name without its GUID and buildFileName puts the order's GUID back.
    // Accepting the shown text unchanged thus leads to the old path again, and nothing is renamed.
    if (newPath == oldPath)
        return TRenameResult::Unchanged;
    platform::DesktopServices& desktop = platform::desktopServices();
    const QString oldSigned = oldPath + SignedSuffix;
    const QString newSigned = newPath + SignedSuffix;
    const bool hasSigned = FileCtrl2::fileExists(oldSigned);
    // The signed copy is found by the PDF's name; renamed apart they would lose each other.
    if (hasSigned && FileCtrl2::getFileSize(newSigned) >= 0)
        return TRenameResult::Failed;
    if (!desktop.renameFile(oldPath, newPath))
        return TRenameResult::Failed;
    // When the second rename fails the first is taken back, so that the pair shares one name again
    // and the order's path still fits.
    if (hasSigned && !desktop.renameFile(oldSigned, newSigned)) {
        desktop.renameFile(newPath, oldPath);
        return TRenameResult::Failed;
    }
    order.pdfFileName = newPath;
    return TRenameResult::Renamed;
}

// A temporary file's own name is replaced by the document's name and only its extension is kept:
// "x17.pdf" with the document name "Angebot" suggests "Angebot.pdf". The last step turns the text
// into a file name, since a document name is free text.
QString suggestedCopyName(const TPrintOrder& order)
{
    QString source;
    order.getOutputFileName(source);
    QString name = QFileInfo(source).fileName();
    if (order.pdfIsTemporary && !order.documentName.isEmpty()) {
        QString base;
        QString extension;
        splitName(name, base, extension);
        name = order.documentName + extension;
    }
    return FileCtrl2::fileNameFromText(name);
}

bool copyWithDialog(const QString& source, const QString& suggestedName, bool word)
{
    platform::FileDialogRequest& dialog =
        word ? BasicsWinUnit::getWordSaveDialog(suggestedName) : BasicsWinUnit::getPdfSaveDialog(suggestedName);
    // Cancelling is no failure, so it returns true, as does choosing the source itself, which must
    // not be copied onto itself.
    if (!BasicsWinUnit::executeDialog(&dialog))
        return true;
    const QString target = dialog.fileName;
    if (target.isEmpty() || sameFile(target, source))
        return true;
    if (FileCtrl2::refuseForeignEntry(target, QStringLiteral("AfterPDF.copy")))
        return false;
    return copyIntoFolder(source, target);
}

// The signed copy's name is derived from pdfFileName, so both files are handled before the path is
// cleared. Without the test for an empty path, a bare ".out.pdf" would be passed for deletion.
void deletePdf(TPrintOrder& order)
{
    if (!order.pdfFileName.isEmpty()) {
        FileCtrl2::deleteOrDefer(order.pdfFileName + SignedSuffix);
        FileCtrl2::deleteOrDefer(order.pdfFileName);
    }
    order.pdfFileName.clear();
}

// Works in a fixed order: check, copy, delete the temporary files, update the order, tell the
// transfers. Each false return comes before the order's path or flag is changed, so the window can
// stay open and the user can try again or choose another way.
bool keepPdf(TPrintOrder& order)
{
    if (order.pdfFileName.isEmpty() || !UnitMorvek100Win::isWritableMode())
        return false;
    // A file that is no longer temporary already has its place; only the window needs closing.
    if (!order.pdfIsTemporary)
        return true;
    if (!FileCtrl2::fileExists(order.pdfFileName))
        return false;
    // Handed to the pad but not signed yet: moving it away now would take the file from under the signer.
    if (order.afterOutput == 4 && !FileCtrl2::fileExists(order.pdfFileName + SignedSuffix) &&
        MsgDlgUnit::askYesNo(getText(1)) != platform::drYes)
        return false;
    QString number;
    TValuesSampler::getDocumentNumber(order.sampler(), number);
    const QString target = UnitMorvek100::makeDocumentFileName(number, QString(), order.outputTime, order.documentGuid,
                                                               order.fileKind == PrintOrderUnit::fkWord);
    if (target.isEmpty()) {
        MsgDlgUnit::showError(LngUnit::lngTextById(169) + QLatin1Char('\r') +
                              UnitMorvek100::getYearDocumentsFolder(false, false));
        return false;
    }
    // The file is already where it belongs, so only the flag changes. Going on would copy it onto
    // itself and then delete the source, which is the document to be kept.
    if (sameFile(target, order.pdfFileName)) {
        order.pdfIsTemporary = false;
        return true;
    }
    // The output can be another file than pdfFileName, which is why the two are compared below.
    // The output is the one that is kept, under the target name.
    QString source;
    order.getOutputFileName(source);
    if (FileCtrl2::refuseForeignEntry(target, QStringLiteral("AfterPDF.keep")))
        return false;
    if (!copyIntoFolder(source, target))
        return false;
    // The source goes only after the copy has succeeded, so a full disk or an unwritable folder
    // cannot cost the document.
    FileCtrl2::deleteOrDefer(source);
    // When another file was kept, the PDF itself would otherwise stay behind in its temporary
    // place.
    if (source != order.pdfFileName)
        FileCtrl2::deleteOrDefer(order.pdfFileName);
    // Path and flag are set before the transfers are told, because they are handed the order
    // itself and would otherwise find the deleted file in it.
    order.pdfFileName = target;
    order.pdfIsTemporary = false;
    if (TDoneTransfersList* transfers = order.transfers())
        transfers->handleAction(1, &order);
    return true;
}

} // namespace AfterPDFLogic

using namespace AfterPDFLogic;

namespace {

QWidget* panel(QWidget* parent, const char* name)
{
    auto* p = new QWidget(parent);
    p->setObjectName(QLatin1String(name));
    return p;
}

// Captions that change while the window shows are translated like those set at creation.
void germanCaption(QPushButton* button, const QString& text)
{
    LngUnit::setCaption(LngEnv(), button, text, langGerman);
}

// Also ends the rename mode: the read-only state set here is what renaming() reads. The grey base
// shows that the field takes no input.
void lockLikeParent(QLineEdit* edit)
{
    edit->setReadOnly(true);
    edit->setFrame(true);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, QColor(0xE8, 0xE8, 0xE8));
    edit->setPalette(pal);
}

} // namespace

// Builds every widget once; captions and visibility that depend on the order follow in
// setupPanels. All widgets have parents inside the frame, so Qt frees them with it.
TAfterPDFFrame::TAfterPDFFrame(QWidget* parent) : TContentFrame(parent)
{
    PrintFrameSupport::beginFrame(this, "AfterPDFFrame");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TopPanel = panel(this, "TopPanel");
    // Stands in no layout: setupPanels places it by hand and fits its height to the text.
    m_textHost = new QWidget(TopPanel);
    outer->addWidget(TopPanel);

    NamePanel = panel(this, "NamePanel");
    auto* names = new QGridLayout(NamePanel);
    names->setContentsMargins(40, 20, 40, 20);
    names->setVerticalSpacing(10);
    FnEd = named(new QLineEdit(NamePanel), "FnEd");
    lockLikeParent(FnEd);
    RenameBtn = named(new QPushButton(QStringLiteral("Umbenennen ..."), NamePanel), "RenameBtn");
    RenameCancelBtn = named(new QPushButton(QStringLiteral("Abbrechen"), NamePanel), "RenameCancelBtn");
    RenameCancelBtn->hide();
    FolderEd = named(new QLineEdit(NamePanel), "FolderEd");
    lockLikeParent(FolderEd);
    OpenFolderBtn = named(new QPushButton(QStringLiteral("Ordner öffnen"), NamePanel), "OpenFolderBtn");
    auto* renameButtons = new QHBoxLayout;
    renameButtons->addStretch(1);
    renameButtons->addWidget(RenameCancelBtn);
    renameButtons->addWidget(RenameBtn);
    names->addWidget(FnEd, 0, 0);
    names->addLayout(renameButtons, 1, 0);
    names->addWidget(FolderEd, 2, 0);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addStretch(1);
    folderButtons->addWidget(OpenFolderBtn);
    names->addLayout(folderButtons, 3, 0);
    outer->addWidget(NamePanel);

    ActionPanel = panel(this, "ActionPanel");
    auto* actions = new QGridLayout(ActionPanel);
    actions->setContentsMargins(40, 20, 40, 20);
    actions->setHorizontalSpacing(20);
    actions->setVerticalSpacing(14);
    OpenFileBtn = named(new QPushButton(QStringLiteral("PDF nochmal öffnen"), ActionPanel), "OpenFileBtn");
    CopyToBtn = named(new QPushButton(QStringLiteral("Kopieren nach ..."), ActionPanel), "CopyToBtn");
    KeepBtn = named(new QPushButton(QStringLiteral("PDF behalten"), ActionPanel), "KeepBtn");
    DeleteBtn = named(new QPushButton(QStringLiteral("PDF löschen"), ActionPanel), "DeleteBtn");
    for (QPushButton* b : {OpenFileBtn, CopyToBtn, KeepBtn, DeleteBtn})
        b->setMinimumHeight(34);
    actions->addWidget(OpenFileBtn, 0, 0);
    actions->addWidget(CopyToBtn, 0, 1);
    actions->addWidget(KeepBtn, 1, 0);
    actions->addWidget(DeleteBtn, 1, 1);
    outer->addWidget(ActionPanel);
    // Takes up spare height, so that the panels stay together at the top even when NamePanel is
    // hidden.
    outer->addStretch(1);

    connect(RenameBtn, &QPushButton::clicked, this, [this] { RenameBtnClick(); });
    connect(RenameCancelBtn, &QPushButton::clicked, this, [this] { RenameCancelBtnClick(); });
    // Outside the rename mode Return must do nothing here, since RenameBtnClick would then start
    // renaming.
    connect(FnEd, &QLineEdit::returnPressed, this, [this] {
        if (renaming())
            RenameBtnClick();
    });
    connect(OpenFolderBtn, &QPushButton::clicked, this, [this] { OpenFolderBtnClick(); });
    connect(OpenFileBtn, &QPushButton::clicked, this, [this] { OpenFileBtnClick(); });
    connect(CopyToBtn, &QPushButton::clicked, this, [this] { CopyToBtnClick(); });
    connect(KeepBtn, &QPushButton::clicked, this, [this] { KeepBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });

    setDesignSize(600, 432);
    PrintFrameSupport::registerFrame(this);
}

TAfterPDFFrame::~TAfterPDFFrame()
{
    PrintFrameSupport::unregisterFrame(this);
}

// The text comes first because its length decides the height of the top panel, and with it that of
// the window. The order is not owned and has to outlive its use here; with null the handlers do
// nothing.
void TAfterPDFFrame::setupPanels(TPrintOrder* order)
{
    m_order = order;
    if (!order)
        return;
    const int width = 600;
    m_textArea = std::make_unique<TTextArea>();
    // The height of 400 is only room to write in; it is cut to the text further down.
    m_textHost->setGeometry(0, 0, width, 400);
    m_textArea->setup(m_textHost, font(), 40, 20, width - 80);
    // A Word document is told as such: the window and its buttons name what was made.
    const bool word = order->fileKind == PrintOrderUnit::fkWord;
    // A list is not kept among the documents: without the Keep button the text offers no keeping either.
    const bool keepOffered = !order->pdfIsTemporary || order->transferMode != tmList;
    // Stored before writeText, which chooses its wording by it.
    m_keepOffered = keepOffered;
    writeText();
    // The caption has to match OpenFileBtnClick, which tests the same value and then shows the
    // folder instead of opening the file.
    const bool notOpened = order->afterOutput == OutputQuittungUnit::NotOpened;
    germanCaption(OpenFileBtn, notOpened ? QStringLiteral("Ordner zeigen")
                                         : QString::fromUtf8(word ? "Dokument nochmal öffnen" : "PDF nochmal öffnen"));
    germanCaption(KeepBtn, word ? QStringLiteral("Dokument behalten") : QStringLiteral("PDF behalten"));
    germanCaption(DeleteBtn, QString::fromUtf8(word ? "Dokument löschen" : "PDF löschen"));
    const int topHeight = m_textArea->y() + 30;
    TopPanel->setFixedHeight(topHeight);
    m_textHost->setFixedHeight(topHeight);
    NamePanel->setFixedHeight(166);
    ActionPanel->setFixedHeight(144);

    // A text ending at 110 gives a top panel of 140 and a window of 140 + 144 = 284; with the name
    // panel it becomes 450.
    int height = topHeight + ActionPanel->height();
    // A temporary file has no lasting name or folder yet, so there is nothing to rename or show.
    if (order->pdfIsTemporary) {
        NamePanel->hide();
        germanCaption(CopyToBtn, QStringLiteral("Speichern unter ..."));
        KeepBtn->setVisible(keepOffered);
    } else {
        NamePanel->show();
        height += NamePanel->height();
        germanCaption(CopyToBtn, QStringLiteral("Kopieren nach ..."));
        KeepBtn->show();
        FnEd->setText(displayName(QFileInfo(order->pdfFileName).fileName()));
        FolderEd->setText(QDir::toNativeSeparators(QFileInfo(order->pdfFileName).absolutePath()));
    }
    // isVisible() would be false for every panel as long as the window is not shown; isHidden() is
    // true only for those hidden on purpose.
    for (QWidget* p : {TopPanel, NamePanel, ActionPanel})
        if (!p->isHidden())
            ContentFrameUnit::addGradientImage(p, p->height(), GradientTopColour, GradientBottomColour);
    setDesignSize(width, height);
    // changeEvent takes the minimum size as the present size and adds to it, so it must equal the
    // design size.
    setMinimumSize(width, height);
}

// Needs m_order, m_textArea and m_keepOffered to be set. The position after the last line remains
// in m_textArea, from which both callers work out the height.
void TAfterPDFFrame::writeText()
{
    const TPrintOrder* order = m_order;
    const bool word = order->fileKind == PrintOrderUnit::fkWord;
    m_textArea->clear();
    // Tested before the Word case, so that a temporary list made as a Word document is not offered
    // the documents folder either.
    if (order->pdfIsTemporary && !m_keepOffered)
        m_textArea->addMultiLineText(LngUnit::withLineBreaks(
            LngUnit::translateGerman(word ? "Das Word-Dokument wurde erstellt. Es ist bisher nur eine temporäre Datei, "
                                            "die beim Beenden des Programms gelöscht wird.#13#Speichern Sie es an "
                                            "anderer Stelle oder löschen Sie es."
                                          : "Das PDF wurde erstellt. Es ist bisher nur eine temporäre Datei, die beim "
                                            "Beenden des Programms gelöscht wird.#13#Speichern Sie es an anderer "
                                            "Stelle oder löschen Sie es."),
            LngUnit::LineBreak::Lf));
    else if (word)
        m_textArea->addMultiLineText(LngUnit::withLineBreaks(
            LngUnit::translateGerman(
                order->pdfIsTemporary ? "Das Word-Dokument wurde erstellt. Es ist bisher nur eine temporäre Datei, die "
                                        "beim Beenden des Programms gelöscht wird.#13#Behalten Sie es im "
                                        "Dokumente-Ordner, speichern Sie es an anderer Stelle oder löschen Sie es."
                                      : "Das Word-Dokument wurde gespeichert. Sie können es umbenennen, an anderer "
                                        "Stelle speichern, öffnen oder löschen."),
            LngUnit::LineBreak::Lf));
    else
        m_textArea->addMultiLineText(
            LngUnit::withLineBreaks(LngUnit::lngTextById(order->pdfIsTemporary ? 85 : 86), LngUnit::LineBreak::Lf));
    m_textArea->newLine();
    // Nothing was opened: say so, and offer the folder in place of opening the file again.
    if (order->afterOutput == OutputQuittungUnit::NotOpened) {
        m_textArea->newLine();
        m_textArea->addMultiLineText(
            OpenDocumentUnit::nothingOpensText(order->pdfFileName) + QLatin1Char(' ') +
            LngUnit::translateGerman("Die Datei liegt in ihrem Ordner; Sie können sie auch an einen anderen Ort "
                                     "kopieren."));
        m_textArea->newLine();
    }
}

void TAfterPDFFrame::changeEvent(QEvent* event)
{
    TContentFrame::changeEvent(event);
    // The buttons and the title follow a change of language through the translator; the text is written anew in
    // the new language, and the window takes the height it needs now.
    if (event->type() != QEvent::LanguageChange || !m_order || !m_textArea)
        return;
    writeText();
    // The difference to the present height, negative when the new text is shorter. A text now
    // ending at 128 under a panel of 140 gives 128 + 30 - 140 = 18, and a window of 284 grows to
    // 302.
    const int grown = m_textArea->y() + 30 - TopPanel->height();
    TopPanel->setFixedHeight(TopPanel->height() + grown);
    m_textHost->setFixedHeight(TopPanel->height());
    // Comes before setMinimumSize, which raises the minimum height read here; the other way round
    // the growth would be added twice.
    setDesignSize(minimumWidth(), minimumHeight() + grown);
    setMinimumSize(minimumWidth(), minimumHeight() + grown);
    if (TWindowFrame* window = hostWindowFrame())
        window->fitToContent();
}

// There is no separate flag: whatever locks or unlocks FnEd also switches the mode.
bool TAfterPDFFrame::renaming() const
{
    return !FnEd->isReadOnly();
}

// The button has two roles: the first click unlocks the name, the second applies it.
void TAfterPDFFrame::RenameBtnClick()
{
    if (!m_order)
        return;
    if (!renaming()) {
        FnEd->setReadOnly(false);
        BasicsWinUnit::unlockEdit(FnEd);
        FnEd->setFocus();
        germanCaption(RenameBtn, QStringLiteral("Übernehmen"));
        RenameCancelBtn->show();
        // Keep is not the default button while a name is typed, so that Return applies the name
        // and does not keep the document and close the window.
        KeepBtn->setDefault(false);
        return;
    }
    switch (renamePdf(*m_order, FnEd->text())) {
    // Stays in the rename mode, so that the entered text can be corrected.
    case TRenameResult::InvalidName:
        MsgDlgUnit::showErrorById(201);
        FnEd->setFocus();
        return;
    // Leaves the rename mode; the old name comes back into the field because the order was not
    // changed.
    case TRenameResult::Failed:
        MsgDlgUnit::showErrorById(96);
        break;
    case TRenameResult::Unchanged:
    case TRenameResult::Renamed:
        break;
    }
    leaveRenameMode();
    FolderEd->setText(QDir::toNativeSeparators(QFileInfo(m_order->pdfFileName).absolutePath()));
    KeepBtn->setDefault(true);
}

void TAfterPDFFrame::RenameCancelBtnClick()
{
    leaveRenameMode();
}

// Serves applying and cancelling alike, because the name is read from the order: the new one after
// a rename, otherwise the old one. The focus leaves the field before it is locked.
void TAfterPDFFrame::leaveRenameMode()
{
    KeepBtn->setFocus();
    lockLikeParent(FnEd);
    if (m_order)
        FnEd->setText(displayName(QFileInfo(m_order->pdfFileName).fileName()));
    germanCaption(RenameBtn, QStringLiteral("Umbenennen ..."));
    RenameCancelBtn->hide();
}

void TAfterPDFFrame::OpenFolderBtnClick()
{
    if (m_order)
        BasicsWinUnit::showFileInExplorer(m_order->pdfFileName);
}

void TAfterPDFFrame::OpenFileBtnClick()
{
    if (!m_order)
        return;
    if (m_order->afterOutput == OutputQuittungUnit::NotOpened) {
        OpenFolderBtnClick();
        return;
    }
    QString output;
    m_order->getOutputFileName(output);
    if (!output.isEmpty())
        OpenDocumentUnit::openDocument(output, platform::TDocumentOrigin::Made);
}

void TAfterPDFFrame::CopyToBtnClick()
{
    if (!m_order)
        return;
    QString source;
    m_order->getOutputFileName(source);
    // The result is not needed: the window stays open after a copy, and the user still decides
    // whether to keep or delete the document.
    if (!source.isEmpty())
        copyWithDialog(source, suggestedCopyName(*m_order), m_order->fileKind == PrintOrderUnit::fkWord);
}

void TAfterPDFFrame::DeleteBtnClick()
{
    if (!m_order)
        return;
    // No question is asked first. The path is empty afterwards, which tells the holder of the
    // order that no PDF is left.
    deletePdf(*m_order);
    closeWindow(wrClose);
}

void TAfterPDFFrame::KeepBtnClick()
{
    if (!m_order)
        return;
    TWindowFrame* window = hostWindowFrame();
    // Tested before keepPdf, so that no file is moved when there is no window to close afterwards.
    if (!window) {
        MsgDlgUnit::showError(QStringLiteral("Err #384\rTAfterPDFFrame.WindowFrame = ") +
                              QString::number(reinterpret_cast<quintptr>(parentWidget())));
        return;
    }
    // keepPdf can open message boxes, and a second click meanwhile would start it again on the
    // same order.
    KeepBtn->setEnabled(false);
    const bool close = keepPdf(*m_order);
    KeepBtn->setEnabled(true);
    if (close)
        closeWindow(wrOk);
}

void TAfterPDFFrame::closeWindow(int result)
{
    if (TWindowFrame* window = hostWindowFrame())
        window->closeWithResult(result);
}

namespace AfterPDFFrameUnit {

void showAfterOutput(TPrintOrder* order, QWidget* parentForm)
{
    if (!order)
        return;
    if (!order->exportFileName.isEmpty()) {
        order->afterOutput = 1;
        BasicsWinUnit::showFileInExplorer(order->exportFileName);
        return;
    }
    if (order->purpose == PrintOrderUnit::SamplePurpose || order->pdfFileName.isEmpty())
        return;
    platform::processMessagesGuarded();
    // The order must not go on naming a file that has disappeared, so the path is cleared and no
    // window appears.
    if (!FileCtrl2::fileExists(order->pdfFileName)) {
        order->pdfFileName.clear();
        return;
    }
    TContentForm* form = PrintSelectFrameUnit::hostFormFor(parentForm);
    if (!form)
        return;
    TWindowFrame* window = form->newWindowFrame(false);
    if (!window)
        return;
    // Owns the window from here on; the frame is its child and is freed with it.
    std::unique_ptr<TWindowFrame> owned(window);
    window->footPanel()->hide();
    auto* frame = new TAfterPDFFrame(window);
    // Sets the frame's size, so it comes before the window takes the frame in and is centred.
    frame->setupPanels(order);
    window->setContent(frame, true);
    // While a new name is typed, Escape gives up the name, not the window.
    window->onCloseQuery = [frame = QPointer<TAfterPDFFrame>(frame)](TWindowFrame*, int result, bool& mayClose) {
        if (frame && result == wrCancel && frame->renaming()) {
            frame->RenameCancelBtnClick();
            mayClose = false;
        }
    };
    window->setTitle(QStringLiteral("Dokument speichern?"), langGerman);
    window->centreInParent();
    QPointer<TWindowFrame> alive(window);
    // Keep is hidden for a temporary list, so Delete is passed in its place.
    window->showModal(frame->KeepBtn->isHidden() ? frame->DeleteBtn : frame->KeepBtn);
    // If the window was deleted while it was shown, the pointer is given up, because owned would
    // otherwise delete it a second time.
    if (!alive)
        (void)owned.release();
}

} // namespace AfterPDFFrameUnit
