/*
 * Builds a content frame filled edge to edge by a single table grid.
 */
#include "views/GridContentFrameUnit.h"

#include "tools/TableGridUnit.h"

#include <QVBoxLayout>

TGridContentFrame::TGridContentFrame(QWidget* parent) : TContentFrame(parent)
{
    setObjectName(QStringLiteral("GridContentFrame"));
    setDesignSize(668, 415);
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(13);
    setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Grid = new TTableGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    layout->addWidget(Grid);
}

TGridContentFrame::~TGridContentFrame()
{
    // Deleting the child also takes it off its parent, so QWidget's destructor does not meet it
    // again.
    delete Grid;
    Grid = nullptr;
}
