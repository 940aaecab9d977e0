#pragma once

#include "theme/kid_palette.h"
#include "ui/widget.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>

class AnimationController;
class StoryIllustration;

// The reader's page turn: lies over the page view, which has already jumped
// to the new page, and swings the page being left away on a hinge (its left
// edge when turning on, its right edge when turning back) in perspective,
// with a shade that deepens as it turns, following the reader's animation
// from 0 to 1. At the end the page stands edge-on and hides nothing. Takes no
// touches and is hidden from assistive technologies.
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
        QString picture;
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
    // The page is drawn once (at the screen's pixel density) and each frame
    // only transforms it and lays the shade over it.
    void ensureShot();

    Props m_props;
    StoryIllustration *m_page;
    QMetaObject::Connection m_tick;
    QPixmap m_shot;  // the page being left, as shown; null until drawn or after a change
    QImage m_shade;  // one row of the shade at full strength, darkest at the right
};
