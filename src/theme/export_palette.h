#pragma once

#include <QColor>

// The colours of the exported book pages and the poster.
namespace ExportPalette {
// Book pages: the cover page and the story pages.
inline const QColor kCoverPage{0x22, 0x1C, 0x3D};
inline const QColor kCoverTitle{0xFF, 0xF3, 0xDC};
inline const QColor kCoverFooter{0xE0, 0xCE, 0xB6};
inline const QColor kPictureWaiting{0x33, 0x29, 0x5A};  // behind a cover picture
inline const QColor kPage{0xFF, 0xFA, 0xF1};
inline const QColor kPagePictureWaiting{0xEA, 0xDF, 0xCC};
inline const QColor kPageFooter{0x7A, 0x6A, 0x85};

// The poster: background top, middle and bottom, the cover's shade and
// frame, the header texts, the page cards and their badges, the closing line.
inline const QColor kPosterTop{0x28, 0x21, 0x48};
inline const QColor kPosterMiddle{0x1A, 0x16, 0x33};
inline const QColor kPosterBottom{0x14, 0x11, 0x28};
inline const QColor kPosterShade{0x12, 0x0E, 0x24};
inline const QColor kPosterFrame{0xD9, 0xB2, 0x77};
inline const QColor kPosterTitle{0xFF, 0xF5, 0xE0};
inline const QColor kPosterAuthor{0xFF, 0xE4, 0xB5};
inline const QColor kPosterNotice{0xE2, 0xD0, 0xB8};
inline const QColor kPosterCard{0xFF, 0xF8, 0xED};
inline const QColor kPosterCardPictureWaiting{0xE7, 0xDB, 0xC8};
inline const QColor kPosterBadgeText{0xFF, 0xF2, 0xD8};
inline const QColor kPosterEnd{0xE6, 0xD4, 0xC0};
}  // namespace ExportPalette
