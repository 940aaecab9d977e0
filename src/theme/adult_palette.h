#pragma once

#include <QColor>

// The calm, light colours of the parent area. Text is T::kText and
// T::kMuted, the accent T::kAccent, as on the child side.
namespace AdultPalette {
inline const QColor kFrame{0x3C, 0x2C, 0x4E};  // borders, icons, active tab
inline const QColor kInactiveTab{0x68, 0x53, 0x6C};
inline const QColor kPage{0xFF, 0xF8, 0xED};
inline const QColor kHeader{0xFF, 0xF9, 0xF2};
inline const QColor kHeaderRule{0xED, 0xDF, 0xD3};
inline const QColor kTabBar{0xFF, 0xFA, 0xF4};
inline const QColor kTabBarRule{0xE6, 0xD8, 0xCB};
inline const QColor kCard{0xFF, 0xFD, 0xF8};
inline const QColor kLedge{0xE5, 0xD0, 0xB8};
inline const QColor kHighlight{0xFF, 0xD8, 0x6B};
inline const QColor kDivider{0xEA, 0xDE, 0xD5};
inline const QColor kWarning{0xB4, 0x3A, 0x3A};  // actions that take something away
inline const QColor kOffline{0xE4, 0xDC, 0xE6};  // a device that is not connected
inline const QColor kChosen{0xFF, 0xF1, 0xC9};   // the chosen entry of a menu
inline const QColor kScrollHandle{0xD9, 0xC9, 0xBA};
inline const QColor kAiLabelBorder{0xE2, 0xC7, 0x9F};
inline const QColor kToggleOff{0xE4, 0xD9, 0xDB};  // a switch that is off

// Buttons: face top, face bottom, label, ledge.
inline const QColor kPrimaryTop{0x7A, 0x5C, 0x98};
inline const QColor kPrimaryLedge{0x3A, 0x27, 0x52};  // bottom is T::kPlum, label T::kWhite
inline const QColor kDisabledTop{0xE5, 0xD8, 0xE6};
inline const QColor kDisabledBottom{0xE0, 0xD2, 0xE2};
inline const QColor kDisabledLabel{0x6E, 0x60, 0x70};
inline const QColor kDisabledBorder{0xCD, 0xBD, 0xCF};  // border and ledge
inline const QColor kOutlineBottom{0xFF, 0xEB, 0xD0};   // top is T::kCreamTop
inline const QColor kOutlineLabel{0x38, 0x26, 0x42};
inline const QColor kDangerTop{0xFD, 0xEE, 0xEC};
inline const QColor kDangerBottom{0xF9, 0xE9, 0xE7};
inline const QColor kDangerLabel{0x85, 0x2B, 0x3B};
inline const QColor kDangerLedge{0xE2, 0xB9, 0xB6};

// Status pills: an open task, a finished one.
inline const QColor kOpenFill{0xFF, 0xE2, 0xA6};
inline const QColor kOpenBorder{0xE3, 0xA8, 0x3C};
inline const QColor kDoneFill{0xD4, 0xF1, 0xD6};
inline const QColor kDoneBorder{0x6F, 0xBF, 0x7E};
}  // namespace AdultPalette
