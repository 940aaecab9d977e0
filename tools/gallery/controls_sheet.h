#pragma once

#include <QImage>

// Kid buttons, round buttons, the PIN pad and dots at `scale` times the logical size.
QImage kidControlsSheet(qreal scale);
// The parent-area kit: a tab page and a sub-page with cards, rows and fields.
QImage adultKitSheet(qreal scale);
