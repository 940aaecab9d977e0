#pragma once

#include <QImage>

// Icons, progress indicators and idea badges at `scale` times the logical size.
QImage kitSheet(qreal scale);
