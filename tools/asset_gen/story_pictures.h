// Story-seed card pictures (720 x 490) and the pictures of the demonstration
// story (1024 x 768).
#pragma once

#include <QPainter>

void drawSeedAdventure(QPainter &p);
void drawSeedMystery(QPainter &p);
void drawSeedFunny(QPainter &p);
void drawSeedTransform(QPainter &p);
void drawSeedKindness(QPainter &p);

void drawRabbitLadder(QPainter &p);
void drawRabbitMeadow(QPainter &p);
void drawForest(QPainter &p);
void drawSailboat(QPainter &p);
