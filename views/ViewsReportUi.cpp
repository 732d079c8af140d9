#include "views/ViewsReportUi.h"

#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>

namespace ViewsReportUi {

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
    return notice;
}

void placeNotice(QLabel* notice, QAbstractScrollArea* grid)
{
    const int h = notice->sizeHint().height() + 16;
    notice->setGeometry(2, (grid->height() - h) / 2, std::max(0, grid->viewport()->width() - 4), h);
}

void showNotice(QLabel* notice, QAbstractScrollArea* grid, const QString& text)
{
    notice->setText(text);
    placeNotice(notice, grid);
    notice->show();
    notice->raise();
}

void minimiseProgramWith(const QWidget* window, const QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && window->isMinimized())
        if (QWidget* main = UnitMorvek100Win::mainForm())
            main->showMinimized();
}

} // namespace ViewsReportUi
