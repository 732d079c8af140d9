/*
 * Gives report windows their font, their notice over an empty grid and their minimising. A notice
 * is made hidden as a child of its grid; showing it sets the text, places it and lifts it above
 * the rows. From then on an event filter places it again at each resize of the viewport.
 */
#include "views/ViewsReportUi.h"

#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ViewsReportUi {

namespace {

// Keeps a notice across its grid whenever the grid's visible area changes size: on a window's first showing the
// grid gets its size only after the notice was placed.
class TNoticePlacer : public QObject
{
public:
    // The notice is the parent, so the placer is deleted with it.
    TNoticePlacer(QLabel* notice, QAbstractScrollArea* grid) : QObject(notice), m_notice(notice), m_grid(grid)
    {
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // True also while the window itself is not yet shown, which covers the first layout; a
        // hidden notice is skipped.
        if (event->type() == QEvent::Resize && m_notice->isVisibleTo(m_grid))
            placeNotice(m_notice, m_grid);
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel* m_notice;
    QAbstractScrollArea* m_grid;
};

} // namespace

void setWindowFont(QWidget* window)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(13);
    window->setFont(font);
}

QLabel* makeNoResultsNotice(QWidget* grid)
{
    auto* notice = named(new QLabel(grid), "NoResultsPanel");
    notice->setAutoFillBackground(true);
    notice->setStyleSheet(QStringLiteral("background: white;"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    notice->setFont(font);
    notice->setAlignment(Qt::AlignCenter);
    notice->hide();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(grid))
        new TNoticePlacer(notice, area);
    return notice;
}

void placeNotice(QLabel* notice, QAbstractScrollArea* grid)
{
    const int h = notice->sizeHint().height() + 16;
    // Height comes from the grid, width from the viewport: a grid 300 high and a hint of 20 give h
    // = 36 and top 132. The maximum keeps a viewport under 4 pixels from yielding a negative
    // width.
    notice->setGeometry(2, (grid->height() - h) / 2, std::max(0, grid->viewport()->width() - 4), h);
}

void showNotice(QLabel* notice, QAbstractScrollArea* grid, const QString& text)
{
    notice->setText(text);
    // Placed after the text is set, because the size hint depends on it.
    placeNotice(notice, grid);
    notice->show();
    notice->raise();
}

void minimiseProgramWith(const QWidget* window, const QEvent* event)
{
    // Restoring the window also changes its state, but then it is not minimised and the main
    // window is left alone.
    if (event->type() == QEvent::WindowStateChange && window->isMinimized())
        if (QWidget* main = UnitMorvek100Win::mainForm())
            main->showMinimized();
}

void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace ViewsReportUi
