#include "shell/TabRows.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

namespace TabRows {

namespace {

// The smallest type the captions take before the row is left to scroll.
constexpr double LeastPointSize = 7.0;

// The program's style with the margin beside a tab's caption as the fitting chose it.
class TFittingTabsStyle : public QProxyStyle
{
public:
    explicit TFittingTabsStyle(QObject* owner) : QProxyStyle(QApplication::style()->name()) { setParent(owner); }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace && margin >= 0)
            return margin;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int margin = -1;
};

class TTabRowFitter : public QObject
{
public:
    TTabRowFitter(QTabWidget* tabs, double marginShare) : QObject(tabs), m_tabs(tabs), m_share(marginShare)
    {
        m_style = new TFittingTabsStyle(this);
        m_ownMargin = m_style->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs->tabBar());
        tabs->tabBar()->setStyle(m_style);
        tabs->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A new width, and new or hidden or recaptioned tabs (their tab bar asks its tab widget for a new layout),
        // fit the row anew before the tab widget lays it out.
        if (watched == m_tabs && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            fit();
        return false;
    }

private:
    // The width the shown tabs need besides their margins, in that type.
    int captionsWidth(const QFont& font, int& shown) const
    {
        QTabBar* bar = m_tabs->tabBar();
        QStyleOptionTab measured;
        measured.initFrom(bar);
        measured.shape = bar->shape();
        const int frame = m_style->sizeFromContents(QStyle::CT_TabBarTab, &measured, QSize(0, 0), bar).width();
        const QFontMetrics metrics(font);
        int width = 0;
        shown = 0;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            ++shown;
            width += frame + metrics.size(Qt::TextShowMnemonic, bar->tabText(i)).width();
            if (!bar->tabIcon(i).isNull())
                width += bar->iconSize().width() + 4;
        }
        return width;
    }

    void fit()
    {
        QTabBar* bar = m_tabs->tabBar();
        const int room = m_tabs->width();
        const int wanted = static_cast<int>(std::lround(m_ownMargin * m_share));
        const int least = std::min(wanted, std::max(4, m_ownMargin / 4));
        // The type the tab bar has of its own, before any fitting made it smaller.
        QFont font = m_tabs->font();
        int shown = 0;
        int captions = captionsWidth(font, shown);
        int margin = wanted;
        if (shown > 0 && room > 0 && captions + shown * wanted > room) {
            margin = std::max(least, (room - captions) / shown);
            const double own = font.pointSizeF();
            for (double size = own - 0.5; own > 0 && captions + shown * margin > room && size >= LeastPointSize;
                 size -= 0.5) {
                font.setPointSizeF(size);
                captions = captionsWidth(font, shown);
            }
        }
        const double pointSize = font == m_tabs->font() ? 0 : font.pointSizeF();
        if (margin == m_style->margin && pointSize == m_pointSize)
            return;
        m_style->margin = margin;
        m_pointSize = pointSize;
        // The tab bar follows its tab widget's type again once the row fits in it.
        bar->setFont(pointSize > 0 ? font : QFont());
        QEvent styleChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(bar, &styleChange);
    }

    QPointer<QTabWidget> m_tabs;
    TFittingTabsStyle* m_style = nullptr;
    double m_share;
    int m_ownMargin = 0;
    // The captions' smaller type, 0 while they have the tab widget's.
    double m_pointSize = 0;
};

} // namespace

void keepCaptionsWhole(QTabWidget* tabs, double marginShare)
{
    if (tabs)
        new TTabRowFitter(tabs, marginShare);
}

} // namespace TabRows
