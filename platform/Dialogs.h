#pragma once

#include <QList>
#include <QMap>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace platform {

// Answers keep the numbers of the message-dialog family, since callers compare against them.
enum DialogResult : int
{
    drNone = 0,
    drOk = 1,
    drCancel = 2,
    drAbort = 3,
    drRetry = 4,
    drIgnore = 5,
    drYes = 6,
    drNo = 7,
};

enum class MessageKind
{
    Plain,
    Information,
    Warning,
    Error,
    Confirmation
};

struct MessageRequest
{
    MessageKind kind = MessageKind::Plain;
    QString caption;
    QString text;
    QList<int> buttons;       // DialogResult values; empty means a single OK
    int defaultResult = drOk; // what a windowless run answers
    // Captions by result; a button without one keeps the toolkit's caption.
    QMap<int, QString> buttonCaptions;
    // Not empty: a check box under the text (its answer comes back through showMessageWithCheck).
    QString checkBoxText;
    // Buttons in the order given rather than the toolkit's, and no icon: the task-dialog look.
    bool taskDialog = false;
    // The window to centre on; none means the window that asks, the one the user last clicked or typed into.
    QObject* parent = nullptr;
};

struct InputRequest
{
    MessageKind kind = MessageKind::Plain;
    QString caption;
    QString prompt;
    bool password = false;
    // Off: the value is shown read-only for copying, and only an OK button is offered.
    bool editable = true;
    QList<int> buttons;
    QMap<int, QString> buttonCaptions;
};

enum class FileDialogKind
{
    Open,
    Save,
    Folder
};

// A file dialog's presets; on acceptance fileName holds the chosen path.
struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    // Filter pairs "Description|*.ext|Description|*.ext", as the dialogs of the program write them.
    QString filter;
    QString defaultExt; // without the dot
    QString initialDir;
    QString fileName;
    bool overwritePrompt = false;
};

// Everything the core libraries want to ask or tell the user. The program installs an implementation with
// real dialogs; windowless runs and tests use the scripted one, so nothing below the shell ever blocks.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    virtual int showMessage(const MessageRequest& request) = 0;
    // False when the user cancelled; value holds the preset on entry and the answer on return.
    virtual bool inputText(const InputRequest& request, QString& value) = 0;
    // A message with a check box; checked receives the box's state when the dialog closes.
    virtual int showMessageWithCheck(const MessageRequest& request, bool& checked)
    {
        checked = false;
        return showMessage(request);
    }
    // True when the user chose a file (request.fileName is then the path); a windowless run chooses none.
    virtual bool runFileDialog(FileDialogRequest& request)
    {
        Q_UNUSED(request);
        return false;
    }
    // Rejects the dialog that is running, if any (a forced logout must not wait for the user).
    virtual void closeRunningDialog() {}
};

// Whether the program is shutting down; dialogs and messages are then no longer shown.
bool terminating();
void setTerminating(bool on);

// Records what was shown and answers from a queue; an empty queue answers each request's default.
// With echo on (the windowless default) messages also go to standard error.
class ScriptedDialogs : public Dialogs
{
public:
    explicit ScriptedDialogs(bool echo = false) : m_echo(echo) {}
    int showMessage(const MessageRequest& request) override;
    bool inputText(const InputRequest& request, QString& value) override;
    int showMessageWithCheck(const MessageRequest& request, bool& checked) override;
    bool runFileDialog(FileDialogRequest& request) override;

    void queueAnswer(int result) { m_answers.enqueue(result); }
    // The next file dialog chooses this path; an empty one cancels.
    void queueFileName(const QString& path) { m_files.enqueue(path); }
    // Strict: a request without a queued answer is unexpected; it is recorded and answered by its default.
    void setStrict(bool on) { m_strict = on; }
    // The texts (or titles) of the unexpected requests, for the test to fail on.
    const QStringList& unexpected() const { return m_unexpected; }
    const QList<FileDialogRequest>& fileDialogs() const { return m_fileDialogs; }
    // The check box's state for the next message that has one; unticked when none is queued.
    void queueCheck(bool checked) { m_checks.enqueue(checked); }
    void queueInput(const QString& text, bool accepted = true) { m_inputs.enqueue({text, accepted}); }
    const QList<MessageRequest>& shown() const { return m_shown; }
    const QList<InputRequest>& asked() const { return m_asked; }
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    void clear();

private:
    struct Input
    {
        QString text;
        bool accepted;
    };
    bool m_echo;
    bool m_strict = false;
    QStringList m_unexpected;
    QQueue<QString> m_files;
    QList<FileDialogRequest> m_fileDialogs;
    QQueue<int> m_answers;
    QQueue<Input> m_inputs;
    QQueue<bool> m_checks;
    QList<MessageRequest> m_shown;
    QList<InputRequest> m_asked;
};

Dialogs& dialogs();
// Installs an implementation (not owned); nullptr restores the windowless default.
void setDialogs(Dialogs* d);

// While a lock that other runs need is held, no box may wait for the user: from the first hold to the last
// release, a box that only tells (one OK button, or a value shown read-only for copying) is kept, each text
// once, and shown once the last hold is released. A question cannot wait for its answer: it is a fault of its
// caller, who must ask before taking the lock. It is noted (see noteWaitUnderLock) and still asked, after what
// was kept, since the user's answer must not be made up for him.
void holdTellingBoxes();
void releaseTellingBoxes();
bool holdingTellingBoxes();

// Something that waits for the user while the lock is held: a question, a file dialog, a modal window or loop.
// Every other workstation is refused meanwhile. Recorded with what asked, and handed to the handler (the
// program writes it to the status log, the tests fail on it). Does nothing while no lock is held.
void noteWaitUnderLock(const QString& what);
const QStringList& waitsUnderLock();
void clearWaitsUnderLock();
using WaitUnderLockHandler = std::function<void(const QString& what)>;
// Installs the handler and answers the one it replaces.
WaitUnderLockHandler setWaitUnderLockHandler(WaitUnderLockHandler handler);

// The class library's plain message box: one text, one OK button.
void plainMessage(const QString& text);

} // namespace platform
