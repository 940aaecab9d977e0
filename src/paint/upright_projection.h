#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QTransform>

class QPainter;

// Draws a picture through a perspective turn about a vertical axis (a page on
// its hinge): a transform under which every column of the picture stays an
// upright column. Each column of the result then comes from one column of
// the picture, scaled about the axis, so the picture is sampled straight from
// memory (bilinear, as QPainter's smooth transform samples it, with edges
// as soft as antialiasing draws them) instead of by QPainter's general
// projective fill, and a shade across the picture is laid on in the same
// pass. What it draws is one plain image at the painter's pixel grid.
//
// One object per moving picture: it keeps the buffer it draws into between
// frames.
class UprightProjection
{
public:
    // A shade over the picture, varying linearly from its left edge to its
    // right edge (alpha 0..1 at each), lying on the picture only.
    struct Shade
    {
        QColor color;
        qreal leftAlpha = 0;
        qreal rightAlpha = 0;
    };

    // Whether transform keeps vertical lines vertical, as draw() needs.
    [[nodiscard]] static bool keepsColumnsUpright(const QTransform &transform);
    // The box (logical, rounded out to whole pixels) a picture of `size` at
    // the origin covers through transform, inside `clip`.
    [[nodiscard]] static QRect coveredRect(const QSizeF &size, const QTransform &transform, const QRectF &clip);

    // Draws picture (premultiplied ARGB at its own pixel ratio, its top-left
    // at the origin) through transform, in the painter's coordinates, with
    // the shade, inside clip (logical). With `under` (what lies beneath the
    // clip, opaque: Format_RGB32 at the picture's pixel ratio) the part
    // drawn is composed over it into one opaque copy; else it is blended
    // onto what the painter holds. A transform that does not keep the
    // columns upright is drawn by the painter itself.
    void draw(QPainter &painter, const QImage &picture, const QTransform &transform, const Shade &shade,
              const QRectF &clip, const QImage &under = {});

    // Gives the buffer back.
    void release() { m_buffer = QImage(); }

private:
    QImage m_buffer;
};
