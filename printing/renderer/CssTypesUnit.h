#pragma once

#include <cstdint>

enum class TCssSizeType : int
{
    none,
    inherit,
    initial,
    unset,
    revert,
    minContent,
    maxContent,
    fitContent,
    intrinsic,
    isNumber,
};

enum class TCssBorderStyle : int
{
    initial,
    inherit,
    none,
    hidden,
    solid,
    dotted,
    dashed,
    doubleLine,
    groove,
    ridge,
    inset,
    outset,
};

enum class TCssDisplay : int
{
    initial,
    inherit,
    none,
    inlineBox,
    block,
    contents,
    listItem,
    inlineBlock,
    inlineTable,
    table,
    tableCell,
    tableColumn,
    tableColumnGroup,
    tableFooterGroup,
    tableHeaderGroup,
    tableRow,
    tableRowGroup,
};

enum TCssUnit : int
{
    cuNone = 0,
    cuUnknown = 1,
    cuPercent = 2,
    cuPx = 3,
    cuCm = 4,
    cuMm = 5,
    cuIn = 6,
    cuPt = 7,
    cuEm = 8,
};

enum class TCssColorKind : int
{
    unset,
    transparent,
    set,
};

struct TCssColor
{
    TCssColorKind kind = TCssColorKind::unset;
    uint32_t value = 0; // 0xRRGGBB
    bool operator==(const TCssColor&) const = default;
};

// What lengths are converted against: dots per inch, the width percentages refer to (device units) and the
// size of one em in points.
struct TCssContext
{
    int resolution = 0;
    int referenceWidth = 0;
    int emBase = 8;
};

// Kept small: every block box holds three.
struct TCssSize
{
    TCssSizeType kind = TCssSizeType::initial;
    TCssUnit unit = cuNone;
    double number = 0;
    int value = 0; // device units, once resolved
    bool resolved = false;

    // Counts as given when resolved or asking for a content-based width.
    bool isGiven() const;
    bool operator==(const TCssSize&) const = default;
};

// Text-align codes: 0 unset, 1 left, 2 right, 3 center, 4 justify.
// Vertical-align codes: 0 unset, 1 baseline, 2 top, 3 bottom, 4 middle.
