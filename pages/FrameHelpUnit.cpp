/*
 * Builds the help tab as a top bar first and adds the browser below it only when initPage or
 * loadHelpFile asks for it.
 */
#include "pages/FrameHelpUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WebBrowserUnit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFrameHelp::TFrameHelp(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameHelp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    HelpTopPanel = new QWidget(this);
    HelpTopPanel->setObjectName(QStringLiteral("HelpTopPanel"));
    auto* top = new QHBoxLayout(HelpTopPanel);
    top->setContentsMargins(6, 4, 6, 4);
    HelpBackBtn = new QPushButton(QString::fromUtf8("zurück zur letzten Karteikarte"), HelpTopPanel);
    HelpBackBtn->setObjectName(QStringLiteral("HelpBackBtn"));
    connect(HelpBackBtn, &QPushButton::clicked, this, &TFrameHelp::HelpBackBtnClick);
    top->addWidget(HelpBackBtn);
    top->addStretch(1);
    layout->addWidget(HelpTopPanel);
    LngUnit::registerForm(*LngEnv(), this, langGerman);
}

TFrameHelp::~TFrameHelp()
{
    // Pairs with registerForm in the constructor, so the language environment does not keep a
    // frame that is gone.
    LngUnit::unregisterForm(*LngEnv(), this);
}

void TFrameHelp::createHelpBrowser()
{
    if (m_browser)
        return;
    m_browser = WebBrowserUnit::createWebBrowser(this);
    // The cast holds because the constructor installs a QVBoxLayout. The factor takes effect only
    // if createWebBrowser has already put the browser in that layout; the panel stays at 0, so
    // spare height goes to the browser.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(m_browser, 1);
    // The page read last comes back when the browser is made again.
    WebBrowserUnit::helpUrlBuffer().attachBrowser(
        m_browser, true, UnitMorvek100Win::getHelpFilePath(QStringLiteral("index.html"), false));
}

bool TFrameHelp::loadHelpFile(const QString& path)
{
    // A help file may be asked for before initPage; openPage is given no browser, so one must be
    // attached to the buffer first.
    createHelpBrowser();
    return WebBrowserUnit::helpUrlBuffer().openPage(path, true);
}

void TFrameHelp::HelpBackBtnClick()
{
    // The frame remembers no earlier page itself.
    UnitMorvek100Win::goBackToLastPage(shell::pgHelp);
}
