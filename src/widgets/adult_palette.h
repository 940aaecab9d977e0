#pragma once

#include <QColor>

// The calm, light colours of the parent area.
namespace AdultPalette {
inline const QColor kInk{0x2D, 0x20, 0x3C};          // text
inline const QColor kFrame{0x3C, 0x2C, 0x4E};        // borders, icons, active tab
inline const QColor kMuted{0x65, 0x59, 0x70};        // secondary text
inline const QColor kInactiveTab{0x68, 0x53, 0x6C};
inline const QColor kPage{0xFF, 0xF8, 0xED};
inline const QColor kHeader{0xFF, 0xF9, 0xF2};
inline const QColor kHeaderRule{0xED, 0xDF, 0xD3};
inline const QColor kTabBar{0xFF, 0xFA, 0xF4};
inline const QColor kTabBarRule{0xE6, 0xD8, 0xCB};
inline const QColor kCard{0xFF, 0xFD, 0xF8};
inline const QColor kLedge{0xE5, 0xD0, 0xB8};
inline const QColor kHighlight{0xFF, 0xD8, 0x6B};
inline const QColor kAccent{0xFF, 0x9B, 0x4A};
inline const QColor kDivider{0xEA, 0xDE, 0xD5};
inline const QColor kWarning{0xB4, 0x3A, 0x3A};      // actions that take something away
}  // namespace AdultPalette
