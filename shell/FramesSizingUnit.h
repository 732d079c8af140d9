#pragma once

#include <QPointer>
#include <QWidget>
#include <deque>

class TTable;

// One control that keeps its place relative to another and grows with its window.
struct ComponentSizingRec
{
    QPointer<QWidget> control;
    int designWidth = 0;
    int designHeight = 0;
    QPointer<QWidget> below;
    int verticalGap = 0;
    QPointer<QWidget> rightOf;
    int horizontalGap = 0;
    // Percentages of the window's growth added to the design size; 0 leaves that side alone.
    int widthGrowth = 0;
    int heightGrowth = 0;
    bool done = false;
};

// The sizing of one frame or window.
struct FrameSizingRec
{
    int designWidth = 0;
    int designHeight = 0;
    int currentWidth = 0;
    int currentHeight = 0;
    int widthDifference = 0;
    int heightDifference = 0;
    // A deque, so entries handed out stay where they are when more are added.
    std::deque<ComponentSizingRec> entries;
};

namespace FramesSizingUnit {

ComponentSizingRec* addSizingControl(FrameSizingRec& record, QWidget* control);
void keepBelow(ComponentSizingRec* entry, QWidget* control);
void keepRightOf(ComponentSizingRec* entry, QWidget* control);
void applySizing(FrameSizingRec& record, int width, int height);
// Prints or exports the table as a list through the print selection.
void printGridAsList(TTable* table, QWidget* parentForm);

} // namespace FramesSizingUnit
