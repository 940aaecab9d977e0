#pragma once

class QAbstractScrollArea;

// The two looks of a scroll view's bars: a thin rounded handle on a clear
// track, without arrows, in the kid side's cream over the sky or the parent
// area's tan over the page. The view, its viewport and (for a QScrollArea,
// once given) its content stay transparent, and the view takes no keyboard
// focus of its own.
enum class ScrollLook { kid, adult };

void applyScrollLook(QAbstractScrollArea *area, ScrollLook look);
