#pragma once

#include <QString>
#include <QTextBrowser>

class TUrlBuffer;

// The HTML panel of the help pages: local pages are followed inside it, web links go to the system's browser
// through the program's link rules, and "javascript:history.back(" steps back in its own history.
class TAWebBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TAWebBrowser(QWidget* parent = nullptr);
    ~TAWebBrowser() override;

    // Shows the file when it exists.
    bool openFile(const QString& path);
    // What a click on a link does; public so the link rules can be driven without a mouse.
    void onLinkClick(const QUrl& url);

    TUrlBuffer* buffer() const { return m_buffer; }

private:
    friend class TUrlBuffer;
    TUrlBuffer* m_buffer = nullptr;
};

// Remembers the page a panel shows, so the page survives the panel being made again. A buffer and a browser
// point to each other or not at all.
class TUrlBuffer
{
public:
    TUrlBuffer() = default;
    ~TUrlBuffer();
    TUrlBuffer(const TUrlBuffer&) = delete;
    TUrlBuffer& operator=(const TUrlBuffer&) = delete;

    // Links the two; with reload shows the remembered page, or defaultPage when that file is gone.
    void attachBrowser(TAWebBrowser* browser, bool reload, const QString& defaultPage);
    // A full path (or one of a share) is taken as it is, any other relative to the current page's folder; with
    // check the file must exist. True when the page was handed to the browser.
    bool openPage(const QString& page, bool check);
    void detach();

    const QString& currentPage() const { return m_currentPage; }
    TAWebBrowser* browser() const { return m_browser; }

private:
    friend class TAWebBrowser;
    QString m_currentPage;
    TAWebBrowser* m_browser = nullptr;
};

namespace WebBrowserUnit {

// A new browser owned by parent and placed in its layout when it has one.
TAWebBrowser* createWebBrowser(QWidget* parent);
// The buffers of the help page and of the help beside the transfer page.
TUrlBuffer& helpUrlBuffer();
TUrlBuffer& transferUrlBuffer();

} // namespace WebBrowserUnit
