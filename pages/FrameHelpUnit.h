#pragma once

#include "shell/PageServices.h"

#include <QFrame>

class QPushButton;
class TAWebBrowser;

// The help tab: the program's HTML help of the current language in a browser, with a button back to the page
// the user came from. The browser and the pages read in it stay for the whole run.
class TFrameHelp : public QFrame, public shell::HelpPage
{
    Q_OBJECT
public:
    explicit TFrameHelp(QWidget* parent = nullptr);
    ~TFrameHelp() override;

    QWidget* widget() override { return this; }
    void initPage() override { createHelpBrowser(); }
    bool loadHelpFile(const QString& path) override;

    // Makes the browser once; it starts at the help folder's "index.html", or the page it showed before.
    void createHelpBrowser();
    void HelpBackBtnClick();

    TAWebBrowser* browser() const { return m_browser; }
    QPushButton* HelpBackBtn = nullptr;
    QWidget* HelpTopPanel = nullptr;

private:
    TAWebBrowser* m_browser = nullptr;
};
