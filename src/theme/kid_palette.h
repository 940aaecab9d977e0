#pragma once

#include "theme/tokens.h"

#include <QColor>
#include <QList>

// Colours of the child side that belong to one widget or one screen; the
// shared ones (ink, cream, the pastels, the sticker faces) are in T.
namespace KidPalette {

// Kid buttons: the quiet face and a primary button that cannot be pressed.
inline const QColor kQuietTop{0x5A, 0x48, 0x84};  // bottom T::kNightFace, ledge T::kNightLedge
inline const QColor kQuietLabel{0xFF, 0xF1, 0xDC};
inline const QColor kDisabledFace{0x50, 0x43, 0x61};
inline const QColor kDisabledLabel{0xF0, 0xDF, 0xDC};
inline const QColor kDisabledBorder{0x6D, 0x5B, 0x73};
inline const QColor kChipLabel{0xFF, 0xF1, 0xDB};

// Night panels and the kid modal: face top and bottom, the scrim behind.
inline const QColor kPanelTop{0x4A, 0x3A, 0x70};
inline const QColor kPanelBottom{0x30, 0x25, 0x49};
inline const QColor kModalBottom{0x33, 0x27, 0x53};
inline const QColor kScrim{0x12, 0x0E, 0x20, 191};

// The PIN pad and its screens.
inline const QColor kPinIconKeyTop{0xE9, 0xDC, 0xF7};  // bottom T::kLilac
inline const QColor kPinIconKeyLedge{0x8E, 0x74, 0xB8};
inline const QColor kPinError{0xE0, 0x60, 0x4A};
inline const QColor kPinLockDisc{0xE4, 0xDA, 0xFF};
inline const QColor kPinHint{0x6E, 0x5E, 0x7E};

// Book covers: frame, shade under the title, the story cover's drop shadow
// and its shade top and bottom, the turning cover's edge and shadow.
inline const QColor kCoverFrame{0x30, 0x2A, 0x45};
inline const QColor kCoverShade{0x12, 0x0E, 0x22, 217};
inline const QColor kStoryCoverShadow{0x10, 0x0B, 0x1D, 0xAA};
inline const QColor kStoryCoverShadeTop{0x19, 0x14, 0x2D};
inline const QColor kStoryCoverShadeBottom{0x19, 0x14, 0x29};
inline const QColor kCoverTurnEdge{0xE0, 0xBC, 0x89};  // from T::kParchment
inline const QColor kCoverTurnShadow{0x19, 0x13, 0x28, 0x88};
// A picture still loading: a diagonal of three night tones.
inline const QColor kArtPlaceholder[3] = {QColor(0x3A, 0x33, 0x58), QColor(0x2A, 0x24, 0x44), QColor(0x33, 0x2B, 0x4C)};

// The guide and its bubble.
inline const QColor kGuideText{0x36, 0x29, 0x3D};
inline const QColor kGuideBubbleBottom{0xFF, 0xF0, 0xD9};  // top T::kCreamTop
inline const QColor kGuideShadow{0x26, 0x14, 0x2A, 85};

inline const QColor kProgressTrack{0xF3, 0xE1, 0xC6};
// The five bars of the voice level, left to right.
inline const QColor kWaveBars[5] = {T::kAmber, QColor(0xFF, 0x8F, 0xB1), T::kSeaGreen, QColor(0x7F, 0xB6, 0xF5),
                                    QColor(0xB7, 0x92, 0xF0)};

// The scenes' shades over their backdrops, top to bottom: the home scene of
// a story theme, the bedtime home, story and other scenes.
inline const QList<QColor> kThemedHomeShade{QColor(0x11, 0x11, 0x24, 166), QColor(0x11, 0x11, 0x24, 61),
                                            QColor(0x11, 0x13, 0x21, 169), QColor(0x13, 0x14, 0x24, 214)};
inline const QList<QColor> kHomeShade{QColor(0x16, 0x14, 0x2A, 205), QColor(0x24, 0x19, 0x32, 98),
                                      QColor(0x1B, 0x14, 0x29, 196), QColor(0x1B, 0x14, 0x28, 240)};
inline const QList<QColor> kStoryShade{QColor(0x19, 0x17, 0x2C, 242), QColor(0x20, 0x18, 0x2C, 232)};
inline const QList<QColor> kNightWashShade{QColor(0x19, 0x17, 0x2C, 201), QColor(0x17, 0x17, 0x2E, 232)};

// Screens.
inline const QColor kBindRule{0xDE, 0xC5, 0xA9};  // the binding's stitched rule
inline const QColor kBindGlow{0x71, 0x57, 0x85};
inline const QColor kBindPaperEdge{0xEA, 0xCB, 0x9A};  // the paper's gradient: edge, T::kParchment, light
inline const QColor kBindPaperLight{0xFF, 0xF8, 0xE5};
inline const QColor kFinishShadow{0x14, 0x0A, 0x1E};
inline const QColor kFinishIcon{0x6C, 0x41, 0x73};
inline const QColor kCoachGlow{0xFF, 0xB8, 0x4D};
inline const QColor kWelcomeGlow{0xFF, 0xC8, 0x5A};
inline const QColor kMeterPanel{0xFF, 0xF4, 0xDF};
inline const QColor kReaderTurnShade{0x21, 0x18, 0x31};
inline const QColor kFavoriteHeart{0x9F, 0x39, 0x4E};
// The sticker album: an earned card's bottom, and the dark card of one not
// earned yet with its badge, icon, name and how-to text.
inline const QColor kAlbumCardBottom{0xFF, 0xE3, 0xB0};
inline const QColor kAlbumCardDark{0x2E, 0x24, 0x48};
inline const QColor kAlbumBadgeDark{0x3F, 0x33, 0x5E};
inline const QColor kAlbumBadgeDarkBorder{0x6E, 0x5C, 0x93};
inline const QColor kAlbumIconDark{0x8C, 0x7A, 0xAF};
inline const QColor kAlbumNameDark{0xE8, 0xDB, 0xF5};
inline const QColor kAlbumHowDark{0xBF, 0xAF, 0xD6};

}  // namespace KidPalette
