#pragma once

#include "ui/widget.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <optional>

class AnimationController;
class KidScene;
class Mascot;
class PaintLayer;
class StoryBookCover;

// The stage while the book is being finished: an open book whose cover
// swings shut over its title page as the binding motion runs (0 open, 1
// closed), with the cheering guide beside it. Under reduce motion only the
// closed cover shows. The scene only draws; the story screen owns the motion.
class BindingScene : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        AnimationController *motion = nullptr;
        QString title;
        QString coverAsset;
        QString nickname;
    };

    // Where the book and the guide stand in an area.
    struct Geometry
    {
        QRectF book;
        QRectF guide;
    };
    [[nodiscard]] static Geometry geometryFor(QSizeF area, bool landscape);

    // The cover leaf's hinge angle for a motion value (eased inside).
    [[nodiscard]] static qreal hingeAngle(double motion);
    // Whether the leaf shows the cover's front at that angle.
    [[nodiscard]] static bool frontShown(qreal angle) { return angle <= M_PI / 2; }

    // The paper page of the book: the title page, or the ruled inside of the cover.
    static void paintPaper(QPainter &painter, const QRectF &page, const std::optional<QString> &title);

    explicit BindingScene(Props props, QWidget *parent = nullptr);
    ~BindingScene() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] StoryBookCover *cover() const { return m_cover; }
    [[nodiscard]] Mascot *guide() const { return m_guide; }
    // Whether the hinged book is drawn (motion on and not yet closed).
    [[nodiscard]] bool closing() const;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    void mediaChanged() override;

private:
    void place();
    void tick();
    void paintBook(QPainter &painter);
    [[nodiscard]] double motionValue() const;

    Props m_props;
    QPointer<AnimationController> m_motion;
    KidScene *m_scene;
    QWidget *m_content;
    PaintLayer *m_glow;
    StoryBookCover *m_cover;
    PaintLayer *m_book;
    Mascot *m_guide;
    QImage m_front;
    QRectF m_bookRect;
};
