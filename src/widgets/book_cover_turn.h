#pragma once

#include "ui/widget.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <optional>

class AnimationController;
class KidScene;
class PaintLayer;
class QGraphicsOpacityEffect;
class StoryBookCover;

// The opening of a book: over the story scene, which fades out between 12 %
// and 84 % of the caller's animation, the cover swings open about its spine
// (left edge) in perspective, shows its plain back once past a quarter turn,
// stops at 0.93 of a half turn and fades out over the last 40 % of the eased
// turn. Fills its parent and takes no touches. The caller owns the animation
// and removes the widget when it is done.
class BookCoverTurn : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kPerspective = 0.0014;
    static constexpr qreal kMaxTurn = 0.93;  // of π

    struct Props
    {
        QPointer<AnimationController> animation;
        QString hingeKey;
        std::optional<QString> heroId;
        QString title;
        QString coverUrl;
        QString author;
    };

    explicit BookCoverTurn(Props props, QWidget *parent = nullptr);
    ~BookCoverTurn() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The cover's box for an area.
    [[nodiscard]] static QRectF coverBox(QSizeF area);
    // The turn at an animation value: the angle (radians), whether the back
    // shows, the layer's opacity and the scene's opacity.
    [[nodiscard]] static qreal angleAt(double t);
    [[nodiscard]] static bool backShownAt(double t);
    [[nodiscard]] static qreal layerOpacityAt(double t);
    [[nodiscard]] static qreal sceneOpacityAt(double t);
    // The transform of the turning layer at t for a cover box.
    [[nodiscard]] static QTransform transformAt(double t, const QRectF &box);

    [[nodiscard]] StoryBookCover *cover() const { return m_cover; }
    [[nodiscard]] KidScene *scene() const { return m_scene; }
    [[nodiscard]] double value() const;

    static void paintBack(QPainter &painter, const QRectF &box);

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void tick();
    void place();
    void paintTurn(QPainter &painter);

    Props m_props;
    KidScene *m_scene;
    QGraphicsOpacityEffect *m_sceneOpacity;
    StoryBookCover *m_cover;
    PaintLayer *m_hinge;
    QImage m_front;
    QMetaObject::Connection m_tick;
};
