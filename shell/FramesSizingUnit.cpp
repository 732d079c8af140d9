/*
 * Lays out a window's controls again after a resize, from gaps and sizes taken at design time.
 * Controls are registered with addSizingControl and tied with keepBelow and keepRightOf while they
 * still stand in their design layout; applySizing then places each entry once per pass, anchors
 * first.
 */
#include "shell/FramesSizingUnit.h"

#include "shell/GridPrinting.h"

namespace FramesSizingUnit {

namespace {

ComponentSizingRec* findEntry(FrameSizingRec& record, const QWidget* control)
{
    for (ComponentSizingRec& entry : record.entries)
        if (entry.control == control)
            return &entry;
    return nullptr;
}

void place(FrameSizingRec& record, ComponentSizingRec& entry)
{
    if (entry.done)
        return;
    // Marked before the recursion, so two controls anchored to each other do not recurse
    // endlessly.
    entry.done = true;
    QWidget* control = entry.control;
    if (!control)
        return;
    if (QWidget* above = entry.below) {
        // The anchor must have its final place and size first; one without an entry is used where
        // it stands.
        if (ComponentSizingRec* anchor = findEntry(record, above))
            place(record, *anchor);
        control->move(control->x(), above->y() + above->height() + entry.verticalGap);
    }
    if (QWidget* left = entry.rightOf) {
        if (ComponentSizingRec* anchor = findEntry(record, left))
            place(record, *anchor);
        control->move(left->x() + left->width() + entry.horizontalGap, control->y());
    }
    // Counted from the design width, so repeated resizes do not add up: 200 wide with 50 percent
    // growth in a window 100 wider gives 250.
    if (entry.widthGrowth > 0)
        control->resize(record.widthDifference * entry.widthGrowth / 100 + entry.designWidth, control->height());
    if (entry.heightGrowth > 0)
        control->resize(control->width(), record.heightDifference * entry.heightGrowth / 100 + entry.designHeight);
}

} // namespace

ComponentSizingRec* addSizingControl(FrameSizingRec& record, QWidget* control)
{
    if (!control)
        return nullptr;
    // A second registration returns the first entry with its design size untouched.
    if (ComponentSizingRec* entry = findEntry(record, control))
        return entry;
    ComponentSizingRec& entry = record.entries.emplace_back();
    entry.control = control;
    entry.designWidth = control->width();
    entry.designHeight = control->height();
    return &entry;
}

void keepBelow(ComponentSizingRec* entry, QWidget* control)
{
    if (!entry || !entry->control || !control)
        return;
    entry->below = control;
    // A control at y 50 under one that ends at 42 keeps a gap of 8; overlapping controls give a
    // negative gap.
    entry->verticalGap = entry->control->y() - (control->y() + control->height());
}

void keepRightOf(ComponentSizingRec* entry, QWidget* control)
{
    if (!entry || !entry->control || !control)
        return;
    entry->rightOf = control;
    entry->horizontalGap = entry->control->x() - (control->x() + control->width());
}

void applySizing(FrameSizingRec& record, int width, int height)
{
    if (width == record.currentWidth && height == record.currentHeight)
        return;
    record.currentWidth = width;
    record.currentHeight = height;
    record.widthDifference = width - record.designWidth;
    record.heightDifference = height - record.designHeight;
    for (ComponentSizingRec& entry : record.entries)
        entry.done = false;
    for (ComponentSizingRec& entry : record.entries)
        place(record, entry);
}

void printGridAsList(TTable* table, QWidget* parentForm)
{
    if (TGridPrinting* printing = GridPrinting::gridPrinting(); table && printing)
        printing->printTableAsList(*table, parentForm);
}

} // namespace FramesSizingUnit
