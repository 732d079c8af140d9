#pragma once

#include <QMainWindow>

class TReceiveForm;

namespace shell {
class RecordPage;
}

// The program's main window. For now it shows the login page and answers the single-instance channel; its
// page control, menus and login cycle join it later.
class TMorvekForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMorvekForm(QWidget* parent = nullptr);

    // Size and position on the screen.
    void afterFormCreate1();
    // Texts, the login page, and the channel's callback; false when the start cannot go on.
    bool afterFormCreate2(TReceiveForm* receiver);
    // Another start was made: bring this window to the front. Other kinds stay listed.
    void onCommReceived(TReceiveForm& receiver);

    shell::RecordPage* loginPage() const { return m_loginPage; }

private:
    shell::RecordPage* m_loginPage = nullptr;
};

// The main window of the run; none before it is made and after it is gone.
TMorvekForm* MorvekForm();
