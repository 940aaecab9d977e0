#pragma once

#include "paint/upright_projection.h"
#include "theme/kid_palette.h"
#include "ui/widget.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>

class AnimationController;

// The reader's page turn: lies over the page view, which has already jumped
// to the new page, and swings the page being left away on a hinge (its left
// edge when turning on, its right edge when turning back) in perspective,
// with a shade that deepens as it turns, following the reader's animation
// from 0 to 1. At the end the page stands edge-on and hides nothing. Takes no
// touches and is hidden from assistive technologies.
//
// Both pages are the page view's own: each is drawn once when the turn
// starts (again only when its picture changes), and each frame turns the
// one and shows the other beneath, in the part of the stage that changed.
// While the arriving page is opaque the turn covers the stage itself, so
// nothing under it is painted again frame after frame.
class ReaderPageTurn : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kPerspective = 0.0007;
    static constexpr double kShadeAlpha = 0.55;
    inline static const QColor kShade = KidPalette::kReaderTurnShade;
    static constexpr const char *kHingeKey = "reader-page-hinge";

    struct Props
    {
        QPointer<AnimationController> animation;
        // The page view's page being left and the one turned to.
        QPointer<QWidget> leaving;
        QPointer<QWidget> arriving;
        bool forward = true;
    };

    explicit ReaderPageTurn(Props props, QWidget *parent = nullptr);
    ~ReaderPageTurn() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The eased turn at an animation value (ease-in-out cubic).
    [[nodiscard]] static double turnAt(double v);
    // The transform of the page at an animation value, for an area.
    [[nodiscard]] static QTransform transformAt(double v, bool forward, const QRectF &area);
    // The shade's alpha (0..1) at an animation value.
    [[nodiscard]] static double shadeAt(double v);
    [[nodiscard]] double value() const;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Draws what is missing of the two pages (at the screen's pixel density).
    void ensureShots();
    // A new animation value: repaints where the page was and is.
    void tick();
    void forgetShots();
    [[nodiscard]] QRect coveredAt(double v) const;
    [[nodiscard]] QImage shotOf(QWidget *page) const;

    Props m_props;
    QMetaObject::Connection m_tick;
    QList<QMetaObject::Connection> m_pictureWatches;
    QImage m_leaving;   // the page being left, as shown; null until drawn or after a change
    QImage m_arriving;  // the page beneath, when it covers the stage; else null
    bool m_arrivingDrawn = false;
    UprightProjection m_projection;
    QRect m_painted;  // what the last frame covered
};
