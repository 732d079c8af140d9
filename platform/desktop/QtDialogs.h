#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <memory>

class QAbstractButton;
class QDialog;
class QWidget;

namespace platform {

// The dialogs as real modal windows: texts are plain text, the buttons carry their result numbers (property
// "dialogResult") and their translated captions.
class QtDialogs : public Dialogs
{
public:
    QtDialogs();
    ~QtDialogs() override;
    int showMessage(const MessageRequest& request) override;
    bool inputText(const InputRequest& request, QString& value) override;
    int showMessageWithCheck(const MessageRequest& request, bool& checked) override;
    bool runFileDialog(FileDialogRequest& request) override;
    void closeRunningDialog() override;

    // A caption longer than eight bytes first widens the button by 20 pixels for each byte over; used for
    // every translated button.
    static void setButtonCaption(QAbstractButton* button, const QString& caption);
    // "Desc|*.a;*.b|Desc2|*.c" as the file dialog's name filters.
    static QStringList nameFilters(const QString& filter);

private:
    int runMessage(const MessageRequest& request, bool* checked);
    QPointer<QDialog> m_running;
    std::unique_ptr<QObject> m_askingWindow;
};

// The window a dialog belongs to and centres on: the request's parent, else the window that asks (the one the
// user last clicked or typed into, unless a modal window now stands before it), else the modal window, else the
// active window.
QWidget* dialogParent(QObject* requested);
// The width a window needs for the title bar to show its caption whole: the window manager adds the program's
// name after it, an icon and the window buttons.
int titleBarWidth(const QString& caption);

} // namespace platform
