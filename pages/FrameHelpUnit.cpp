#include "pages/FrameHelpUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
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
    LngUnit::unregisterForm(*LngEnv(), this);
}

void TFrameHelp::createHelpBrowser()
{
    if (m_browser)
        return;
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setOpenLinks(false);
    m_browser->document()->setDocumentMargin(12);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &TFrameHelp::followLink);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_browser, 1);
    const QString start = UnitMorvek100Win::getHelpFilePath(QStringLiteral("index.html"), false);
    if (!start.isEmpty() && QFileInfo::exists(start))
        m_browser->setSource(QUrl::fromLocalFile(start));
}

bool TFrameHelp::loadHelpFile(const QString& path)
{
    createHelpBrowser();
    if (!QFileInfo::exists(path))
        return false;
    m_browser->setSource(QUrl::fromLocalFile(path));
    return true;
}

void TFrameHelp::followLink(const QUrl& url)
{
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        UnitMorvek100Win::openInternetLink(url.toString());
        return;
    }
    const QUrl target = m_browser->source().resolved(url);
    if (target.isLocalFile() && QFileInfo::exists(target.toLocalFile()))
        m_browser->setSource(target);
}

void TFrameHelp::HelpBackBtnClick()
{
    UnitMorvek100Win::goBackToLastPage(shell::pgHelp);
}
