#include "shell/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <cmath>

namespace {

// The program's style, with a cell's text fitted to its column as fittedCellText fits it: every delegate that lets
// the style draw its cells passes here, whatever it paints around them.
class TGridStyle : public QProxyStyle
{
public:
    TGridStyle() : QProxyStyle(QApplication::style()->name()) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item =
            element == CE_ItemViewItem ? qstyleoption_cast<const QStyleOptionViewItem*>(option) : nullptr;
        if (!item || item->text.isEmpty() || item->textElideMode == Qt::ElideNone ||
            (item->features & QStyleOptionViewItem::WrapText)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The room the style lays the text out in: the text's rectangle less a margin on either side.
        const int margin = proxy()->pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int width = proxy()->subElementRect(SE_ItemViewItemText, item, widget).width() - 2 * margin;
        QStyleOptionViewItem fitted(*item);
        const auto* grid = qobject_cast<const TGridView*>(widget);
        fitted.text = fittedCellText(item->text, QFontMetricsF(item->font), width, !grid || grid->keepsBracketedEnds());
        QProxyStyle::drawControl(element, &fitted, painter, widget);
    }
};

QStyle* cellFittingStyle()
{
    static QPointer<TGridStyle> style;
    if (!style) {
        style = new TGridStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

TGridView::TGridView(QWidget* parent) : QTableView(parent)
{
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStyle(cellFittingStyle());
}

bool TGridView::viewCellAt(QPoint point, int& col, int& viewRow, bool& overHeader) const
{
    const QHeaderView* header = horizontalHeader();
    overHeader = !header->isHidden() && header->geometry().contains(point);
    if (overHeader) {
        col = header->logicalIndexAt(point - header->geometry().topLeft());
        viewRow = -1;
        return col >= 0;
    }
    const QPoint inView = point - viewport()->geometry().topLeft();
    if (!viewport()->rect().contains(inView))
        return false;
    col = columnAt(inView.x());
    viewRow = rowAt(inView.y());
    return col >= 0 && viewRow >= 0;
}

QString fittedCellText(const QString& text, const QFontMetricsF& metrics, qreal width, bool keepBracketedEnd)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    if (!keepBracketedEnd || !text.endsWith(QLatin1Char(')')))
        return cut;
    // The bracket that opens the last part, brackets inside it counted.
    qsizetype open = -1;
    for (qsizetype i = text.size() - 1, depth = 0; i >= 0 && open < 0; --i) {
        if (text.at(i) == QLatin1Char(')'))
            ++depth;
        else if (text.at(i) == QLatin1Char('(') && --depth == 0)
            open = i;
    }
    if (open < 2 || text.at(open - 1) != QLatin1Char(' ') || text.left(open - 1).trimmed().isEmpty())
        return cut;
    const QString kept = text.mid(open - 1);
    const QString before = text.left(open - 1);
    // The widths of the two parts, each rounded, can fall a pixel short of the whole.
    for (qreal room = width - metrics.horizontalAdvance(kept), least = room - 4; room > least; room -= 1) {
        const QString part = metrics.elidedText(before, Qt::ElideRight, room);
        if (part.isEmpty() || part == QString(QChar(0x2026)))
            break;
        if (const QString fitted = part + kept; metrics.horizontalAdvance(fitted) <= width)
            return fitted;
    }
    // Too narrow even for what tells it apart: the beginning, as any text.
    return cut;
}

TAdvanceTable::TAdvanceTable(const QFont& font) : m_metrics(font), m_advances(0x10000, -1.0F) {}

int TAdvanceTable::width(QStringView text)
{
    double sum = 0;
    for (const QChar c : text) {
        float& advance = m_advances[c.unicode()];
        if (advance < 0)
            advance = static_cast<float>(m_metrics.horizontalAdvance(c));
        sum += advance;
    }
    return static_cast<int>(std::ceil(sum));
}
