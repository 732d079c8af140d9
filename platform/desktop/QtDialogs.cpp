#include "platform/desktop/QtDialogs.h"

#include "platform/WaitPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace platform {

namespace {

// Texts arrive with carriage returns as line breaks.
QString plain(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// A label is as high as its lines, measured from the font's ascent, and what rises above it is cut: the dots and
// rings of capitals ("Ü", "Å") on its first line, so that "Übergabe" reads "Ubergabe". The label gets that room,
// its smoothed edge included. A label with links to reach lays its text out as a document clipped to the lines,
// room or not: a plain text has no links, and its label draws the text itself.
void keepAccentsOfCapitals(QLabel* label)
{
    if (!label)
        return;
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    const QFontMetrics metrics(label->font());
    const int rise = -metrics.tightBoundingRect(QString::fromUtf8("ÄÖÜÅÉÊ")).top() - metrics.ascent() + 1;
    QMargins margins = label->contentsMargins();
    if (rise > margins.top()) {
        margins.setTop(rise);
        label->setContentsMargins(margins);
    }
}

QMessageBox::StandardButton standardButton(int result)
{
    switch (result) {
    case drOk:
        return QMessageBox::Ok;
    case drCancel:
        return QMessageBox::Cancel;
    case drAbort:
        return QMessageBox::Abort;
    case drRetry:
        return QMessageBox::Retry;
    case drIgnore:
        return QMessageBox::Ignore;
    case drYes:
        return QMessageBox::Yes;
    case drNo:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

namespace {
// What a window manager's title bar takes besides the caption: icon and the three window buttons.
constexpr int TitleBarExtra = 160;
constexpr int FileDialogWidth = 960;
constexpr int FileDialogHeight = 600;
constexpr int FileDialogSidebar = 220;

// The folder the user last chose a file or folder in, for the dialogs whose caller names no folder of its own.
QString& lastChosenFolder()
{
    static QString folder;
    return folder;
}

// Where a file dialog opens: the caller's folder, else the folder of a full file name it presets, else the folder
// last chosen in this run, else the user's documents; never the program's working folder, which means nothing to
// the user.
QString startFolder(const FileDialogRequest& request)
{
    if (!request.initialDir.isEmpty())
        return request.initialDir;
    if (QFileInfo(request.fileName).isAbsolute())
        return QFileInfo(request.fileName).absolutePath();
    if (!lastChosenFolder().isEmpty() && QFileInfo(lastChosenFolder()).isDir())
        return lastChosenFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}
} // namespace

int titleBarWidth(const QString& caption)
{
    const QString shown = caption + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    return QFontMetrics(QApplication::font()).horizontalAdvance(shown) + TitleBarExtra;
}

namespace {

// The window the user last pressed a mouse button or a key in: the one whose command runs when a box comes. The
// active window is not always it: where a click does not activate (a session without a window manager), and
// after a window gave the keyboard back to the main window (the basket does), the box would stand over another.
class AskingWindow : public QObject
{
public:
    QPointer<QWidget> window;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && event->spontaneous() &&
            watched->isWidgetType()) {
            // A menu's command belongs to the window the menu was opened from, whose click came first.
            QWidget* w = static_cast<QWidget*>(watched)->window();
            if (w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
                window = w;
        }
        return false;
    }
};

AskingWindow* g_askingWindow = nullptr;

// The window is the modal one or one of its own.
bool belongsTo(const QWidget* window, const QWidget* modal)
{
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == modal)
            return true;
    return false;
}

// The click or key that answered a dialog was the user's last input; a next dialog of the same command belongs
// to the same window as this one.
class KeepAskingWindow
{
public:
    explicit KeepAskingWindow(QWidget* owner) : m_owner(owner) {}
    ~KeepAskingWindow()
    {
        if (g_askingWindow && m_owner)
            g_askingWindow->window = m_owner;
    }

private:
    QPointer<QWidget> m_owner;
};

// The wait panel of the action that asks steps aside while the dialog is open.
class PanelAside
{
public:
    PanelAside() { waitPanel().setAside(true); }
    ~PanelAside() { waitPanel().setAside(false); }
    PanelAside(const PanelAside&) = delete;
    PanelAside& operator=(const PanelAside&) = delete;
};

} // namespace

QtDialogs::QtDialogs()
{
    if (!qApp)
        return;
    auto* asking = new AskingWindow;
    m_askingWindow.reset(asking);
    qApp->installEventFilter(asking);
    g_askingWindow = asking;
}

QtDialogs::~QtDialogs()
{
    if (g_askingWindow == m_askingWindow.get())
        g_askingWindow = nullptr;
}

QWidget* dialogParent(QObject* requested)
{
    if (auto* w = qobject_cast<QWidget*>(requested))
        return w->window();
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* asking = g_askingWindow ? g_askingWindow->window.data() : nullptr;
    if (asking && asking->isVisible() && !asking->isMinimized() && (!modal || belongsTo(asking, modal)))
        return asking;
    return modal ? modal : QApplication::activeWindow();
}

void QtDialogs::setButtonCaption(QAbstractButton* button, const QString& caption)
{
    if (caption.isEmpty())
        return;
    const qsizetype bytes = caption.toUtf8().size();
    if (bytes > 8)
        button->setMinimumWidth(button->sizeHint().width() + int(bytes - 8) * 20);
    button->setText(caption);
}

QStringList QtDialogs::nameFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // The filtered patterns decide; a description's own bracket is replaced by them.
        const QString description = parts.at(i).section(QLatin1Char('('), 0, 0).trimmed();
        out << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

int QtDialogs::runMessage(const MessageRequest& request, bool* checked)
{
    if (terminating())
        return request.defaultResult;
    QWidget* owner = dialogParent(request.parent);
    QMessageBox box(owner);
    box.setProperty("dialogLayer", true);
    box.setObjectName(QStringLiteral("MessageDialog"));
    box.setWindowTitle(request.caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(plain(request.text));
    keepAccentsOfCapitals(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
    box.setIcon(request.taskDialog ? QMessageBox::NoIcon : iconOf(request.kind));
    const QList<int> results = request.buttons.isEmpty() ? QList<int>{drOk} : request.buttons;
    for (int result : results) {
        QAbstractButton* button = nullptr;
        if (request.taskDialog) {
            // Given order: one role keeps the buttons as added.
            button = box.addButton(request.buttonCaptions.value(result, QStringLiteral("OK")),
                                   result == drCancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        } else {
            button = box.addButton(standardButton(result));
            setButtonCaption(button, request.buttonCaptions.value(result));
        }
        button->setProperty("dialogResult", result);
        if (result == drCancel)
            box.setEscapeButton(button);
    }
    if (!request.checkBoxText.isEmpty()) {
        auto* check = new QCheckBox(request.checkBoxText);
        check->setObjectName(QStringLiteral("DontShowAgainCheck"));
        box.setCheckBox(check);
    }
    // A short message makes a narrow box, and the title bar then cuts the caption: the box is made wide enough.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(titleBarWidth(request.caption), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    m_running = &box;
    const KeepAskingWindow keep(owner);
    const PanelAside aside;
    box.exec();
    if (checked)
        *checked = box.checkBox() && box.checkBox()->isChecked();
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? clicked->property("dialogResult").toInt() : drNone;
}

int QtDialogs::showMessage(const MessageRequest& request)
{
    return runMessage(request, nullptr);
}

int QtDialogs::showMessageWithCheck(const MessageRequest& request, bool& checked)
{
    return runMessage(request, &checked);
}

bool QtDialogs::inputText(const InputRequest& request, QString& value)
{
    if (terminating())
        return false;
    QWidget* owner = dialogParent(nullptr);
    const KeepAskingWindow keep(owner);
    const PanelAside aside;
    QDialog dialog(owner);
    dialog.setProperty("dialogLayer", true);
    dialog.setObjectName(QStringLiteral("InputDialog"));
    dialog.setWindowTitle(request.caption);
    dialog.setMinimumWidth(500);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(plain(request.prompt).trimmed());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    keepAccentsOfCapitals(label);
    layout->addWidget(label);
    auto* edit = new QLineEdit(value);
    edit->setObjectName(QStringLiteral("InputEdit"));
    edit->setReadOnly(!request.editable);
    if (request.password)
        edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox;
    const QList<int> results = request.buttons.isEmpty()
                                   ? (request.editable ? QList<int>{drOk, drCancel} : QList<int>{drOk})
                                   : request.buttons;
    for (int result : results) {
        QPushButton* button = result == drCancel ? buttons->addButton(QDialogButtonBox::Cancel)
                                                 : buttons->addButton(QDialogButtonBox::Ok);
        button->setProperty("dialogResult", result);
        setButtonCaption(button, request.buttonCaptions.value(result));
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (request.editable)
        edit->setFocus();
    else
        edit->selectAll();
    m_running = &dialog;
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok && request.editable)
        value = edit->text();
    return ok;
}

bool QtDialogs::runFileDialog(FileDialogRequest& request)
{
    if (terminating())
        return false;
    QWidget* owner = dialogParent(nullptr);
    const KeepAskingWindow keep(owner);
    const PanelAside aside;
    QFileDialog dialog(owner, request.title, startFolder(request));
    dialog.setProperty("dialogLayer", true);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    switch (request.kind) {
    case FileDialogKind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogKind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        break;
    case FileDialogKind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.filter.isEmpty())
        dialog.setNameFilters(nameFilters(request.filter));
    dialog.setDefaultSuffix(request.defaultExt);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // Room for every column of the detail view: the name takes what the others leave.
    dialog.setViewMode(QFileDialog::Detail);
    if (const QScreen* screen = dialog.screen()) {
        const QRect area = screen->availableGeometry();
        dialog.resize(std::min(FileDialogWidth, area.width() * 9 / 10),
                      std::min(FileDialogHeight, area.height() * 8 / 10));
    }
    if (auto* split = dialog.findChild<QSplitter*>(QStringLiteral("splitter")); split && split->count() == 2)
        split->setSizes({FileDialogSidebar, dialog.width() - FileDialogSidebar});
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    m_running = &dialog;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    request.fileName = dialog.selectedFiles().constFirst();
    const QFileInfo chosen(request.fileName);
    lastChosenFolder() = request.kind == FileDialogKind::Folder ? chosen.absoluteFilePath() : chosen.absolutePath();
    return true;
}

void QtDialogs::closeRunningDialog()
{
    if (m_running)
        m_running->reject();
}

} // namespace platform
