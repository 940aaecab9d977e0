#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

// Paints the flat little picture of one idea key in a main and an accent
// colour over a square box. Keys without a drawing of their own get a star.
class IdeaArtPainter
{
public:
    IdeaArtPainter(QString key, QColor main, QColor accent);

    [[nodiscard]] const QString &key() const { return m_key; }

    // Paints into the square (0, 0)–(side, side).
    void paint(QPainter &painter, qreal side) const;
    [[nodiscard]] bool shouldRepaint(const IdeaArtPainter &old) const;

    // Fills a ten-point star about center, point 0 straight up.
    static void drawStar(QPainter &painter, QPointF center, const QColor &paint, qreal outer, qreal inner);

private:
    QString m_key;
    QColor m_main;
    QColor m_accent;
};
