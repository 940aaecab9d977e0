#pragma once

#include <QImage>

// The child side's panels, fields, tiles, guide and scenes, at `scale` times the logical size.
QImage kidPanelsSheet(qreal scale);
QImage kidSceneSheet(qreal scale);
QImage storyStageSheet(qreal scale);
