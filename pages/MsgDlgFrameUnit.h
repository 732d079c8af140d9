#pragma once

#include "shell/ContentFrameUnit.h"

#include <QString>
#include <memory>

class QWidget;
class TTextArea;
class TWindowFrame;

// A message laid out with word wrap on a content frame, for a window drawn inside the main window.
class TMsgDlgFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit TMsgDlgFrame(QWidget* parent = nullptr);
    ~TMsgDlgFrame() override;

    // One line per line break of the text, each wrapped at 400 pixels; the frame takes the text's size.
    void setText(const QString& text);
    TTextArea* textArea() const { return m_textArea.get(); }

private:
    std::unique_ptr<TTextArea> m_textArea;
};

// Messages shown as framed windows of a content form instead of separate system dialogs.
namespace MsgDlgFrameUnit {

// A hidden window holding the text, centred on the form; none when the form offers no window.
TWindowFrame* createMessageWindow(QWidget* parentForm, const QString& text);
// The text in a modal window titled "Info" with one OK button, which Escape presses too.
void showInfoWindow(QWidget* parentForm, const QString& text);
// The text in a modal window titled "Bestätigung" with OK and Cancel: 1 OK, 2 Cancel, 11 when the program
// terminates or no window could be made.
int confirmWindow(QWidget* parentForm, const QString& text);

} // namespace MsgDlgFrameUnit
