/*
 * Edits one print template, which is either a reference to a Word file or HTML source, and carries
 * the result into the template store and the print order. showEditor builds the frame, puts it in
 * a window and then has loadTemplate fill the controls and keep the record in m_loaded as the
 * baseline. readForm turns the controls back into a record; closeQuery compares and checks it, and
 * saveTemplate writes it. The order has to be set before loading, since the kind of template and
 * its built-in text come from it. Of the two radio buttons' modes one is shown at a time, and the
 * hidden state of the panels tells which. The free functions at the top judge paths, margins and
 * HTML without touching the controls.
 */
#include "printing/windows/HtmlEditorFrameUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "platform/PinnedFolder.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/windows/PrintFrameSupport.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QThread>
#include <QVBoxLayout>

using PrintFrameSupport::named;

namespace {

// These numbers are text ids for LngUnit::lngTextById; wordFileState puts further ids of the same
// kind directly into its result.
constexpr int FolderNotCreatedText = 56;
constexpr int HtmlPanelText2 = 87;
constexpr int HtmlPanelText3 = 88;
constexpr int NameMissingText = 89;
constexpr int FileExistsText = 112;
constexpr int HtmlPanelText1 = 150;
constexpr int LogoText1 = 151;
constexpr int LogoText2 = 152;
constexpr int WordUnavailableText = 208;
constexpr int NoWordFileText = 209;
constexpr int MoveFailedText = 217;
constexpr int CopyFailedText = 218;
constexpr int HtmlIncompleteText = 219;
constexpr int PlaceholderHelpText = 220;
// The size the frame starts with. The width is used again as the client width in Word mode, while
// HTML mode sizes the window by its parent.
constexpr int DesignWidth = 1000;
constexpr int DesignHeight = 693;
const QColor InvalidColor(0xFF, 0x00, 0x00);
const QColor WarningColor(0xA0, 0x00, 0x00);

QString german(const char* text)
{
    return LngUnit::translateGerman(text);
}

// MoveFileBtnClick appends a folder name to this without a separator, so the setting has to end in
// a slash.
QString dataFolder()
{
    return PgmSet().dataFolder;
}

} // namespace

namespace HtmlEditorFrameUnit {

// Expands the placeholder in a stored name and gives an empty string unless the result is a rooted
// path. Callers use that as the test for "no file chosen": the notice loadTemplate puts into
// FilenameEd is no path, so it resolves to empty as well.
QString resolveTemplatePath(const QString& stored)
{
    const QString path = PgmSetUnit::placeholderToDataPath(stored);
    return FileCtrl2::hasRootPrefix(path) ? path : QString();
}

bool isValidHtmlTemplate(const QString& text, bool showMessage)
{
    // Empty text fails without a message even when showMessage is set; closeQuery and
    // PreviewBtnClick deal with that case before they call.
    if (text.trimmed().isEmpty())
        return false;
    const QString lower = text.toLower();
    // The opening tags are searched without their closing bracket so that attributes may follow,
    // and in lower case so that "<HTML lang=" counts. It is a search for the four parts only;
    // their order and nesting are not looked at.
    for (const char* part : {"<html", "</html>", "<body", "</body>"}) {
        if (!lower.contains(QLatin1String(part))) {
            if (showMessage)
                MsgDlgUnit::showError(LngUnit::lngTextById(HtmlIncompleteText));
            return false;
        }
    }
    return true;
}

// Accepts whole numbers from 0 to 99 with blanks around them: " 7 " passes, while "100", "-1",
// "2.5" and an empty field do not.
bool isValidMargin(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= 99;
}

// Hands on a whole number as it stands and gives -1 for text that is none, an empty field
// included. The range is the business of isValidMargin.
int32_t marginValue(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : -1;
}

bool isInsideDataFolder(const QString& path)
{
    // Canonical paths have links and ".." resolved, so a link inside the folder that points
    // elsewhere counts as outside. They are empty for what does not exist, hence a missing file is
    // never inside.
    const QString folder = QFileInfo(dataFolder()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // The added slash keeps a neighbour from matching: with the folder "/data", "/data2/a.docx"
    // also starts with "/data" but not with "/data/".
    return !folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

// Decides which file buttons are enabled and which two texts stand below them. The cases build on
// each other, so their order matters: each one may take for granted that the earlier ones did not
// apply. A label of 0 leaves its line empty.
TWordFileState wordFileState(const QString& storedName, bool wordKnownUnavailable)
{
    TWordFileState state;
    const QString path = resolveTemplatePath(storedName);
    // Without a path there is no folder to show either, so this is the one case that turns that
    // button off.
    if (path.isEmpty()) {
        state.showFolder = false;
        state.label1 = 210;
        state.label2 = 211;
    } else if (!QFileInfo(path).isFile()) {
        state.label1 = 215;
        state.label2 = 212;
    } else if (OutputQuittungUnit::isBuiltinTemplateFile(path)) {
        // The program's own template stays where the program keeps it; a copy is what the user may change.
        state.label1 = 212;
        state.label2 = 211;
    } else if (!isInsideDataFolder(path)) {
        // Moving is offered only here: the file exists, is not a built-in one and lies outside the
        // data folder.
        state.move = true;
        state.label1 = 212;
        state.label2 = 213;
    } else {
        state.label1 = 216;
        // That Word is missing is mentioned only when the file itself is in order; the other cases
        // need the second line for their own text.
        state.label2 = wordKnownUnavailable ? WordUnavailableText : 0;
    }
    return state;
}

} // namespace HtmlEditorFrameUnit

using namespace HtmlEditorFrameUnit;

// --- the source editor ---

class TSourceGutter : public QWidget
{
public:
    // As a child of the editor the gutter is deleted with it, so the plain pointer stays valid.
    // Painting goes back to the editor because the block geometry it needs is protected in
    // QPlainTextEdit.
    explicit TSourceGutter(TSourceEdit* edit) : QWidget(edit), m_edit(edit) {}
    QSize sizeHint() const override { return {m_edit->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_edit->paintGutter(event); }

private:
    TSourceEdit* m_edit;
};

TSourceEdit::TSourceEdit(QWidget* parent) : QPlainTextEdit(parent), m_gutter(new TSourceGutter(this))
{
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(15);
    // Has to come before the first gutterWidth() call below, which measures a digit in the current
    // font.
    setFont(mono);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QTextOption option = document()->defaultTextOption();
    option.setFlags(option.flags() | QTextOption::ShowTabsAndSpaces);
    document()->setDefaultTextOption(option);
    // Keeps a strip free to the left of the text; resizeEvent lays the gutter over it.
    setViewportMargins(gutterWidth(), 0, 0, 0);
    // Counts the changes to the text, so that two stamps can tell whether it was edited in
    // between. Filling the editor by program counts too, which is why loadTemplate reads the stamp
    // only after setPlainText.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed || added)
            ++m_stamp;
    });
    // The strip grows when the number of lines gains a digit, for example from 999 to 1000.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
    // A dy other than 0 means the text was scrolled, and the gutter moves its pixels along.
    // Otherwise only the strip beside the changed rectangle is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
}

int TSourceEdit::gutterWidth() const
{
    // At least three digits are reserved, so short texts do not shift while they grow. With a
    // digit 9 pixels wide, 1 to 999 lines give 12 + 27 = 39 pixels and 1000 lines give 12 + 36 =
    // 48.
    const int digits = std::max(3, int(QString::number(std::max(1, blockCount())).size()));
    return 12 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void TSourceEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    // The gutter is a sibling of the viewport and in no layout, so it has to be placed by hand at
    // each resize.
    m_gutter->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

void TSourceEdit::paintGutter(QPaintEvent* event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), QColor(0xF0, 0xF0, 0xF0));
    painter.setPen(QColor(0x80, 0x80, 0x80));
    QTextBlock block = firstVisibleBlock();
    // Block geometry is in document coordinates; contentOffset turns it into viewport coordinates,
    // which the gutter shares vertically.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    // Walks down from the first visible block and stops below the area to be painted, so the cost
    // depends on what is on screen and not on the length of the text.
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        // Blocks above the painted area are skipped but still add their height to top. Block
        // numbers start at 0, the shown line numbers at 1, and 6 pixels stay free on the right.
        if (block.isVisible() && top + height >= event->rect().top())
            painter.drawText(0, top, m_gutter->width() - 6, height, Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(block.blockNumber() + 1));
        block = block.next();
        top += height;
    }
    painter.drawLine(m_gutter->width() - 1, event->rect().top(), m_gutter->width() - 1, event->rect().bottom());
}

// --- the frame ---

THtmlEditorFrame::THtmlEditorFrame(QWidget* parent) : TContentFrame(parent)
{
    // The constructor builds the panels of both modes in one column and hides all but the top one.
    // showWordMode and showHtmlMode later choose among them, once there is a host window.
    PrintFrameSupport::beginFrame(this, "HtmlEditorFrame");
    resize(DesignWidth, DesignHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TemplatePanel = named(new QWidget(this), "TemplatePanel");
    auto* top = new QGridLayout(TemplatePanel);
    top->setContentsMargins(16, 12, 16, 8);
    Label1 = named(new QLabel(QStringLiteral("Bezeichnung:"), TemplatePanel), "Label1");
    NameEd = named(new QLineEdit(TemplatePanel), "NameEd");
    NewBtn = named(new QPushButton(QStringLiteral("Neue Vorlage"), TemplatePanel), "NewBtn");
    DeleteBtn = named(new QPushButton(QString::fromUtf8("Vorlage löschen"), TemplatePanel), "DeleteBtn");
    PreviewBtn = named(new QPushButton(QStringLiteral("Vorschau"), TemplatePanel), "PreviewBtn");
    PlaceholdersBtn = named(new QPushButton(QStringLiteral("Placeholders"), TemplatePanel), "PlaceholdersBtn");
    WordFileRadio =
        named(new QRadioButton(QStringLiteral("Word-Dokument als Vorlage verwenden (.docx/.rtf)"), TemplatePanel),
              "WordFileRadio");
    HtmlRadio =
        named(new QRadioButton(QStringLiteral("Vorlage als HTML-Quelltext eingeben"), TemplatePanel), "HtmlRadio");
    // Stays empty unless showWordAvailability finds that Word cannot be used, hence the warning
    // colour.
    SystemLabel = named(new QLabel(TemplatePanel), "SystemLabel");
    SystemLabel->setWordWrap(true);
    QPalette warning = SystemLabel->palette();
    warning.setColor(QPalette::WindowText, WarningColor);
    SystemLabel->setPalette(warning);
    top->addWidget(Label1, 0, 0);
    top->addWidget(NameEd, 0, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {NewBtn, DeleteBtn, PreviewBtn, PlaceholdersBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    top->addLayout(buttons, 1, 1, 1, 2);
    top->addWidget(WordFileRadio, 2, 1);
    top->addWidget(HtmlRadio, 3, 1);
    top->addWidget(SystemLabel, 2, 2, 2, 1);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(2, 1);
    TemplatePanel->setFixedHeight(160);
    layout->addWidget(TemplatePanel);

    WordFilePanel = named(new QWidget(this), "WordFilePanel");
    auto* word = new QGridLayout(WordFilePanel);
    word->setContentsMargins(16, 8, 16, 8);
    Label9 = named(new QLabel(QStringLiteral("Word-Datei:"), WordFilePanel), "Label9");
    FilenameEd = named(new QLineEdit(WordFilePanel), "FilenameEd");
    // readForm takes this text as the stored file name, so only the file buttons and the loading
    // code may change it.
    FilenameEd->setReadOnly(true);
    SelectWordFileBtn =
        named(new QPushButton(QStringLiteral("Datei auswählen ..."), WordFilePanel), "SelectWordFileBtn");
    ShowFolderBtn = named(new QPushButton(QStringLiteral("Ordner anzeigen"), WordFilePanel), "ShowFolderBtn");
    MoveFileBtn = named(new QPushButton(QStringLiteral("Datei verschieben"), WordFilePanel), "MoveFileBtn");
    SaveDefaultFileAsBtn = named(new QPushButton(QStringLiteral("Standard-Vorlage speichern unter ..."), WordFilePanel),
                                 "SaveDefaultFileAsBtn");
    FileLabel1 = named(new QLabel(WordFilePanel), "FileLabel1");
    FileLabel2 = named(new QLabel(WordFilePanel), "FileLabel2");
    FileLabel1->setWordWrap(true);
    FileLabel2->setWordWrap(true);
    word->addWidget(Label9, 0, 0);
    word->addWidget(FilenameEd, 0, 1);
    auto* fileButtons = new QHBoxLayout;
    for (QPushButton* b : {SelectWordFileBtn, ShowFolderBtn, MoveFileBtn, SaveDefaultFileAsBtn})
        fileButtons->addWidget(b);
    fileButtons->addStretch();
    word->addLayout(fileButtons, 1, 1);
    word->addWidget(FileLabel1, 2, 1);
    word->addWidget(FileLabel2, 3, 1);
    word->setColumnStretch(1, 1);
    WordFilePanel->setFixedHeight(164);
    // The hidden state doubles as the mode flag: showWordMode does nothing when this panel is not
    // hidden, so it must start hidden. HtmlInfoPanel plays the same part for showHtmlMode.
    WordFilePanel->hide();
    layout->addWidget(WordFilePanel);

    HtmlInfoPanel = named(new QWidget(this), "HtmlInfoPanel");
    auto* info = new QHBoxLayout(HtmlInfoPanel);
    info->setContentsMargins(32, 12, 40, 12);
    HtmlInfoLabel = named(new QLabel(HtmlInfoPanel), "HtmlInfoLabel");
    HtmlInfoLabel->setWordWrap(true);
    // The text is joined with line breaks, which rich text would swallow.
    HtmlInfoLabel->setTextFormat(Qt::PlainText);
    ViewMarginsBtn = named(new QPushButton(QString::fromUtf8("Seitenränder ..."), HtmlInfoPanel), "ViewMarginsBtn");
    LogoBtn = named(new QPushButton(QStringLiteral("Logo ..."), HtmlInfoPanel), "LogoBtn");
    auto* side = new QVBoxLayout;
    side->addWidget(ViewMarginsBtn);
    side->addWidget(LogoBtn);
    side->addStretch();
    info->addWidget(HtmlInfoLabel, 1);
    info->addSpacing(40);
    info->addLayout(side);
    HtmlInfoPanel->hide();
    layout->addWidget(HtmlInfoPanel);

    LogoPanel = named(new QWidget(this), "LogoPanel");
    auto* logo = new QHBoxLayout(LogoPanel);
    logo->setContentsMargins(32, 8, 40, 8);
    LogoLabel = named(new QLabel(LogoPanel), "LogoLabel");
    LogoLabel->setWordWrap(true);
    LogoLabel->setTextFormat(Qt::RichText);
    // The link's target is only a marker that is not read; a click opens the data folder.
    connect(LogoLabel, &QLabel::linkActivated, this, [] { BasicsWinUnit::openFolderInExplorer(dataFolder()); });
    logo->addWidget(LogoLabel);
    LogoPanel->hide();
    layout->addWidget(LogoPanel);

    MarginsPanel = named(new QWidget(this), "MarginsPanel");
    auto* margins = new QHBoxLayout(MarginsPanel);
    margins->setContentsMargins(32, 8, 40, 8);
    // Named, as the translator finds a caption only by its control's name.
    margins->addWidget(named(new QLabel(QString::fromUtf8("Seitenränder in mm"), MarginsPanel), "MarginsLabel"));
    MarginLeftEd = named(new QLineEdit(MarginsPanel), "MarginLeftEd");
    MarginRightEd = named(new QLineEdit(MarginsPanel), "MarginRightEd");
    MarginTopEd = named(new QLineEdit(MarginsPanel), "MarginTopEd");
    MarginBottomEd = named(new QLineEdit(MarginsPanel), "MarginBottomEd");
    const struct
    {
        const char* caption;
        const char* name;
        QLineEdit* edit;
    } marginEdits[] = {{"Links", "MarginLeftLabel", MarginLeftEd},
                       {"Rechts", "MarginRightLabel", MarginRightEd},
                       {"Oben", "MarginTopLabel", MarginTopEd},
                       {"Unten", "MarginBottomLabel", MarginBottomEd}};
    // Pairs each margin field with its caption and gives the caption a name of its own for the
    // translator.
    for (const auto& [caption, name, edit] : marginEdits) {
        margins->addSpacing(16);
        margins->addWidget(named(new QLabel(QString::fromUtf8(caption), MarginsPanel), name));
        edit->setMaximumWidth(48);
        margins->addWidget(edit);
        margins->addWidget(new QLabel(QStringLiteral("mm"), MarginsPanel));
        // The field is copied into the lambda because the table is gone once the constructor ends.
        // textChanged also fires for setText, so loaded values are checked like typed ones.
        connect(edit, &QLineEdit::textChanged, this, [this, e = edit] { MarginEdChange(e); });
    }
    margins->addStretch();
    MarginsPanel->hide();
    layout->addWidget(MarginsPanel);

    SynEdit1 = named(new TSourceEdit(this), "SynEdit1");
    SynEdit1->hide();
    // The editor takes all the height that is left over in HTML mode; while it is hidden, the
    // stretch below holds the panels at the top.
    layout->addWidget(SynEdit1, 1);
    layout->addStretch(0);

    connect(NewBtn, &QPushButton::clicked, this, [this] { NewBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
    connect(PlaceholdersBtn, &QPushButton::clicked, this, [this] { PlaceholdersBtnClick(); });
    connect(ViewMarginsBtn, &QPushButton::clicked, this, [this] { ViewMarginsBtnClick(); });
    connect(LogoBtn, &QPushButton::clicked, this, [this] { LogoBtnClick(); });
    // clicked, unlike toggled, is not emitted by setChecked. loadTemplate can therefore set the
    // radio buttons without starting these handlers, and has to switch the mode itself.
    connect(WordFileRadio, &QRadioButton::clicked, this, [this] { WordFileRadioClick(); });
    connect(HtmlRadio, &QRadioButton::clicked, this, [this] { HtmlRadioClick(); });
    connect(SelectWordFileBtn, &QPushButton::clicked, this, [this] { SelectWordFileBtnClick(); });
    connect(ShowFolderBtn, &QPushButton::clicked, this, [this] { ShowFolderBtnClick(); });
    connect(MoveFileBtn, &QPushButton::clicked, this, [this] { MoveFileBtnClick(); });
    connect(SaveDefaultFileAsBtn, &QPushButton::clicked, this, [this] { SaveDefaultFileAsBtnClick(); });
    // Comes after all controls have been created and named, since captions are looked up by name.
    PrintFrameSupport::registerFrame(this);
    LngUnit::setCaption(LngEnv(), PlaceholdersBtn, QStringLiteral("Placeholders"), langEnglish);
    SystemLabel->clear();
}

THtmlEditorFrame::~THtmlEditorFrame()
{
    PrintFrameSupport::unregisterFrame(this);
}

TWindowFrame* THtmlEditorFrame::showEditor(TContentForm* contentForm, int64_t templateId, TPrintOrder* order,
                                           const QString& titleSuffix)
{
    // Gives nullptr without a form or an order, as nothing could be loaded then. On success the
    // returned window hosts the frame.
    if (!contentForm || !order)
        return nullptr;
    auto* frame = new THtmlEditorFrame(contentForm);
    // Has to precede loadTemplate, which returns at once while the frame has no order.
    frame->setOrder(order);
    TWindowFrame* window = frame->showInWindowFrame(contentForm, 2, false);
    if (!window) {
        // Without a window nothing will show the frame, so it is removed here instead of lingering
        // as a child of the form.
        delete frame;
        return nullptr;
    }
    // The guarded pointer becomes null when the frame is destroyed, so a callback that the window
    // runs later does nothing instead of reaching a dead frame.
    window->onCloseQuery = [frame = QPointer<THtmlEditorFrame>(frame)](TWindowFrame*, int result, bool& mayClose) {
        if (frame)
            frame->closeQuery(result, mayClose);
    };
    window->onClose = [frame = QPointer<THtmlEditorFrame>(frame)](TWindowFrame* sender) {
        if (frame)
            frame->onClose(sender);
    };
    window->show();
    contentForm->pushFrame(window);
    QString title = LngUnit::translateGerman("Druckvorlage");
    if (!titleSuffix.isEmpty())
        title += QStringLiteral(": ") + titleSuffix;
    window->setTitle(title, langFinal);
    if (window->fullscreenButton())
        window->fullscreenButton()->show();
    // Loaded last because switching the mode needs the host window: it resizes and centres it, and
    // does nothing without one.
    frame->loadTemplate(templateId);
    return window;
}

// Gives the program's own HTML for the order's kind and transfer mode, or an empty string without
// an order. It stands in wherever the HTML would otherwise be empty.
QString THtmlEditorFrame::builtinHtml() const
{
    QString text;
    if (m_order)
        OutputQuittungUnit::loadTemplateText(text, m_order->dsKind, m_order->transferMode);
    return text;
}

void THtmlEditorFrame::loadTemplate(int64_t templateId)
{
    if (!m_order)
        return;
    TTemplateDsRec rec;
    rec.id = templateId;
    rec.dsKind = m_order->dsKind;
    rec.transType = m_order->transferMode;
    // Id 0 means a new template: nothing is read from the store, and the record starts with only
    // the kind and mode of the order.
    if (templateId != 0)
        PrintTemplatesUnit::loadTemplateRec(rec);
    if (rec.name.isEmpty())
        rec.name = german("Eigene Vorlage");
    NameEd->setText(rec.name);
    // For a new template, finds out what would be printed without one. If that is a Word file, it
    // is offered as the starting point and Word mode is chosen.
    if (templateId == 0) {
        TTemplateSolutionRec solution;
        solution.ds = rec;
        PrintTemplatesUnit::prepareSolution(solution);
        // The window takes no input while Word is looked for. The result tells whether it was
        // disabled here, so a window that was already disabled stays so.
        const bool disabled = setHostWindowEnabled(false);
        OutputQuittungUnit::resolveTemplate(solution, PrintSelectLogic::wordAvailable(), true, true, true);
        if (disabled)
            setHostWindowEnabled(true);
        if (rec.wordFileName.isEmpty() && solution.useWord) {
            rec.wordFileName = PgmSetUnit::dataPathToPlaceholder(solution.wordFile);
            rec.useWordText = QStringLiteral("1");
        }
    }
    showFileState(rec.wordFileName);
    // The file state above is taken from the stored name, before a mere notice may take its place
    // in the field.
    FilenameEd->setText(rec.wordFileName.isEmpty() ? LngUnit::lngTextById(NoWordFileText) : rec.wordFileName);
    MarginLeftEd->setText(rec.margins.left);
    MarginRightEd->setText(rec.margins.right);
    MarginTopEd->setText(rec.margins.top);
    MarginBottomEd->setText(rec.margins.bottom);
    if (rec.html.isEmpty())
        rec.html = builtinHtml();
    if (!rec.html.isEmpty())
        SynEdit1->setPlainText(rec.html);
    // Read after the editor was filled, as filling it raises the stamp; taken earlier, an
    // untouched template would carry a different stamp from the one readForm reads.
    rec.changeStamp = SynEdit1->changeStamp();
    m_loaded = rec;
    // Any text in useWordText means Word mode, an empty one means HTML.
    if (!rec.useWordText.isEmpty()) {
        WordFileRadio->setChecked(true);
        showWordMode();
    } else {
        HtmlRadio->setChecked(true);
        showHtmlMode();
    }
}

void THtmlEditorFrame::readForm(TTemplateDsRec& rec) const
{
    // Starts from a blank record, so nothing of the caller's old values survives. Only the id
    // comes from m_loaded; it is 0 after NewBtnClick, which makes the next save a new template.
    rec = TTemplateDsRec();
    rec.id = m_loaded.id;
    rec.name = NameEd->text().trimmed();
    if (m_order) {
        rec.dsKind = m_order->dsKind;
        rec.transType = m_order->transferMode;
    }
    rec.useWordText = WordFileRadio->isChecked() ? QStringLiteral("1") : QString();
    // A notice in the field resolves to an empty path, so it is never stored as a file name. Real
    // paths go back to their placeholder form.
    const QString path = resolveTemplatePath(FilenameEd->text());
    rec.wordFileName = path.isEmpty() ? QString() : PgmSetUnit::dataPathToPlaceholder(path);
    // The order here is top, right, bottom, left. All four are plain integers, so a swap would not
    // be noticed by the compiler.
    PrintTemplatesUnit::setMargins(rec.margins, marginValue(MarginTopEd->text()), marginValue(MarginRightEd->text()),
                                   marginValue(MarginBottomEd->text()), marginValue(MarginLeftEd->text()));
    // Asks isHidden rather than isVisible, so the answer depends on the mode and not on whether
    // the window itself is on screen. In Word mode the record carries no HTML.
    rec.html = SynEdit1->isHidden() ? QString() : SynEdit1->toPlainText().trimmed();
    rec.changeStamp = SynEdit1->changeStamp();
}

bool THtmlEditorFrame::saveTemplate(TTemplateDsRec& rec)
{
    if (!m_order || rec.name.isEmpty())
        return false;
    // An unchanged template that already has an id counts as saved without being written. A record
    // with id 0 is written even if it equals what was loaded.
    if (rec.id != 0 && PrintTemplatesUnit::sameTemplate(rec, m_loaded))
        return true;
    if (!PrintTemplatesUnit::saveTemplateRec(rec))
        return false;
    // The order takes over the saved template, and m_loaded becomes the new baseline, so later
    // comparisons are made against what was just written.
    m_order->templateSolution.ds = rec;
    PrintTemplatesUnit::prepareSolution(m_order->templateSolution);
    m_loaded = rec;
    return true;
}

// Switches to the Word panel; does nothing when it is already shown or the frame has no window
// yet.
void THtmlEditorFrame::showWordMode()
{
    TWindowFrame* window = hostWindowFrame();
    if (!WordFilePanel->isHidden() || !window)
        return;
    // The cast gives the list one element type; with a TSourceEdit pointer first, the loop could
    // not deduce it.
    for (QWidget* w : {static_cast<QWidget*>(SynEdit1), MarginsPanel, LogoPanel, HtmlInfoPanel})
        w->hide();
    WordFilePanel->show();
    // Both panels have fixed heights, so the client area becomes 1000 by 160 + 164 = 324.
    window->setClientSize(DesignWidth, TemplatePanel->height() + WordFilePanel->height());
    window->centreInParent();
    showWordAvailability();
}

void THtmlEditorFrame::showHtmlMode()
{
    TWindowFrame* window = hostWindowFrame();
    if (!HtmlInfoPanel->isHidden() || !window)
        return;
    WordFilePanel->hide();
    QWidget* parent = window->parentWidget();
    // Leaves 40 pixels of the parent free and caps the width at 1200: a parent of 1000 by 700
    // gives 960 by 660. The fallback area gives 1200 by 760.
    const QRect area = parent ? clientRectOf(parent) : QRect(0, 0, 1240, 800);
    window->resize(std::min(1200, area.width() - 40), area.height() - 40);
    window->centreInParent();
    HtmlInfoLabel->setText(LngUnit::lngTextById(HtmlPanelText1) + QStringLiteral("\n") +
                           LngUnit::lngTextById(HtmlPanelText2) + QStringLiteral("\n") +
                           LngUnit::lngTextById(HtmlPanelText3));
    HtmlInfoPanel->show();
    SynEdit1->show();
}

void THtmlEditorFrame::showWordAvailability()
{
    // If it is not yet known whether Word can be used, the question is asked here with the window
    // disabled, so that no input arrives in the meantime.
    if (!PrintSelectLogic::wordAvailabilityKnown()) {
        const bool disabled = setHostWindowEnabled(false);
        PrintSelectLogic::wordAvailable();
        if (disabled)
            setHostWindowEnabled(true);
    }
    SystemLabel->setText(PrintSelectLogic::wordAvailable() ? QString() : LngUnit::lngTextById(WordUnavailableText));
}

void THtmlEditorFrame::showFileState(const QString& storedName)
{
    // Asks for Word only when the answer is already known, so showing the file state never starts
    // the search for it.
    const bool unavailable = PrintSelectLogic::wordAvailabilityKnown() && !PrintSelectLogic::wordAvailable();
    const TWordFileState state = wordFileState(storedName, unavailable);
    ShowFolderBtn->setEnabled(state.showFolder);
    MoveFileBtn->setEnabled(state.move);
    SaveDefaultFileAsBtn->setEnabled(state.saveDefault);
    FileLabel1->setText(state.label1 ? LngUnit::lngTextById(state.label1) : QString());
    FileLabel2->setText(state.label2 ? LngUnit::lngTextById(state.label2) : QString());
}

// Decides whether the window may close. OK is checked and saved later in onClose; closing with
// changes asks first; any other result, such as cancel, passes without a check and drops the
// changes.
void THtmlEditorFrame::closeQuery(int requestedResult, bool& mayClose)
{
    TTemplateDsRec rec;
    readForm(rec);
    bool confirmed = requestedResult == wrOk;
    bool saveNow = false;
    if (requestedResult == wrClose && !PrintTemplatesUnit::sameTemplate(rec, m_loaded)) {
        // Anything but a yes closes the window and gives up the changes.
        if (MsgDlgUnit::askYesNo(german("Änderungen speichern?")) != platform::drYes) {
            mayClose = true;
            return;
        }
        confirmed = true;
        saveNow = true;
    }
    if (!confirmed) {
        mayClose = true;
        return;
    }
    if (rec.name.isEmpty()) {
        MsgDlgUnit::showError(LngUnit::lngTextById(NameMissingText));
        NameEd->setFocus();
        mayClose = false;
        return;
    }
    // The HTML checks apply to HTML mode only; a template in Word mode passes with its name alone.
    if (rec.useWordText.isEmpty()) {
        // Empty source is replaced by the built-in text, and the window stays open so that the
        // user sees it before it is saved.
        if (rec.html.isEmpty()) {
            SynEdit1->setPlainText(builtinHtml());
            mayClose = false;
            return;
        }
        if (!isValidHtmlTemplate(rec.html, true)) {
            mayClose = false;
            return;
        }
    }
    mayClose = true;
    // The user closed the window without OK, so onClose would not save; it is done here. The
    // result becomes wrOk only if the save succeeded, so whoever opened the editor can tell.
    if (saveNow && saveTemplate(rec) && hostWindowFrame())
        hostWindowFrame()->setModalResult(wrOk);
}

void THtmlEditorFrame::onClose(TWindowFrame* window)
{
    // Reads the form afresh, as the record checked by closeQuery was local to it. Other results
    // leave the store untouched.
    if (window && window->modalResult() == wrOk) {
        TTemplateDsRec rec;
        readForm(rec);
        saveTemplate(rec);
    }
}

void THtmlEditorFrame::NewBtnClick()
{
    // Only the id and the name are reset. File, margins and source stay as a starting point, and
    // the id of 0 makes the next save add a template instead of changing the loaded one.
    m_loaded.id = 0;
    NameEd->clear();
    NameEd->setFocus();
}

void THtmlEditorFrame::DeleteBtnClick()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (db && m_loaded.id != 0) {
        // Names the template as it was loaded, since that is the record to be removed, whatever
        // has been typed into NameEd meanwhile.
        const QString question =
            german("Druckvorlage \"%1\" wirklich löschen?").replace(QStringLiteral("%1"), m_loaded.name);
        if (MsgDlgUnit::askYesNo(question) != platform::drYes)
            return;
        db->deactivateRecordLocked(m_loaded.id, UserCanTextSettings);
    }
    // Also reached for a template that was never stored, which is simply dropped. With wrCancel,
    // closeQuery asks nothing and onClose does not write the record back.
    if (TWindowFrame* window = hostWindowFrame())
        window->closeWithResult(wrCancel);
}

void THtmlEditorFrame::PreviewBtnClick()
{
    // Prints a sample from the current form without saving it. The order is changed for the length
    // of the call and then put back, so every early return stands above the first change.
    if (!m_order || !m_order->printRoutine)
        return;
    TTemplateDsRec rec;
    readForm(rec);
    if (rec.useWordText.isEmpty()) {
        if (rec.html.isEmpty()) {
            SynEdit1->setPlainText(builtinHtml());
            return;
        }
        if (!isValidHtmlTemplate(rec.html, true))
            return;
    }
    // Messages are processed below, so a second click could otherwise start another preview inside
    // this one.
    PreviewBtn->setEnabled(false);
    const bool disabled = setHostWindowEnabled(false);
    platform::processMessagesGuarded();
    const TTemplateSolutionRec kept = m_order->templateSolution;
    // Starts from an empty solution, so nothing of the order's real template mixes with the one on
    // the form.
    m_order->templateSolution = TTemplateSolutionRec();
    m_order->templateSolution.ds = rec;
    PrintTemplatesUnit::prepareSolution(m_order->templateSolution);
    OutputQuittungUnit::resolveTemplate(m_order->templateSolution, PrintSelectLogic::wordAvailable(), true, true, true);
    m_order->marginsSet = true;
    const int32_t purpose = m_order->purpose;
    // The sample's traces would otherwise follow the real print of this order: sample values with "0000" for
    // its number and no number drawn, the sample's time and what became of the sample's file.
    const bool sampleMode = m_order->sampler() && m_order->sampler()->sampleMode;
    const QDateTime outputTime = m_order->outputTime;
    const bool hasImages = m_order->hasImages;
    const int32_t afterOutput = m_order->afterOutput;
    m_order->purpose = PrintOrderUnit::SamplePurpose;
    // Cleared so that the check after printing sees the outcome of this sample and not that of an
    // earlier output.
    m_order->afterOutput = 0;
    m_order->printRoutine(*m_order);
    // A sample has no after-output window to say that nothing showed it.
    if (m_order->afterOutput == OutputQuittungUnit::NotOpened)
        OpenDocumentUnit::tellNothingOpens(m_order->pdfFileName);
    platform::processMessagesGuarded();
    QThread::msleep(200);
    m_order->purpose = purpose;
    m_order->templateSolution = kept;
    m_order->marginsSet = false;
    if (m_order->sampler())
        m_order->sampler()->sampleMode = sampleMode;
    m_order->outputTime = outputTime;
    m_order->hasImages = hasImages;
    m_order->afterOutput = afterOutput;
    if (disabled)
        setHostWindowEnabled(true);
    PreviewBtn->setEnabled(true);
}

void THtmlEditorFrame::PlaceholdersBtnClick()
{
    BasicsWinUnit::openUrlFromControl(PlaceholdersBtn, LngUnit::lngTextById(PlaceholderHelpText));
}

void THtmlEditorFrame::ViewMarginsBtnClick()
{
    // A toggle: the panel becomes visible exactly when it is hidden now.
    MarginsPanel->setVisible(MarginsPanel->isHidden());
}

void THtmlEditorFrame::LogoBtnClick()
{
    if (!LogoPanel->isHidden()) {
        LogoPanel->hide();
        return;
    }
    // The translation made the label plain text; the link needs it rich.
    LogoLabel->setTextFormat(Qt::RichText);
    // The texts are escaped because they go into rich text; only the link and the line break are
    // meant as markup.
    LogoLabel->setText(LngUnit::lngTextById(LogoText1).toHtmlEscaped() +
                       QStringLiteral("&nbsp;&nbsp;<a href=\"data\">") + german("Ordner öffnen").toHtmlEscaped() +
                       QStringLiteral("</a><br>") + LngUnit::lngTextById(LogoText2).toHtmlEscaped());
    LogoPanel->show();
}

void THtmlEditorFrame::MarginEdChange(QLineEdit* edit)
{
    // A valid value gets the application's palette back, which removes the red of an earlier
    // invalid one. The field is only marked here; nothing is changed in its text.
    QPalette palette = edit->palette();
    if (isValidMargin(edit->text()))
        palette = QApplication::palette(edit);
    else
        palette.setColor(QPalette::Text, InvalidColor);
    edit->setPalette(palette);
    edit->setProperty("invalid", !isValidMargin(edit->text()));
}

void THtmlEditorFrame::WordFileRadioClick()
{
    showWordMode();
    // With no file chosen yet, one is proposed: the file given by getFormTemplateFile first, the
    // built-in one otherwise. It is taken only if it exists, and a file already chosen is left
    // alone.
    if (resolveTemplatePath(FilenameEd->text()).isEmpty() && m_order) {
        const QString form = UnitMorvek100::getFormTemplateFile(m_order->dsKind, m_order->transferMode);
        QString builtin;
        OutputQuittungUnit::getTemplateFileName(builtin, m_order->dsKind, m_order->transferMode, true, true);
        const QString file = !form.isEmpty() ? form : builtin;
        if (!file.isEmpty() && QFileInfo(file).isFile()) {
            FilenameEd->setText(PgmSetUnit::dataPathToPlaceholder(file));
            FileLabel1->clear();
            FileLabel2->clear();
            showFileState(FilenameEd->text());
        }
    }
}

void THtmlEditorFrame::HtmlRadioClick()
{
    showHtmlMode();
}

void THtmlEditorFrame::SelectWordFileBtnClick()
{
    SelectWordFileBtn->setEnabled(false);
    // Static, so the folder last picked is shared by all editors until the program ends. Before
    // the first pick the dialog starts beside the current file, or in the data folder if there is
    // none.
    static QString lastFolder;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.filter = QStringLiteral("Word|*.doc;*.docx;*.rtf");
    const QString current = resolveTemplatePath(FilenameEd->text());
    request.initialDir =
        !lastFolder.isEmpty() ? lastFolder : (current.isEmpty() ? dataFolder() : QFileInfo(current).absolutePath());
    if (platform::dialogs().runFileDialog(request) && QFileInfo(request.fileName).isFile()) {
        lastFolder = QFileInfo(request.fileName).absolutePath();
        FilenameEd->setText(PgmSetUnit::dataPathToPlaceholder(request.fileName));
        FileLabel1->clear();
        FileLabel2->clear();
        // Comes before showFileState, which mentions a missing Word only once its availability is
        // known.
        showWordAvailability();
        showFileState(FilenameEd->text());
    }
    SelectWordFileBtn->setEnabled(true);
}

void THtmlEditorFrame::ShowFolderBtnClick()
{
    const QString path = resolveTemplatePath(FilenameEd->text());
    if (path.isEmpty())
        return;
    // Shows the file if it is there. If only its folder is left, the user is told and the folder
    // is opened; without a folder there is just the message.
    if (QFileInfo(path).isFile()) {
        BasicsWinUnit::showFileInExplorer(path);
    } else if (QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        MsgDlgUnit::showError(german("Datei nicht gefunden"));
        BasicsWinUnit::openFolderInExplorer(QFileInfo(path).absolutePath());
    } else {
        MsgDlgUnit::showError(german("Ordner nicht gefunden"));
    }
}

void THtmlEditorFrame::MoveFileBtnClick()
{
    const QString path = resolveTemplatePath(FilenameEd->text());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        MsgDlgUnit::showError(german("Datei nicht gefunden"));
        return;
    }
    // A built-in template must stay in its place, so the request is dropped even if the button
    // should be enabled.
    if (OutputQuittungUnit::isBuiltinTemplateFile(path))
        return;
    QString folder;
    // The client's folder is preferred; if none comes back, the data folder's own "PrintTemplates"
    // is used.
    const auto& client = MandantUnit::currentClient();
    MandantUnit::clientFolder(folder, client ? &*client : nullptr, QStringLiteral("PrintTemplates"));
    if (folder.isEmpty())
        folder = dataFolder() + QStringLiteral("PrintTemplates/");
    const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
    // exists() follows links and reports false for a link whose target is gone, so such a link is
    // looked for separately. Either way the name is taken.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        MsgDlgUnit::showError(LngUnit::lngTextById(FileExistsText) + QLatin1Char('\r') + target);
        return;
    }
    // Created only after the name has proved free, so a refused move leaves no new folder behind.
    if (!platform::makeFolders(folder)) {
        MsgDlgUnit::showError(LngUnit::lngTextById(FolderNotCreatedText));
        return;
    }
    MoveFileBtn->setEnabled(false);
    // Into the data folder beneath the kept folder, never over a file standing there.
    bool ok = FileCtrl2::moveFileRetry(path, target);
    // If moving fails, the file is copied instead; the original then stays where it was, and the
    // template uses the copy.
    if (!ok)
        ok = FileCtrl2::copyFileChecked(path, target, false, false, true);
    if (!ok) {
        MsgDlgUnit::showError(LngUnit::lngTextById(MoveFailedText));
        MoveFileBtn->setEnabled(true);
        return;
    }
    FilenameEd->setText(PgmSetUnit::dataPathToPlaceholder(target));
    // After a success this sets the move button by the new location; only the failure branch has
    // to enable it again by hand.
    showFileState(FilenameEd->text());
    FileCtrl2::clearReadOnly(target);
    // Saved at once, not when the window closes: the file has already moved, and after a cancel
    // the stored template would still name its old place.
    TTemplateDsRec rec;
    readForm(rec);
    saveTemplate(rec);
}

void THtmlEditorFrame::SaveDefaultFileAsBtnClick()
{
    if (!m_order)
        return;
    QString source;
    // Fetches the program's own template for this order; the user gets a copy of it to change.
    OutputQuittungUnit::getTemplateFileName(source, m_order->dsKind, m_order->transferMode, true, true);
    if (source.isEmpty()) {
        MsgDlgUnit::showError(OutputQuittungUnit::templateNotFoundText());
        return;
    }
    SaveDefaultFileAsBtn->setEnabled(false);
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.filter = QStringLiteral("Word|*.docx");
    request.defaultExt = QStringLiteral("docx");
    request.initialDir = dataFolder();
    request.fileName = QFileInfo(source).fileName();
    request.overwritePrompt = true;
    if (platform::dialogs().runFileDialog(request) && !request.fileName.isEmpty()) {
        if (FileCtrl2::copyFileChecked(source, request.fileName, false, true, false)) {
            // The copy becomes the template's file only if none was chosen; an existing choice is
            // kept.
            if (resolveTemplatePath(FilenameEd->text()).isEmpty()) {
                FilenameEd->setText(PgmSetUnit::dataPathToPlaceholder(request.fileName));
                showFileState(FilenameEd->text());
            }
        } else {
            MsgDlgUnit::showError(LngUnit::lngTextById(CopyFailedText));
        }
    }
    SaveDefaultFileAsBtn->setEnabled(true);
}
