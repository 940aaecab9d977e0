// The characters: the bedtime guide in its eight moods, the three theme
// partners, and the small animals of the story pictures.
#pragma once

#include <QPainter>
#include <QPointF>

enum class GuideMood { wave, ask, listen, think, surprise, cheer, retry, rest };

// Each draws on a transparent 512 x 512 canvas.
void drawGuide(QPainter &p, GuideMood mood);
void drawLulu(QPainter &p);
void drawDuoduo(QPainter &p);
void drawKaka(QPainter &p);

// The animals stand with their feet at `feet`; scale 1 is about 200 px tall.
enum class RabbitPose { stand, sit, climb, dance };
void drawRabbit(QPainter &p, QPointF feet, double scale, RabbitPose pose, bool lookUp = false);
void drawBear(QPainter &p, QPointF feet, double scale, bool dance = false);
void drawBird(QPainter &p, QPointF centre, double scale, const QColor &feathers, bool facingLeft = false);
void drawWhale(QPainter &p, QPointF centre, double scale);
void drawCat(QPainter &p, QPointF feet, double scale);
