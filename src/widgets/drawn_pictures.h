#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Pictures the application names but does not ship as files yet, drawn in
// code so every screen has its guide and its backdrop: the bedtime guide's
// eight mood pictures, the three theme partners and the scene backdrops.
// Each is drawn at the asked size; an unknown path gives a null image.
class DrawnPictures
{
public:
    // The picture at an asset path ("assets/images/mascot-ask.png", …):
    // the bundled file when there is one, else the drawn stand-in.
    [[nodiscard]] static QImage picture(const QString &assetPath, QSize size);
    [[nodiscard]] static QImage drawn(const QString &assetPath, QSize size);

    DrawnPictures() = delete;
};
