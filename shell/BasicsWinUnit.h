#pragma once

#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>

class QAction;
class QComboBox;
class QFont;
class QImage;
class QLabel;
class QListWidget;
class QMainWindow;
class QMenu;
class QMenuBar;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QWidget;

// The small window-level services every window uses: the guarded message pump, file dialogs, the folder and
// file views of the desktop, the colours of locked and editable fields, selection by record id, focus and
// parent lookups, window pictures, link labels and placement on the screen.
namespace BasicsWinUnit {

// ---------------------------------------------------------------- file dialogs
// The dialog executeDialog runs at the moment; none otherwise.
platform::FileDialogRequest* openFileDialog();
// False for no dialog; otherwise runs it modally and answers whether a file was chosen.
bool executeDialog(platform::FileDialogRequest* dialog);
// Rejects the file dialog executeDialog runs, so a forced logout does not wait for the user.
void closeOpenDialog();
void presetOpenDialog(platform::FileDialogRequest* dialog, const QString& path);
void presetSaveDialog(platform::FileDialogRequest* dialog, const QString& path);
// The shared save dialogs for exports (xlsx, csv) and PDF files; name presets the file name.
platform::FileDialogRequest& getExportSaveDialog(const QString& name = QString());
platform::FileDialogRequest& getPdfSaveDialog(const QString& name = QString());
// The same for Word documents (docx).
platform::FileDialogRequest& getWordSaveDialog(const QString& name = QString());

// ---------------------------------------------------------------- desktop
void openFolderInExplorer(const QString& folder);
void showFileInExplorer(const QString& file);
// Hands a web or mail address to the desktop; where nothing takes it the user is told so once, naming it.
bool openAddress(const QString& url);
// Opens an address or document; with a control, the control is disabled meanwhile so a double click does not
// open it twice.
void openUrlFromControl(QWidget* control, const QString& url);

// ---------------------------------------------------------------- field states
// Base colours (RGB) of input fields.
inline constexpr unsigned EditableColor = 0xFFFFD0;
inline constexpr unsigned LockedWhiteColor = 0xFFFFFF;
inline constexpr unsigned LockedGreyColor = 0xD0D0D0;

void unlockEdit(QWidget* edit);
void lockEditWhite(QWidget* edit);
void lockEditGrey(QWidget* edit);
void unlockCombo(QComboBox* combo);
void lockComboWhite(QComboBox* combo);
void lockComboGrey(QComboBox* combo);
void unlockMemo(QWidget* memo);
void lockMemoWhite(QWidget* memo);
// By the control's kind: a line edit, combo box or text box becomes editable or locked; others are left alone.
void setEditable(QWidget* control, bool editable);
void setEditableGreyed(QWidget* control, bool editable);
void setLocked(QWidget* control, bool white);

// ---------------------------------------------------------------- selection by record id
// Items as texts with their record ids (the combo's and list's item data).
using TIdItems = QList<QPair<QString, int64_t>>;
// The id that asks setComboItems to keep the current selection.
inline constexpr int64_t KeepSelectionId = 0x7FFFFFFE;

int64_t getComboSelectedId(const QComboBox* combo, int64_t defaultId);
void selectComboById(QComboBox* combo, int64_t id, int defaultIndex);
bool selectComboByIdFitted(QComboBox* combo, int64_t id, bool fit);
bool selectListBoxById(QListWidget* list, int64_t id);
TIdItems comboItems(const QComboBox* combo);
bool sameStrings(const TIdItems* a, const TIdItems* b);
// Refills the combo only when the list differs, then selects id (KeepSelectionId: the selected item's id).
// Without a list only the selection changes.
void setComboItems(QComboBox* combo, const TIdItems* list, int64_t id);

// ---------------------------------------------------------------- controls and windows
// Moves control to the middle of other (same parent), keeping its size.
void centerControlOver(QWidget* control, QWidget* other);
// Lowers the control's font size until its text fits its width (not below a limit taken from its frame's font). A
// combo the user types in is left in the font of its parent.
void fitFontSizeToWidth(QWidget* control);
bool trySetFocus(QWidget* control);
bool hasFocusWithin(QWidget* control);
QWidget* findParentForm(QWidget* control);
// Frames are the widgets with the property "frame" set (the frame classes of the window framework).
QWidget* findParentFrame(QWidget* control, bool includeSelf);
QWidget* findParentFrameOrForm(QWidget* control, bool includeSelf);
void disableMenuItems(QMenu* menu, QList<QAction*>& list);
void restoreMenuItems(QList<QAction*>& list);
bool paintFormToBitmap(QWidget* form, QImage* bitmap);
bool paintControlToBitmap(QWidget* form, QWidget* control, QImage* bitmap);
void makeLinkLabel(QLabel* label, const QString& url);
// Hides the window's menu bar while a framed window shows; none when it has none. attachMainMenu undoes it.
QMenuBar* detachMainMenu(QMainWindow* form);
void attachMainMenu(QMainWindow* form, QMenuBar* menu);
// The bounds placeFormCentered gives a form of width x height on that work area, free pixels kept to the right.
QRect centeredBounds(const QRect& workArea, int width, int height, int freeWidth);
void placeFormCentered(QWidget* form, int width, int height, int freeWidth);
// Where a window's frame goes so that all of it lies on the work area: no larger than the area, moved inside.
QRect frameFitting(const QRect& frame, const QRect& workArea);
// Places a window: its frame (title bar included) at bounds' top left, its inside of bounds' size. Once the
// window manager's frame around it is known, the whole frame is kept on the work area.
void setFrameBounds(QWidget* window, const QRect& bounds);
// Moves and shrinks a window in normal state until its whole frame lies on its screen's work area.
void fitFrameOnScreen(QWidget* window);
// A window shown again comes back where it was hidden, by its frame, all of it on the work area. A dialog is
// otherwise centred anew at each showing by a guess of its frame, which opens it lower than it was left, and a place
// the user moved it to is lost.
void keepPlaceWhenShownAgain(QWidget* window);
void getFreeAreasBesideForm(QWidget* form, QRect& leftArea, QRect& rightArea);
// The window kind of a window that is not modal but belongs to the window it is made for: it stays in front of
// it (also when that window is activated) and goes and comes back with it. A plain Qt::Window has no owner on
// X11 (only dialog-like kinds carry one), so the window manager would raise the main window over it.
Qt::WindowFlags ownedWindowFlags();
// The one window of a kind, made on first use and kept until the next login. Its parent (the main window) frees it
// with itself, so it is held by a guarded pointer: a later main window makes a window of its own instead of reaching
// the freed one. Each registers itself on its first use, so that a logout and the next login reach them all.
void registerKeptWindow(QWidget* (*window)(), void (*forget)());
template <typename F> QPointer<F>& keptWindow()
{
    static QPointer<F> window;
    static const bool registered = (registerKeptWindow([]() -> QWidget* { return window.data(); },
                                                       [] { window = nullptr; }),
                                    true);
    Q_UNUSED(registered);
    return window;
}
// At a logout: every kept window that shows is hidden, so nothing of the user who leaves stays on the screen and a
// modal one returns from its loop. Its code may still run below the logout (a power event logs out inside any
// window's loop), so the window itself lives on until the next login.
void hideKeptWindows();
// At a login: every kept window made so far is forgotten, so the next use makes it anew with nothing of the user
// before, and freed once the login's events are done.
void dropKeptWindows();
// The kept window of that kind, made for the parent when there is none (yet, or any more).
template <typename F> F* ensureKeptWindow(QWidget* parent)
{
    QPointer<F>& window = keptWindow<F>();
    if (!window)
        window = new F(parent);
    return window.data();
}

// ---------------------------------------------------------------- record lists
extern int ListTextHeight;
extern int ListRowHeight;
extern int ListTextOffset;
void setTextMetrics(const QFont& font);
// Zebra rows (or the list's own background with keepBackground), navy selection, a check box for checkable
// items, and the text after the first tab right-aligned in the same row.
void drawTabbedListItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                        bool keepBackground);

} // namespace BasicsWinUnit

// Click handlers for labels: the label's tool tip is the address or folder to open.
class TAWinObj : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void linkLabelClick(QObject* sender);
    void folderLabelClick(QObject* sender);
    // Makes a label call folderLabelClick when clicked.
    void watchFolderLabel(QLabel* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

TAWinObj& AWinObj();
