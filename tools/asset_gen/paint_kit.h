// Small drawing helpers shared by the picture generator: soft shapes, sparkles,
// clouds, hills and a seeded random source so that every run draws the same.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <cstdint>

inline const QColor kInk(0x2A, 0x1B, 0x38);

// A tiny linear congruential generator: fixed sequence for a fixed seed.
class Rng
{
public:
    explicit Rng(std::uint32_t seed)
        : m_state(seed * 2654435761u + 1u)
    {}
    double next();  // 0 <= value < 1
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    std::uint32_t m_state;
};

QColor withAlpha(QColor c, int alpha);
QColor mix(const QColor &a, const QColor &b, double t);

// Fills a path and, when width > 0, outlines it in ink with round joins.
void fillOutlined(QPainter &p, const QPainterPath &path, const QColor &fill, double width, const QColor &ink = kInk);
void ellipseOutlined(QPainter &p, QPointF c, double rx, double ry, const QColor &fill, double width,
                     const QColor &ink = kInk);
// A thick rounded stroke from a to b, optionally with an ink rim.
void capsule(QPainter &p, QPointF a, QPointF b, double width, const QColor &fill, double rim, const QColor &ink = kInk);
void softGlow(QPainter &p, QPointF c, double r, const QColor &color);
QPainterPath starPath(QPointF c, double outer, double inner, int points, double rotation = 0);
// A five-pointed star with rounded tips.
void roundStar(QPainter &p, QPointF c, double r, const QColor &fill, double rim = 0);
// A four-pointed twinkle with curved sides.
void twinkle(QPainter &p, QPointF c, double r, const QColor &color);
QPainterPath cloudPath(QPointF c, double w, double h);
void cloud(QPainter &p, QPointF c, double w, double h, const QColor &fill);
// A band of rolling hills from y (left) to the bottom of the canvas.
void hills(QPainter &p, double width, double height, double y, double amplitude, double phase, const QColor &fill);
// Crescent moon cut by an offset disc; bright disc when cut is 0.
void moon(QPainter &p, QPointF c, double r, const QColor &fill, double cut);
void starField(QPainter &p, const QRectF &area, int count, Rng &rng, const QColor &color, double maxSize);
void vertical(QPainter &p, const QRectF &rect, const QColor &top, const QColor &bottom);
