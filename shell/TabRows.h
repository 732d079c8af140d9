#pragma once

class QTabWidget;

// Rows of tabs whose captions are never shown cut.
namespace TabRows {

// The tabs of the tab widget keep their captions whole. A caption's margin is marginShare of the style's own;
// where the tab widget is too narrow for all shown tabs at that margin, every margin narrows alike down to a least
// margin, and then the captions' type gets smaller down to a least size, so that the row fits rather than scrolls
// (which showed the first tab cut at the left edge) or is cut at the right. Only a row wider than the widget even
// then is left to the tab widget's own scrolling.
void keepCaptionsWhole(QTabWidget* tabs, double marginShare = 1.0);

} // namespace TabRows
