// Scene backdrops, drawn on a 1200 x 800 canvas; content is laid over them,
// so they keep their busiest parts near the edges.
#pragma once

#include <QPainter>

void drawNook(QPainter &p);
void drawNightWash(QPainter &p);
void drawFirefliesForest(QPainter &p);
void drawCloudStation(QPainter &p);
void drawStarHangar(QPainter &p);
