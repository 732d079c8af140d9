/*
 * Shows local pages in a text browser and keeps the path of the current one in a buffer that can
 * outlive the widget. The path travels both ways: openPage and attachBrowser push it into the
 * browser, and sourceChanged writes it back after a followed link or a step back. Each side clears
 * the other's pointer when it is destroyed, so either may go first.
 */
#include "shell/WebBrowserUnit.h"

#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QUrl>

namespace {

// A drive ("X:") or a share ("\\server", "//server") on the one hand, a rooted path on the other.
bool isFullPath(const QString& page)
{
    // Tested by hand because QDir takes a drive path as absolute on Windows only.
    if (page.size() >= 2 && page.at(1) == QLatin1Char(':') && page.at(0).isLetter())
        return true;
    if (page.size() >= 2 && (page.at(0) == QLatin1Char('/') || page.at(0) == QLatin1Char('\\')) &&
        page.at(1) == page.at(0))
        return true;
    return QDir::isAbsolutePath(page);
}

} // namespace

TAWebBrowser::TAWebBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("HelpBrowser"));
    // Every click is judged here: local pages stay inside, nothing else opens by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    document()->setDocumentMargin(12);
    connect(this, &QTextBrowser::anchorClicked, this, &TAWebBrowser::onLinkClick);
    // m_buffer is read when the signal comes, so a buffer attached later is served and a detached
    // one is left alone.
    connect(this, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        if (m_buffer && url.isLocalFile())
            m_buffer->m_currentPage = url.toLocalFile();
    });
}

TAWebBrowser::~TAWebBrowser()
{
    if (m_buffer)
        m_buffer->m_browser = nullptr;
}

bool TAWebBrowser::openFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    setSource(QUrl::fromLocalFile(path));
    return true;
}

void TAWebBrowser::onLinkClick(const QUrl& url)
{
    const QString address = url.toString();
    const QString lower = address.toLower();
    if (lower.startsWith(QLatin1String("https://")) || lower.startsWith(QLatin1String("http://"))) {
        UnitMorvek100Win::openInternetLink(address);
        return;
    }
    // Only the beginning is compared, so whatever stands in the brackets, the step is one page
    // back.
    if (lower.startsWith(QLatin1String("javascript:history.back("))) {
        backward();
        return;
    }
    // A page beside the one shown is followed inside the panel.
    if (url.scheme().isEmpty() || url.isLocalFile()) {
        // With "/help/a.html" shown, "b.html#x" becomes "/help/b.html#x"; the file test sees the
        // path without "#x", while setSource still jumps to that anchor.
        const QUrl target = source().resolved(url);
        if (target.isLocalFile() && QFileInfo(target.toLocalFile()).isFile())
            setSource(target);
    }
}

TUrlBuffer::~TUrlBuffer()
{
    detach();
}

void TUrlBuffer::attachBrowser(TAWebBrowser* browser, bool reload, const QString& defaultPage)
{
    detach();
    if (browser == nullptr)
        return;
    // The browser's former buffer must let go first, else it would keep a pointer to a browser
    // that no longer knows it.
    if (browser->m_buffer)
        browser->m_buffer->detach();
    m_browser = browser;
    browser->m_buffer = this;
    if (!reload)
        return;
    // A relative defaultPage needs a remembered path, even of a vanished file, to supply the
    // folder; with none, nothing is opened.
    if (!m_currentPage.isEmpty() && QFileInfo::exists(m_currentPage))
        browser->openFile(m_currentPage);
    else
        openPage(defaultPage, true);
}

bool TUrlBuffer::openPage(const QString& page, bool check)
{
    if (page.isEmpty())
        return false;
    QString path = page;
    if (!isFullPath(page)) {
        if (m_currentPage.isEmpty())
            return false;
        path = QFileInfo(m_currentPage).absolutePath() + QLatin1Char('/') + page;
    }
    if (check && !QFileInfo::exists(path))
        return false;
    // Stored even with no browser attached, so a later attachBrowser with reload shows this page.
    m_currentPage = path;
    if (m_browser)
        m_browser->openFile(path);
    return true;
}

void TUrlBuffer::detach()
{
    if (m_browser)
        m_browser->m_buffer = nullptr;
    m_browser = nullptr;
}

namespace WebBrowserUnit {

TAWebBrowser* createWebBrowser(QWidget* parent)
{
    auto* browser = new TAWebBrowser(parent);
    if (parent && parent->layout())
        parent->layout()->addWidget(browser);
    return browser;
}

TUrlBuffer& helpUrlBuffer()
{
    // Lives until the program ends, so the page outlasts every panel attached to it.
    static TUrlBuffer buffer;
    return buffer;
}

TUrlBuffer& transferUrlBuffer()
{
    static TUrlBuffer buffer;
    return buffer;
}

} // namespace WebBrowserUnit
