#pragma once

// The small pieces of the sign-in page: the brand with its twinkling stars,
// the warm glow behind the guide and the round lock badge of the card.
#include "base/early_value.h"
#include "theme/tokens.h"
#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QImage>
#include <QPointer>
#include <QString>

class AnimationController;
class OutlinedTitle;

namespace signin {

// One twinkling amber star, turned by -0.2 rad. After its start delay it
// fades between 0.45 and 1 over 2600 ms and back, for as long as it lives;
// under reduce motion it stays fully opaque. Takes no input. The fade moves
// in kTwinkleSteps even steps, each drawn once from a picture of the star
// made once: a frame that would show the same step draws nothing.
class Star : public Widget
{
    Q_OBJECT
public:
    static constexpr int kTwinkleMs = 2600;
    static constexpr int kTwinkleSteps = 32;
    // A slow fade needs no more frames than this (the stars share them).
    static constexpr int kTwinkleFrameMs = 66;

    struct Props
    {
        qreal size = 16;
        int delayMs = 0;
    };

    explicit Star(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // 0.45 + 0.55 × easeInOut(twinkle), to the nearest of the steps; 1
    // under reduce motion.
    [[nodiscard]] qreal opacity() const;
    [[nodiscard]] AnimationController *twinkle() const { return m_twinkle; }
    // The box a star of `size` needs for its turned icon.
    [[nodiscard]] static qreal boxSide(qreal size);

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void afterFirstShow() override;
    void mediaChanged() override;

private:
    void startTwinkle();
    // The step of the fade now: 0 (faintest) to kTwinkleSteps (opaque).
    [[nodiscard]] int step() const;

    Props m_props;
    AnimationController *m_twinkle = nullptr;
    bool m_delayPassed = false;
    int m_shownStep = -1;
    QImage m_picture;  // the star at full opacity, at the density it was drawn for
};

// The product title "Pelloria" in outlined display letters with three stars
// around it, and the slogan below, 6 apart. Ignores the platform text scale
// and is one heading for assistive technologies.
class Brand : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        qreal titleSize = T::Type::brandLarge;
        qreal sloganSize = T::Type::headline;
    };

    static constexpr qreal kSloganGap = 6;

    explicit Brand(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] OutlinedTitle *title() const { return m_title; }
    [[nodiscard]] QList<Star *> stars() const { return m_stars; }
    // The title's box in this widget's coordinates.
    [[nodiscard]] QRectF titleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QSizeF titleSize() const;
    [[nodiscard]] QMarginsF starRoom() const;
    void place();

    Props m_props;
    OutlinedTitle *m_title;
    QList<Star *> m_stars;
};

// A warm radial disc of the given diameter with its child centred on it.
// Hidden from assistive technologies (the child keeps its own node).
class Glow : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        qreal diameter = 160;
        // Owned by the glow once given.
        QWidget *child = nullptr;
    };

    explicit Glow(Props props, QWidget *parent = nullptr);
    void setDiameter(qreal diameter);
    [[nodiscard]] qreal diameter() const { return m_props.diameter; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    // Reads nothing but its arguments: it runs on the thread pool.
    [[nodiscard]] static QImage drawDisc(qreal diameter, qreal dpr);
    // Whether a drawn disc is the one this glow shows at that density.
    [[nodiscard]] bool discFits(const QImage &disc, qreal dpr) const;

    Props m_props;
    QPointer<QWidget> m_child;
    // The disc drawn once at the density it is shown at: the guide drifting
    // above it repaints parts of it many times. It is drawn on the thread
    // pool from build() on, beside the rest of the page's work, and taken
    // when first painted.
    QImage m_disc;
    EarlyValue<QImage> m_discMaking;
};

// A round badge holding an icon at 0.48 of its diameter, with an ink border
// and a hard ledge 3 below (inside the widget's box). Hidden from assistive
// technologies.
class RoundGlyph : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        KI icon = KI::lock;
        QColor color;
        qreal diameter = 54;
    };

    explicit RoundGlyph(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
};

}  // namespace signin
