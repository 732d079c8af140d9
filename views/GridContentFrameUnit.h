#pragma once

#include "shell/ContentFrameUnit.h"

class TTableGrid;

// The smallest content frame: one table grid over the whole frame. Windows that show a table in a framed
// sub-window derive from it.
class TGridContentFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit TGridContentFrame(QWidget* parent = nullptr);
    ~TGridContentFrame() override;

    TTableGrid* Grid = nullptr;
};
