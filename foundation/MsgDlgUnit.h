#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class QObject;

// Base-32 numbers (digits "0"-"9" and "A"-"V", most significant first) in which stamps of tombstones, change
// tables and log items are written. Invalid texts read as 0, which callers treat as no value.
namespace MsgDlgUnit {

QByteArray intToBase32(int32_t value, bool isSigned);
int32_t base32ToInt(const QByteArray& text);
QByteArray int64ToBase32(int64_t value, bool isSigned);
int64_t base32ToInt64(const QByteArray& text);
// A date-time double kept exactly: its 64 bits as an unsigned number.
QByteArray floatToBase32(double value);
double base32ToFloat(const QByteArray& text);

// ---------------------------------------------------------------- message dialogs
// Modal dialogs through platform::dialogs(), with captions and buttons in the user's language. Results are
// the DialogResult numbers of platform/Dialogs.h; callers treat everything but Yes (6) or OK (1) as a refusal.

enum TMsgDlgType : int
{
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3
};
// Bits of a button set.
enum TMsgDlgButton : int
{
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbRetry = 32
};

// The title of a box of that type in the user's language ("Fehler", "Error"), for boxes that bring buttons of their
// own and are shown without the forms below.
QString captionOf(int dlgType);
// The unit's own texts (German originals) in the current language: 5 Yes, 6 No, 7 OK, 8 Cancel, 9 input,
// 10 the don't-show-again box.
QString getText(int number);

int showMessageDlg(const QString& text, int dlgType, int buttons);
int showInfo(const QString& text);
int showWarning(const QString& text);
int showError(const QString& text);
int askYesNo(const QString& text);
int askYesCancel(const QString& text);
int askOkCancel(const QString& text);
int askErrorYesCancel(const QString& text);
// 1, 2 or 3 for the button of that caption, 0 for cancel or close; nothing is shown when no caption is given
// and no cancel button asked for.
int askCustomButtons(const QString& text, const QString& caption1, const QString& caption2, const QString& caption3,
                     bool withCancel);
// The same as a task dialog over parent (none: the main window), buttons in the given order.
int askTaskDialog(QObject* parent, const QString& text, const QString& caption1, const QString& caption2,
                  const QString& caption3, bool withCancel);
// True when closed with OK; only an editable dialog closed with OK changes value.
bool inputText(const QString& prompt, QString& value, bool editable);
void showTextToCopy(const QString& text, const QString& value);
// True when the user ticked "don't show again"; remembering it is the caller's business.
bool showInfoDontShowAgain(const QString& text);
void showInfoById(int32_t id);
void showErrorById(int32_t id);
void showTaskInfo(QObject* parent, const QString& text);
void showTaskInfoById(QObject* parent, int32_t id);
void showFileNotFound(const QString& fileName);

// Pixels a button grows by for a caption longer than 8 UTF-8 bytes (20 per extra byte); for the widget side.
int extraButtonWidth(const QString& caption);

} // namespace MsgDlgUnit
