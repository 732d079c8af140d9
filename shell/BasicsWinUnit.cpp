/*
 * Shared helpers for the program's windows: file dialogs, opening files and addresses, field
 * states, lists with record ids, and the placing of windows. Most are free functions that work on
 * the widget passed in. What outlives a call is kept in a few places: the running file dialog, one
 * save dialog per kind, the list metrics, the register of kept windows and the event filters. The
 * single AWinObj handles clicks on labels marked by a property, while the window watchers live as
 * children of the window they watch.
 */
#include "shell/BasicsWinUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/MessagePump.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <algorithm>
#include <utility>
#include <vector>

namespace BasicsWinUnit {

// Starting values until setTextMetrics measures a real font; the row is the text height plus 3,
// here 13 + 3 = 16.
int ListTextHeight = 13;
int ListRowHeight = 16;
int ListTextOffset = 1;

namespace {

// Set only while executeDialog is running a dialog, so closeOpenDialog can tell whether there is
// one to close. It does not own the request.
platform::FileDialogRequest* g_openDialog = nullptr;

QString fromEnglish(const QString& text)
{
    return LngEnv()->translateText(text, langEnglish).text;
}
QString fromGerman(const QString& text)
{
    return LngEnv()->translateText(text, langGerman).text;
}

// The shared save dialog of a kind: made on first use, its file name renewed on each later use with the
// given name (or its last one) when that ends in one of the kind's extensions.
platform::FileDialogRequest& sharedSaveDialog(platform::FileDialogRequest& dialog, bool& made, const QString& title,
                                              const QString& filter, const QString& ext, const QString& firstName,
                                              const QStringList& cutExtensions, const QString& name)
{
    // On first use the name is taken with its extension; the cutting below applies to later uses.
    if (!made) {
        made = true;
        dialog.kind = platform::FileDialogKind::Save;
        dialog.overwritePrompt = true;
        dialog.title = title;
        dialog.filter = filter;
        dialog.defaultExt = ext;
        dialog.fileName = name.isEmpty() ? firstName : QFileInfo(name).fileName();
        return dialog;
    }
    const QString text = QFileInfo(name.isEmpty() ? dialog.fileName : name).fileName();
    // The suffix is compared in lower case with its dot, and its length is then cut from the name:
    // "/tmp/List.XLSX" gives "List.XLSX", suffix ".xlsx", and so "List". A name without an
    // extension gives just ".", which is in none of the lists, so the dialog keeps its last name.
    const QString suffix = QLatin1Char('.') + QFileInfo(text).suffix().toLower();
    if (cutExtensions.contains(suffix))
        dialog.fileName = text.left(text.size() - suffix.size());
    return dialog;
}

void setBase(QWidget* w, unsigned rgb)
{
    // The palette is copied and changed in one role, so the widget's other colours stay.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QColor::fromRgb(rgb));
    w->setPalette(p);
}

void setEditState(QWidget* edit, bool readOnly, unsigned rgb)
{
    // The three editor classes share no read-only setter, so each is tried in turn. A widget of
    // another class is left alone, colour included.
    if (auto* e = qobject_cast<QLineEdit*>(edit))
        e->setReadOnly(readOnly);
    else if (auto* t = qobject_cast<QPlainTextEdit*>(edit))
        t->setReadOnly(readOnly);
    else if (auto* t = qobject_cast<QTextEdit*>(edit))
        t->setReadOnly(readOnly);
    else
        return;
    setBase(edit, rgb);
}

void setComboState(QComboBox* combo, bool enabled, unsigned rgb)
{
    if (!combo)
        return;
    combo->setEnabled(enabled);
    setBase(combo, rgb);
}

bool isMemo(QWidget* w)
{
    return qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

// The item of a combo or list with that id; -1 when none.
int indexOfId(const QComboBox* combo, int64_t id)
{
    // An item without data counts as id 0, and the first of several items with the same id wins.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toLongLong() == id)
            return i;
    return -1;
}

QString captionOf(const QWidget* control)
{
    // The text as the user sees it, which fitFontSizeToWidth measures. A control of another kind
    // falls back to its window title.
    if (auto* c = qobject_cast<const QComboBox*>(control))
        return c->currentText();
    if (auto* l = qobject_cast<const QLabel*>(control))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(control))
        return b->text();
    return control->windowTitle();
}

void addToBitmap(QImage* bitmap, const QImage& picture, const QPoint& at)
{
    QPainter painter(bitmap);
    painter.drawImage(at, picture);
}

} // namespace

// ---------------------------------------------------------------- file dialogs

platform::FileDialogRequest* openFileDialog()
{
    return g_openDialog;
}

bool executeDialog(platform::FileDialogRequest* dialog)
{
    if (!dialog)
        return false;
    // Noted before the call because runFileDialog returns only when the dialog has ended;
    // meanwhile closeOpenDialog can be reached from events. Cleared again whatever the outcome.
    g_openDialog = dialog;
    const bool ok = platform::dialogs().runFileDialog(*dialog);
    g_openDialog = nullptr;
    return ok;
}

void closeOpenDialog()
{
    if (!g_openDialog)
        return;
    // Cleared before closing, so a second call that arrives while the dialog goes down finds
    // nothing to do.
    g_openDialog = nullptr;
    platform::dialogs().closeRunningDialog();
}

void presetOpenDialog(platform::FileDialogRequest* dialog, const QString& path)
{
    // An empty path keeps the folder and name from the last use.
    if (!dialog || path.isEmpty())
        return;
    const QFileInfo info(path);
    dialog->initialDir = info.path();
    dialog->fileName = info.fileName();
}

void presetSaveDialog(platform::FileDialogRequest* dialog, const QString& path)
{
    presetOpenDialog(dialog, path);
}

// The request is static, so the reference stays valid for the whole run, and what a caller or the
// dialog changes in it is still there the next time.
platform::FileDialogRequest& getExportSaveDialog(const QString& name)
{
    static platform::FileDialogRequest dialog;
    static bool made = false;
    return sharedSaveDialog(dialog, made, fromEnglish(QStringLiteral("Export as Excel or CSV file")),
                            QStringLiteral("Excel (*.xlsx)|*.xlsx|Text/CSV (*.csv)|*.csv"), QStringLiteral("xlsx"),
                            QStringLiteral("Export"), {QStringLiteral(".xlsx"), QStringLiteral(".csv")}, name);
}

platform::FileDialogRequest& getPdfSaveDialog(const QString& name)
{
    static platform::FileDialogRequest dialog;
    static bool made = false;
    return sharedSaveDialog(dialog, made, fromGerman(QStringLiteral("PDF speichern")),
                            QStringLiteral("PDF (*.pdf)|*.pdf"), QStringLiteral("pdf"),
                            fromGerman(QStringLiteral("Dokument")), {QStringLiteral(".pdf")}, name);
}

platform::FileDialogRequest& getWordSaveDialog(const QString& name)
{
    static platform::FileDialogRequest dialog;
    static bool made = false;
    return sharedSaveDialog(dialog, made, fromGerman(QStringLiteral("Word-Dokument speichern")),
                            QStringLiteral("Word (*.docx)|*.docx"), QStringLiteral("docx"),
                            fromGerman(QStringLiteral("Dokument")), {QStringLiteral(".docx")}, name);
}

// ---------------------------------------------------------------- desktop

void openFolderInExplorer(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        MsgDlgUnit::showError(LngUnit::translateGerman("Ordner nicht gefunden") + QLatin1Char('\n') +
                              QDir::toNativeSeparators(folder));
    else if (!platform::desktopServices().openFolder(folder))
        OpenDocumentUnit::tellNothingOpens(folder);
}

void showFileInExplorer(const QString& file)
{
    // A missing file is reported as such. When the file exists but cannot be shown, the message
    // names its folder.
    if (!QFileInfo::exists(file))
        MsgDlgUnit::showFileNotFound(QDir::toNativeSeparators(file));
    else if (!platform::desktopServices().showFile(file))
        OpenDocumentUnit::tellNothingOpens(QFileInfo(file).absolutePath());
}

bool openAddress(const QString& url)
{
    if (platform::desktopServices().openUrl(url))
        return true;
    MsgDlgUnit::showInfo(LngUnit::translateGerman("Auf diesem Rechner öffnet kein Programm diese Adresse.") +
                         QLatin1Char('\n') + url);
    return false;
}

void openUrlFromControl(QWidget* control, const QString& url)
{
    if (url.isEmpty())
        return;
    // A text that names an existing file or folder is opened as a document; anything else is
    // treated as an address.
    const auto open = [&url] {
        if (QFileInfo::exists(url))
            OpenDocumentUnit::openDocument(url, platform::TDocumentOrigin::Linked);
        else
            openAddress(url);
    };
    if (!control) {
        open();
        return;
    }
    // The control stays disabled during the opening and for two waits of 200 ms after it, about
    // 400 ms. Events are processed before the opening so that the disabled look can be painted,
    // and between the waits so that the window keeps responding.
    control->setEnabled(false);
    platform::processMessagesGuarded();
    open();
    for (int i = 0; i < 2; ++i) {
        platform::processMessagesGuarded();
        platform::sleepMs(200);
    }
    platform::processMessagesGuarded();
    control->setEnabled(true);
}

// ---------------------------------------------------------------- field states

void unlockEdit(QWidget* edit)
{
    setEditState(edit, false, EditableColor);
}
void lockEditWhite(QWidget* edit)
{
    setEditState(edit, true, LockedWhiteColor);
}
void lockEditGrey(QWidget* edit)
{
    setEditState(edit, true, LockedGreyColor);
}
void unlockCombo(QComboBox* combo)
{
    setComboState(combo, true, EditableColor);
}
void lockComboWhite(QComboBox* combo)
{
    setComboState(combo, false, LockedWhiteColor);
}
void lockComboGrey(QComboBox* combo)
{
    setComboState(combo, false, LockedGreyColor);
}
void unlockMemo(QWidget* memo)
{
    unlockEdit(memo);
}
void lockMemoWhite(QWidget* memo)
{
    lockEditWhite(memo);
}

void setEditable(QWidget* control, bool editable)
{
    // A combo is locked by disabling it, an editor by making it read-only, so its text can still
    // be selected and scrolled.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        editable ? unlockCombo(combo) : lockComboWhite(combo);
    else
        editable ? unlockEdit(control) : lockEditWhite(control);
}

void setEditableGreyed(QWidget* control, bool editable)
{
    // Memos stay white even when locked; setLocked makes the same exception, so both ways of
    // locking agree.
    if (editable || isMemo(control))
        setEditable(control, editable);
    else
        setLocked(control, false);
}

void setLocked(QWidget* control, bool white)
{
    // The white flag decides for combos and single-line fields; a memo is locked white whatever it
    // says.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        white ? lockComboWhite(combo) : lockComboGrey(combo);
    else if (white || isMemo(control))
        lockEditWhite(control);
    else
        lockEditGrey(control);
}

// ---------------------------------------------------------------- selection by record id

int64_t getComboSelectedId(const QComboBox* combo, int64_t defaultId)
{
    // The default stands for no selection at all. A selected item without data gives 0, not the
    // default.
    if (!combo || combo->currentIndex() < 0)
        return defaultId;
    return combo->itemData(combo->currentIndex()).toLongLong();
}

void selectComboById(QComboBox* combo, int64_t id, int defaultIndex)
{
    if (!combo)
        return;
    // An unknown id falls back to the default index: -1 clears the selection, while an index past
    // the last item leaves the current one.
    const int index = indexOfId(combo, id);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (defaultIndex < combo->count())
        combo->setCurrentIndex(defaultIndex);
}

bool selectComboByIdFitted(QComboBox* combo, int64_t id, bool fit)
{
    if (!combo)
        return false;
    const int index = indexOfId(combo, id);
    // Unlike selectComboById, an unknown id changes nothing and is reported to the caller.
    if (index < 0)
        return false;
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index);
    // Fitted after the selection, because the font is measured against the text now shown.
    if (fit)
        fitFontSizeToWidth(combo);
    return true;
}

bool selectListBoxById(QListWidget* list, int64_t id)
{
    if (!list)
        return false;
    // When the wanted item is already current and selected, the row is not set again. Both are
    // checked because an item can be current without being selected.
    if (QListWidgetItem* current = list->currentItem();
        current && current->isSelected() && current->data(Qt::UserRole).toLongLong() == id)
        return true;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toLongLong() == id) {
            list->setCurrentRow(i);
            return true;
        }
    // An unknown id clears both the selection and the current row. Id 0 without a matching item
    // leaves the list as it was.
    if (id != 0) {
        list->clearSelection();
        list->setCurrentRow(-1);
    }
    return false;
}

TIdItems comboItems(const QComboBox* combo)
{
    TIdItems items;
    for (int i = 0; i < combo->count(); ++i)
        items.append({combo->itemText(i), combo->itemData(i).toLongLong()});
    return items;
}

bool sameStrings(const TIdItems* a, const TIdItems* b)
{
    // Two null lists count as equal, a null and a real one do not. Real lists must agree in texts,
    // ids and order.
    if (a == b)
        return true;
    return a && b && *a == *b;
}

void setComboItems(QComboBox* combo, const TIdItems* list, int64_t id)
{
    if (!combo)
        return;
    // A null list means the items stay and just the selection changes; an unknown id then clears
    // it.
    if (!list) {
        selectComboById(combo, id, -1);
        return;
    }
    const TIdItems current = comboItems(combo);
    const bool same = sameStrings(list, &current);
    // The id of the current item is read before the refill, since clearing the combo loses it.
    // With equal items there is nothing to do at all.
    if (id == KeepSelectionId) {
        if (same)
            return;
        id = combo->currentIndex() < 0 ? -1 : combo->itemData(combo->currentIndex()).toLongLong();
    }
    if (!same) {
        // Signals are blocked for the refill alone, so listeners don't see the empty combo or the
        // passing selections. The block ends with these braces, and the final selection below is
        // signalled as usual.
        const QSignalBlocker block(combo);
        combo->clear();
        for (const auto& [text, itemId] : *list)
            combo->addItem(text, QVariant::fromValue<qlonglong>(itemId));
        // Adding to an empty combo selects its first item; this takes that back, so an id missing
        // from the new list leaves nothing selected instead of the wrong record.
        combo->setCurrentIndex(-1);
    }
    const int index = indexOfId(combo, id);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// ---------------------------------------------------------------- controls and windows

void centerControlOver(QWidget* control, QWidget* other)
{
    if (!control || !other)
        return;
    // The result is in the coordinates of the other control's parent, so both must share that
    // parent. Example: the other at x 100 and 200 wide, the control 50 wide, gives (200 - 50) / 2
    // + 100 = 175.
    control->move((other->width() - control->width()) / 2 + other->x(),
                  (other->height() - control->height()) / 2 + other->y());
}

void fitFontSizeToWidth(QWidget* control)
{
    if (!control)
        return;
    // A field the user types in keeps the type of the fields beside it: its text scrolls under the cursor, and the
    // entry stands whole in the list it drops down. Shrunk for a long entry, it stayed smaller than its neighbours.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable()) {
        combo->setFont(QFont());
        return;
    }
    QWidget* frame = findParentFrameOrForm(control->parentWidget(), true);
    if (!frame)
        return;
    QFont font = frame->font();
    const int n = font.pointSize();
    // Also ends here for a font set in pixels, whose point size is -1.
    if (n <= 8)
        return;
    // The smallest size allowed is about two thirds of the frame's, but not under 8: 9 to 11
    // points give 8, 12 gives 2 * 4 = 8, 16 gives 2 * 5 = 10.
    const int limit = n / 3 > 3 ? 2 * (n / 3) : 8;
    const QString caption = captionOf(control);
    // Starts from the frame's size, not from the control's own, so a font shrunk for an earlier
    // long text grows back for a short one. If no size fits, the loop ends at the limit and the
    // text stays cut off.
    int size = n;
    while (size > limit) {
        font.setPointSize(size);
        if (QFontMetrics(font).horizontalAdvance(caption) <= control->contentsRect().width())
            break;
        --size;
    }
    // Just the size is taken over; weight, slant and family of the control's font stay.
    QFont own = control->font();
    own.setPointSize(size);
    control->setFont(own);
}

bool trySetFocus(QWidget* control)
{
    if (!control)
        return false;
    // The control and its parents up to its own window must be enabled and visible. The walk stops
    // at that window, so the state of a window owning it does not matter.
    for (QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (!w->isEnabled() || !w->isVisible())
            return false;
    control->setFocus();
    return true;
}

bool hasFocusWithin(QWidget* control)
{
    QWidget* focus = QApplication::focusWidget();
    return control && focus && (focus == control || control->isAncestorOf(focus));
}

QWidget* findParentForm(QWidget* control)
{
    return control ? control->window() : nullptr;
}

QWidget* findParentFrame(QWidget* control, bool includeSelf)
{
    // Goes by the "frame" property and does not stop at a window: the search continues in the
    // window's parent. findParentFrameOrForm ends at the first window instead.
    for (QWidget* w = control && !includeSelf ? control->parentWidget() : control; w; w = w->parentWidget())
        if (w->property("frame").toBool())
            return w;
    return nullptr;
}

QWidget* findParentFrameOrForm(QWidget* control, bool includeSelf)
{
    for (QWidget* w = control && !includeSelf ? control->parentWidget() : control; w; w = w->parentWidget())
        if (w->property("frame").toBool() || w->isWindow())
            return w;
    return nullptr;
}

void disableMenuItems(QMenu* menu, QList<QAction*>& list)
{
    if (!menu)
        return;
    // Only actions that were enabled are noted, so restoreMenuItems does not switch on one that
    // was disabled before. The list is added to, so several menus can share it.
    for (QAction* action : menu->actions())
        if (action->isEnabled()) {
            list.append(action);
            action->setEnabled(false);
        }
}

void restoreMenuItems(QList<QAction*>& list)
{
    // Empties the list while restoring, so a second call does nothing. The actions must still
    // exist.
    while (!list.isEmpty())
        list.takeLast()->setEnabled(true);
}

bool paintFormToBitmap(QWidget* form, QImage* bitmap)
{
    if (!form || !bitmap)
        return false;
    *bitmap = form->grab().toImage();
    return true;
}

bool paintControlToBitmap(QWidget* form, QWidget* control, QImage* bitmap)
{
    // Draws onto a picture that already has a size, such as the one from paintFormToBitmap, and so
    // refuses an empty one. The control must lie inside the form, because its position is mapped
    // to it.
    if (!form || !control || !bitmap || bitmap->isNull())
        return false;
    addToBitmap(bitmap, control->grab().toImage(), control->mapTo(form, QPoint(0, 0)));
    return true;
}

void makeLinkLabel(QLabel* label, const QString& url)
{
    if (!label)
        return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0x0000FF));
    label->setPalette(p);
    label->setCursor(Qt::PointingHandCursor);
    // The tooltip is also where the address is stored: linkLabelClick reads it from there.
    // Changing the tooltip later changes what a click opens.
    label->setToolTip(url);
    label->setProperty("linkLabel", true);
    label->installEventFilter(&AWinObj());
}

QMenuBar* detachMainMenu(QMainWindow* form)
{
    if (!form)
        return nullptr;
    // The menu bar is hidden but stays the form's menu widget, which is what attachMainMenu checks
    // before showing it again.
    auto* menu = qobject_cast<QMenuBar*>(form->menuWidget());
    if (menu)
        menu->hide();
    return menu;
}

void attachMainMenu(QMainWindow* form, QMenuBar* menu)
{
    if (form && menu && form->menuWidget() == menu)
        menu->show();
}

QRect centeredBounds(const QRect& workArea, int width, int height, int freeWidth)
{
    const int w = workArea.width();
    const int h = workArea.height();
    width = std::min(width, w);
    height = std::min(height, h);
    // A window as high as the work area but narrower is made 20 lower. Example: 600 x 900 with 100
    // kept free, in a work area of 1000 x 800 at 0,0, becomes 600 x 780 with left (1000 - 600 -
    // 100) / 2 = 150 and top 10.
    if (width < w && height == h)
        height -= 20;
    const int half = (w - width - freeWidth) / 2;
    // A free width that does not fit beside the window makes the half negative; the window then
    // starts at the left edge.
    const int left = half < 0 ? workArea.left() : workArea.left() + half;
    const int top = workArea.top() + (h - height) / 2;
    return QRect(left, top, width, height);
}

void placeFormCentered(QWidget* form, int width, int height, int freeWidth)
{
    if (!form)
        return;
    // A maximised or minimised window is returned to normal first, so that the new bounds apply to
    // its normal state.
    if (form->isMaximized() || form->isMinimized())
        form->showNormal();
    QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    setFrameBounds(form, centeredBounds(screen->availableGeometry(), width, height, freeWidth));
}

QRect frameFitting(const QRect& frame, const QRect& workArea)
{
    // The size is cut to the work area before the position is clamped; otherwise the upper limit
    // could fall below the lower one, which std::clamp does not allow. Example: a work area from 0
    // to 1000 and a frame at 900, 300 wide, gives 700.
    QRect fit(frame.topLeft(), frame.size().boundedTo(workArea.size()));
    fit.moveLeft(std::clamp(fit.left(), workArea.left(), workArea.left() + workArea.width() - fit.width()));
    fit.moveTop(std::clamp(fit.top(), workArea.top(), workArea.top() + workArea.height() - fit.height()));
    return fit;
}

namespace {

struct TKeptWindowSlot
{
    // Functions instead of a window pointer, so the window is looked up at the time of use and may
    // be made after registering.
    QWidget* (*window)();
    void (*forget)();
};

std::vector<TKeptWindowSlot>& keptWindowSlots()
{
    static std::vector<TKeptWindowSlot> kept;
    return kept;
}

} // namespace

void registerKeptWindow(QWidget* (*window)(), void (*forget)())
{
    keptWindowSlots().push_back({window, forget});
}

void hideKeptWindows()
{
    for (const TKeptWindowSlot& slot : keptWindowSlots())
        if (QWidget* window = slot.window(); window && window->isVisible())
            window->hide();
}

void dropKeptWindows()
{
    for (const TKeptWindowSlot& slot : keptWindowSlots()) {
        // The pointer is fetched before forget, which is expected to drop the owner's own copy.
        // The window is hidden at once but deleted later, so events still being handled for it
        // don't meet a deleted object.
        QWidget* window = slot.window();
        slot.forget();
        if (window) {
            window->hide();
            window->deleteLater();
        }
    }
}

void fitFrameOnScreen(QWidget* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    // Maximised, minimised and full-screen windows get their place from the window system and are
    // left alone.
    if (!screen || (window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QRect frame = window->frameGeometry();
    const QRect fit = frameFitting(frame, screen->availableGeometry());
    if (fit == frame)
        return;
    window->move(fit.topLeft());
    // The window's size is that of its inside, so it shrinks by what the frame has to lose: a
    // frame 1020 wide on a screen of 1000 takes 20 from the inside.
    window->resize(window->size() - (frame.size() - fit.size()));
}

namespace {

// Watches one window's events, found again among its children by its name, so it is installed only once.
class WindowWatch : public QObject
{
public:
    // As a child of the window the watcher is deleted with it, so nobody else has to keep or free
    // it.
    WindowWatch(QWidget* window, const char* name) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(name));
        window->installEventFilter(this);
    }
    static bool watches(const QWidget* window, const char* name)
    {
        return window->findChild<QObject*>(QLatin1String(name), Qt::FindDirectChildrenOnly) != nullptr;
    }

protected:
    QWidget* m_window;
};

// Waits for the window manager to put its frame around the window, then keeps the frame on the screen once.
class FrameWatch : public WindowWatch
{
public:
    explicit FrameWatch(QWidget* window) : WindowWatch(window, Name) {}
    static constexpr char Name[] = "FrameWatch";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // While frame and inside have the same geometry, no frame has been put around the window
        // yet, and the watcher goes on waiting.
        if (watched == m_window && (type == QEvent::Move || type == QEvent::Resize) &&
            m_window->frameGeometry() != m_window->geometry()) {
            // Removed before the fitting, whose own move and resize would otherwise come back into
            // this filter. The object is still running here, hence deleteLater.
            m_window->removeEventFilter(this);
            deleteLater();
            fitFrameOnScreen(m_window);
        }
        return false;
    }
};

// Remembers where a window's frame was when the program hid it and puts it back there on the next
// show, moved onto the screen if the work area no longer holds it.
class PlaceKeeper : public WindowWatch
{
public:
    explicit PlaceKeeper(QWidget* window) : WindowWatch(window, Name) {}
    static constexpr char Name[] = "PlaceKeeper";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window system's own hiding and showing (minimising, a desktop switch) leaves the place to it.
        if (watched != m_window || event->spontaneous())
            return false;
        if (event->type() == QEvent::Hide) {
            m_place = m_window->frameGeometry().topLeft();
            m_kept = true;
        } else if (event->type() == QEvent::Show && m_kept) {
            // Moved before the window maps: a dialog then leaves it where it is.
            const QScreen* screen = m_window->screen();
            const QRect frame(m_place, m_window->frameGeometry().size());
            m_window->move(screen ? frameFitting(frame, screen->availableGeometry()).topLeft() : m_place);
        }
        return false;
    }

private:
    QPoint m_place;
    // False until the first hiding, so the first show keeps the place the window was given.
    bool m_kept = false;
};

} // namespace

void keepPlaceWhenShownAgain(QWidget* window)
{
    // One watcher per window; calling this again for the same window has no effect.
    if (window && !WindowWatch::watches(window, PlaceKeeper::Name))
        new PlaceKeeper(window);
}

void setFrameBounds(QWidget* window, const QRect& bounds)
{
    if (!window)
        return;
    // A window's position is its frame's; its size is that of its inside.
    window->move(bounds.topLeft());
    window->resize(bounds.size());
    // A frame that is already known is fitted at once. Otherwise one FrameWatch waits for it, and
    // further calls before then don't add a second.
    if (window->frameGeometry() != window->geometry())
        fitFrameOnScreen(window);
    else if (!WindowWatch::watches(window, FrameWatch::Name))
        new FrameWatch(window);
}

void getFreeAreasBesideForm(QWidget* form, QRect& leftArea, QRect& rightArea)
{
    QScreen* screen = form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    leftArea = work;
    rightArea = work;
    if (!form)
        return;
    const QRect frame = form->frameGeometry();
    // The frame's own columns belong to neither area. Example: a work area from 0 to 999 and a
    // frame at 200, 500 wide, leave 0 to 199 and 700 to 999. An area is empty when the form
    // reaches that edge, so callers should check the width.
    leftArea.setRight(frame.left() - 1);
    rightArea.setLeft(frame.right() + 1);
}

Qt::WindowFlags ownedWindowFlags()
{
    // A dialog kind that is not modal: a title bar with the window buttons of a main window.
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
           Qt::WindowCloseButtonHint;
}

// ---------------------------------------------------------------- record lists

void setTextMetrics(const QFont& font)
{
    // The capital and the comma together cover the height above the baseline and the part below
    // it.
    ListTextHeight = QFontMetrics(font).boundingRect(QStringLiteral("X,")).height();
    ListRowHeight = ListTextHeight + 3;
    ListTextOffset = 1;
}

void drawTabbedListItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                        bool keepBackground)
{
    const bool selected = option.state & QStyle::State_Selected;
    // Without keepBackground odd rows are tinted and even rows white; a selected row overrides
    // both, and the text colour with it.
    QColor background = keepBackground ? option.palette.color(QPalette::Base)
                                       : (index.row() % 2 ? QColor(0xE8FFF0) : QColor(Qt::white));
    QColor textColor = option.palette.color(QPalette::Text);
    if (selected) {
        background = QColor(0x000080);
        textColor = Qt::white;
    }
    QRect r = option.rect;
    painter->save();
    painter->fillRect(r, background);
    int textLeft = r.left() + 2;
    if (index.flags() & Qt::ItemIsUserCheckable) {
        QStyleOptionButton check;
        // The box is sized from the row height, 13 for a row of 16, but the text moves by a fixed
        // 20.
        const int side = r.height() - 3;
        check.rect = QRect(r.left() + 2, r.top() + 2, side, side);
        check.state = (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off) |
                      (option.state & QStyle::State_Enabled ? QStyle::State_Enabled : QStyle::State_None);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, option.widget);
        textLeft += 20;
    }
    painter->setPen(textColor);
    painter->setFont(option.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    // Splits at the first tab: the part before it is drawn on the left, the rest at the right
    // edge. A later tab stays in the second part.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const QString first = tab < 0 ? text : text.left(tab);
    const QRect textRect(textLeft, r.top() + ListTextOffset, r.right() - textLeft, r.height() - ListTextOffset);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, first);
    if (tab >= 0) {
        const QString second = text.mid(tab + 1);
        if (!second.isEmpty()) {
            // The second text gets the room from 8 pixels behind the first up to 2 before the
            // right edge. Being aligned right, it lines up across rows as a column.
            const int start = textLeft + option.fontMetrics.horizontalAdvance(first) + 8;
            const QRect rightRect(start, textRect.top(), r.right() - 2 - start, textRect.height());
            painter->drawText(rightRect, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, second);
        }
    }
    painter->restore();
}

} // namespace BasicsWinUnit

// ---------------------------------------------------------------- label clicks

void TAWinObj::linkLabelClick(QObject* sender)
{
    if (auto* label = qobject_cast<QLabel*>(sender))
        BasicsWinUnit::openUrlFromControl(label, label->toolTip());
}

void TAWinObj::folderLabelClick(QObject* sender)
{
    if (auto* label = qobject_cast<QLabel*>(sender))
        BasicsWinUnit::openFolderInExplorer(label->toolTip());
}

void TAWinObj::watchFolderLabel(QLabel* label)
{
    if (!label)
        return;
    // The folder comes from the tooltip, as folderLabelClick reads it, so the caller has to set
    // that as well.
    label->setProperty("folderLabel", true);
    label->installEventFilter(this);
}

bool TAWinObj::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts to the release of the left button, not the press. The event is passed on afterwards,
    // and a label with both marks is treated as a link.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched->property("linkLabel").toBool())
            linkLabelClick(watched);
        else if (watched->property("folderLabel").toBool())
            folderLabelClick(watched);
    }
    return QObject::eventFilter(watched, event);
}

TAWinObj& AWinObj()
{
    // One object filters the events of every marked label, so it is static and outlives the
    // windows the labels sit in.
    static TAWinObj obj;
    return obj;
}
