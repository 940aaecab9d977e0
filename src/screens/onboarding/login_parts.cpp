/*
 * Supplies decorative pieces for the sign-in screens: a twinkling star, a brand block with such
 * stars around its title, a glow behind a child widget and a round icon badge. Setters store new
 * values and ask for a rebuild, build() settles size and contents, and paint() draws from what is
 * stored. The star and the glow hold their drawing in an image made for one pixel density, and
 * paint() makes it anew when the painter's density differs. The stars' sizes and offsets are
 * fractions of the title size, so their arrangement holds at any scale.
 */
#include "screens/onboarding/login_parts.h"

#include "base/clock.h"
#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "screens/onboarding/onboarding_look.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/semantics.h"
#include "widgets/outlined_title.h"

#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

namespace {

constexpr qreal kStarTurn = -0.2;
constexpr qreal kStarLowOpacity = 0.45;

// One star's place relative to the title. A negative side offset lies outside the title's edge,
// and a negative top lies above it.
struct BrandStarPlace
{
    qreal size;  // × title size
    int delayMs;
    bool fromRight;  // placed by its right edge instead of its left
    qreal side;      // left or right offset, × title size
    qreal top;       // × title size
};

// At a title size of 100 the first star is 26 in size, starts 82 left of the title and 26 above
// its top. starRoom() repeats the largest offsets, so a star moved further out needs more room
// there.
constexpr BrandStarPlace kBrandStars[] = {
    {0.26, 0, false, -0.82, -0.26},
    {0.20, 900, true, -0.72, 0.46},
    {0.14, 1700, true, -0.46, -0.5},
};

// Measuring and painting both start from these props, so the size hint matches what is drawn.
TextPainter::Props brandSloganProps(qreal size)
{
    return {.text = QStringLiteral("孩子讲故事，AI 来画"),
            .style = T::sans(size, {.color = T::kCream, .weight = 700}),
            .alignment = Qt::AlignHCenter,
            .maxLines = 2};
}

}  // namespace

namespace signin {

// ---------------------------------------------------------------------------
// Star

Star::Star(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    requestBuild();
}

void Star::setProps(Props props)
{
    m_props = props;
    updateGeometry();
    requestBuild();
}

// A square turned by 0.2 rad needs cos 0.2 + sin 0.2 = 0.980 + 0.199 = 1.179 times its side, which
// gives the factor 1.18.
qreal Star::boxSide(qreal size)
{
    // The icon's square turned by 0.2 rad stays inside 1.15 × size × 1.18.
    return std::ceil(KidIcon::boxSize(KI::star, size).width() * 1.18);
}

// The eased animation value is rounded to a whole step, so that small changes need no repaint.
// With reduced motion, or before the animation exists, the last step is given and the star is
// fully bright.
int Star::step() const
{
    if (reduceMotion() || !m_twinkle)
        return kTwinkleSteps;
    return qRound(kTwinkleSteps * Curve::easeInOut()(m_twinkle->value()));
}

qreal Star::opacity() const
{
    // The first step gives 0.45 and the last gives 1; halfway it is 0.725.
    return kStarLowOpacity + (1.0 - kStarLowOpacity) * step() / kTwinkleSteps;
}

void Star::build()
{
    const int side = int(boxSide(m_props.size));
    setFixedSize(side, side);
    // The picture depends on the size, so it is dropped and paint() makes a new one. The step -1
    // equals no real step, so the next animation value counts as a change.
    m_picture = {};
    m_shownStep = -1;
    // The motion setting may have changed since the last build. A running twinkle is stopped when
    // motion is reduced, and taken up again later only if the star's delay has already passed.
    if (reduceMotion() && m_twinkle)
        m_twinkle->stop();
    else if (m_delayPassed && m_twinkle && !m_twinkle->isAnimating())
        startTwinkle();
    markNeedsPaint();
}

void Star::mediaChanged()
{
    requestBuild();
}

void Star::afterFirstShow()
{
    QPointer<Star> self(this);
    // The wait starts at the first show. The three brand stars wait 0, 900 and 1700 ms, so they do
    // not twinkle in time with one another.
    Clock::instance().singleShot(m_props.delayMs, this, [self] {
        if (!self)
            return;
        self->m_delayPassed = true;
        self->startTwinkle();
    });
}

void Star::startTwinkle()
{
    if (reduceMotion())
        return;
    // The animation is made at the first start and used again after a stop, so the signal is
    // connected once.
    if (!m_twinkle) {
        m_twinkle = new AnimationController(this, kTwinkleMs);
        m_twinkle->setFrameInterval(kTwinkleFrameMs);
        connect(m_twinkle, &AnimationController::valueChanged, this, [this] {
            // The value moves more often than the rounded step does; a repaint is asked for only
            // when the step differs from the one painted last.
            if (step() != m_shownStep)
                markNeedsPaint();
        });
    }
    m_twinkle->repeat(true);
}

void Star::paint(QPainter &painter)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Twinkling changes only the opacity, so the turned icon is drawn once into an image and used
    // again until the size or the pixel density changes.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != dpr) {
        m_picture = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        const QSizeF icon = KidIcon::boxSize(KI::star, m_props.size);
        // The origin moves to the middle before the turn, and the icon is then drawn from minus
        // half its size. This makes it turn about its own centre.
        p.translate(QRectF(rect()).center());
        p.rotate(qRadiansToDegrees(kStarTurn));
        KidIcon::paintIcon(p, KI::star, m_props.size, OnboardingLook::kStar,
                           QPointF(-icon.width() / 2, -icon.height() / 2));
    }
    m_shownStep = step();
    painter.setOpacity(opacity());
    painter.drawImage(QPointF(0, 0), m_picture);
}

// ---------------------------------------------------------------------------
// Brand

Brand::Brand(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The brand keeps its size whatever the platform's text size.
    MediaScope::attach(this)->setTextScale(1.0);
    m_title = new OutlinedTitle({.text = QStringLiteral("Pelloria"), .size = m_props.titleSize}, this);
    // The stars are kept in the order of kBrandStars, since build() and place() look up a star's
    // entry by its index.
    for (const BrandStarPlace &place : kBrandStars)
        m_stars << new Star({.size = place.size * m_props.titleSize, .delayMs = place.delayMs}, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    requestBuild();
}

void Brand::setProps(Props props)
{
    m_props = props;
    updateGeometry();
    requestBuild();
}

QSizeF Brand::titleSize() const
{
    const OutlinedTitle::Props title = m_title->props();
    // An unlimited width measures the title without wrapping, and the text scale of 1 agrees with
    // the one set in the constructor.
    return OutlinedTitle::measure(title, std::numeric_limits<qreal>::infinity(), 1.0);
}

QMarginsF Brand::starRoom() const
{
    // Room for the stars around the title, the same on both sides so that
    // the title stays centred.
    const qreal a = m_props.titleSize;
    // 0.82 is the largest side offset in kBrandStars and 0.5 the largest offset above the title.
    // No room is kept below, where the slogan follows.
    return {0.82 * a, 0.5 * a, 0.82 * a, 0};
}

QRectF Brand::titleRect() const
{
    const QSizeF title = titleSize();
    const QMarginsF room = starRoom();
    return {(width() - title.width()) / 2, room.top(), title.width(), title.height()};
}

QSize Brand::sizeHint() const
{
    const QSizeF title = titleSize();
    const QMarginsF room = starRoom();
    TextPainter slogan(brandSloganProps(m_props.sloganSize));
    slogan.layout();
    const qreal width = std::max(title.width() + room.left() + room.right(), slogan.width());
    // The last 4 px hold the slogan's shadow, whose lowest copy is drawn 3.5 below the text.
    return QSize(qCeil(width), qCeil(room.top() + title.height() + kSloganGap + slogan.height() + 4));
}

void Brand::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText,
                          .label = QStringLiteral("Pelloria，孩子讲故事，AI 来画"),
                          .heading = true});
    OutlinedTitle::Props title = m_title->props();
    title.size = m_props.titleSize;
    title.color = T::kCream;
    title.outline = T::kInk;
    m_title->setProps(title);
    for (int i = 0; i < m_stars.size(); ++i) {
        // The star's props are copied first, so its delay is kept while the size follows the
        // title.
        Star::Props star = m_stars.at(i)->props();
        star.size = kBrandStars[i].size * m_props.titleSize;
        m_stars.at(i)->setProps(star);
    }
    updateGeometry();
    place();
    markNeedsPaint();
}

void Brand::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void Brand::place()
{
    const QRectF title = titleRect();
    m_title->setGeometry(title.toAlignedRect());
    const qreal a = m_props.titleSize;
    for (int i = 0; i < m_stars.size(); ++i) {
        const BrandStarPlace &place = kBrandStars[i];
        Star *star = m_stars.at(i);
        const qreal side = Star::boxSide(place.size * a);
        // The star's icon box is centred in its widget; place by the icon box.
        const qreal icon = KidIcon::boxSize(KI::star, place.size * a).width();
        const qreal inset = (side - icon) / 2;
        // With a title size of 100, a right edge at 300 and an icon box 23 wide, the second star
        // gets 300 + 72 - 23 = 349. Its right edge is then at 372, 72 beyond the title.
        const qreal left = place.fromRight ? title.right() - place.side * a - icon : title.left() + place.side * a;
        const qreal top = title.top() + place.top * a;
        // The widget is larger than the icon to leave room for the turn, so half the difference is
        // taken off to put the icon itself at the wanted place.
        star->move(qRound(left - inset), qRound(top - inset));
        star->raise();
    }
}

void Brand::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF title = titleRect();
    TextPainter slogan(brandSloganProps(m_props.sloganSize));
    // The slogan is laid out at the real width, which centres it under the title and lets it wrap
    // to its second line when the widget is narrow.
    slogan.layout(width());
    const QPointF at(0, title.bottom() + kSloganGap);
    // A soft dark shadow: a few faint copies around a point just below.
    TextPainter shadow(brandSloganProps(m_props.sloganSize));
    TextPainter::Props shadowProps = shadow.props();
    shadowProps.style.color = T::withAlpha(OnboardingLook::kSloganShadow, 60);
    shadow.setProps(shadowProps);
    shadow.layout(width());
    for (const QPointF offset : {QPointF(0, 2), QPointF(1, 2.5), QPointF(-1, 2.5), QPointF(0, 3.5)})
        shadow.paint(painter, at + offset);
    slogan.paint(painter, at);
}

// ---------------------------------------------------------------------------
// Glow

Glow::Glow(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
    , m_child(props.child)
{
    // The glow becomes the child's parent, so Qt deletes the child together with it.
    if (m_child)
        m_child->setParent(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    requestBuild();
}

void Glow::setDiameter(qreal diameter)
{
    m_props.diameter = diameter;
    updateGeometry();
    requestBuild();
}

QSize Glow::sizeHint() const
{
    const int side = qCeil(m_props.diameter);
    return {side, side};
}

void Glow::build()
{
    setFixedSize(sizeHint());
    place();
    if (const qreal dpr = devicePixelRatioF(); !discFits(m_disc, dpr)) {
        m_disc = QImage();
        // The disc is prepared ahead of the paint that needs it. The function captures the
        // diameter and the density by value, so it does not depend on the widget or on later
        // changes to its props.
        m_discMaking = EarlyValue<QImage>([diameter = m_props.diameter, dpr] { return drawDisc(diameter, dpr); });
    }
    markNeedsPaint();
}

void Glow::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void Glow::place()
{
    if (!m_child)
        return;
    QSize child = m_child->sizeHint();
    // A child without a size hint keeps the size it already has, and is centred with that.
    if (child.isEmpty())
        child = m_child->size();
    m_child->setGeometry(QRect(QPoint((width() - child.width()) / 2, (height() - child.height()) / 2), child));
}

QImage Glow::drawDisc(qreal diameter, qreal dpr)
{
    const QSizeF side(diameter, diameter);
    QImage disc((side * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    disc.setDevicePixelRatio(dpr);
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), side);
    QRadialGradient glow(area.center(), diameter / 2);
    glow.setColorAt(0, T::withAlpha(OnboardingLook::kGlow, OnboardingLook::kGlowCentreAlpha));
    // The same alpha at 0 and 0.3 keeps the middle even before the fade to nothing at the rim. For
    // a diameter of 200 the even part reaches 30 from the centre and the fade ends at 100.
    glow.setColorAt(0.3, T::withAlpha(OnboardingLook::kGlow, OnboardingLook::kGlowCentreAlpha));
    glow.setColorAt(1, T::withAlpha(OnboardingLook::kGlow, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(area);
    return disc;
}

bool Glow::discFits(const QImage &disc, qreal dpr) const
{
    return !disc.isNull() && disc.devicePixelRatio() == dpr
           && disc.deviceIndependentSize() == QSizeF(m_props.diameter, m_props.diameter);
}

void Glow::paint(QPainter &painter)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A disc prepared by build() is collected first. It may have been made for another density
    // than this painter's, so it is checked and drawn here if it does not fit.
    if (!m_discMaking.isEmpty())
        m_disc = m_discMaking.take();
    if (!discFits(m_disc, dpr))
        m_disc = drawDisc(m_props.diameter, dpr);
    painter.drawImage(QPointF(0, 0), m_disc);
}

// ---------------------------------------------------------------------------
// RoundGlyph

RoundGlyph::RoundGlyph(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    requestBuild();
}

void RoundGlyph::setProps(Props props)
{
    m_props = props;
    updateGeometry();
    requestBuild();
}

QSize RoundGlyph::sizeHint() const
{
    const int side = qCeil(m_props.diameter);
    // The height is greater than the width by the ledge, because paint() puts the disc at the top
    // and its shadow reaches that far below.
    return {side, side + qCeil(OnboardingLook::kLockBadgeLedge)};
}

void RoundGlyph::build()
{
    setFixedSize(sizeHint());
    markNeedsPaint();
}

void RoundGlyph::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal d = m_props.diameter;
    const QRectF disc(0, 0, d, d);
    BoxDecoration{.color = m_props.color,
                  .borderColor = T::kInk,
                  .borderWidth = OnboardingLook::kLockBadgeBorder,
                  .radius = d / 2,
                  .shadows = {BoxShadow{.color = T::kInk, .offset = QPointF(0, OnboardingLook::kLockBadgeLedge)}}}
        .paint(painter, disc);
    // A badge of 100 has an icon of size 48. The icon is centred by its measured box, so one that
    // is not square still sits in the middle of the disc and not of the taller widget.
    const qreal size = 0.48 * d;
    const QSizeF icon = KidIcon::boxSize(m_props.icon, size);
    KidIcon::paintIcon(painter, m_props.icon, size, T::kInk,
                       disc.center() - QPointF(icon.width() / 2, icon.height() / 2));
}

}  // namespace signin
