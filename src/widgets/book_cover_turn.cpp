/*
 * Plays a book cover swinging open over a fading scene, driven by the value of an animation the
 * caller supplies. At value 0 the real cover widget is visible; once the eased value leaves 0 it
 * is hidden, and the hinge layer draws a snapshot of it in perspective, then a plain back. The
 * static functions map the animation value to angle, opacity and transform, and tick() and
 * paintTurn() read them afresh for each value. The snapshot is cached and has to be dropped
 * whenever the cover's look or size changes.
 */
#include "widgets/book_cover_turn.h"

#include "paint/box_decoration.h"
#include "paint/matrix4.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/hero.h"
#include "ui/semantics.h"
#include "widgets/art_image.h"
#include "widgets/kid_icon.h"
#include "widgets/kid_scene.h"
#include "widgets/paint_layer.h"
#include "widgets/story_book_cover.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kMaxCoverWidth = 310;

}  // namespace

BookCoverTurn::BookCoverTurn(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_scene(new KidScene({.bg = SceneBg::story, .padding = QMarginsF(), .maxTextScale = 1.3}, this))
    , m_sceneOpacity(new QGraphicsOpacityEffect(m_scene))
    , m_cover(new StoryBookCover({}, this))
    , m_hinge(new PaintLayer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scene->setGraphicsEffect(m_sceneOpacity);
    m_hinge->setPaint([this](QPainter &p, const QRectF &) { paintTurn(p); });
    // The cover picture may arrive after the turn began: draw the front again.
    if (auto *art = m_cover->findChild<ArtImage *>()) {
        connect(art, &ArtImage::pictureChanged, this, [this] {
            m_front = {};
            m_hinge->markNeedsPaint();
        });
    }
    requestBuild();
}

BookCoverTurn::~BookCoverTurn() = default;

void BookCoverTurn::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QRectF BookCoverTurn::coverBox(QSizeF area)
{
    // The smallest of three limits wins: 62 percent of the width, the width that makes the cover
    // 79 percent of the height, and the fixed maximum. An area of 1000 by 800 gives 620, about 455
    // and 310, so the cover is 310 wide and about 431 high.
    const qreal w = std::min({0.62 * area.width(), 0.72 * 0.79 * area.height(), kMaxCoverWidth});
    const qreal h = w / 0.72;
    return QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

qreal BookCoverTurn::angleAt(double t)
{
    // The full turn is 0.93 of 180 degrees, about 167, so the cover never lies quite flat.
    return M_PI * kMaxTurn * Curve::easeInOutCubic().transform(t);
}

bool BookCoverTurn::backShownAt(double t)
{
    // The change of side falls where the cover is edge-on; that is at an eased value of about
    // 0.54, since 0.5 / 0.93 is 0.538.
    return angleAt(t) > M_PI / 2;
}

qreal BookCoverTurn::layerOpacityAt(double t)
{
    // The interval is applied to the eased value, while sceneOpacityAt() works on the raw one, so
    // the two fades are timed differently.
    return 1 - Curve::interval(0.6, 1.0).transform(Curve::easeInOutCubic().transform(t));
}

qreal BookCoverTurn::sceneOpacityAt(double t)
{
    return 1 - Curve::interval(0.12, 0.84).transform(t);
}

QTransform BookCoverTurn::transformAt(double t, const QRectF &box)
{
    // The pivot is the middle of the box's left edge, which therefore stays in place while the
    // rest swings.
    return Matrix4::perspectiveRotation(Qt::YAxis, -angleAt(t), kPerspective, QPointF(box.left(), box.center().y()));
}

double BookCoverTurn::value() const
{
    return m_props.animation ? m_props.animation->value() : 0.0;
}

void BookCoverTurn::build()
{
    // Builds can repeat and the animation can be replaced; without this, ticks would pile up and
    // an old animation would go on driving the widget.
    QObject::disconnect(m_tick);
    if (m_props.animation)
        m_tick = connect(m_props.animation, &AnimationController::valueChanged, this, [this] { tick(); });
    m_cover->setProps({.title = m_props.title, .coverUrl = m_props.coverUrl, .author = m_props.author});
    m_cover->ensureBuilt();
    Hero::setTag(m_cover, m_props.heroId ? StoryBookCover::heroTag(*m_props.heroId) : QString());
    m_hinge->setObjectName(m_props.hingeKey);
    Semantics::set(m_hinge, {.role = QAccessible::Graphic, .hidden = true});
    m_front = {};
    place();
    // Applies the current value at once instead of waiting for the animation's next change.
    tick();
}

void BookCoverTurn::place()
{
    m_scene->setGeometry(rect());
    m_cover->setGeometry(coverBox(size()).toRect());
    m_hinge->setGeometry(rect());
    m_hinge->raise();
}

void BookCoverTurn::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_front = {};
    place();
}

void BookCoverTurn::tick()
{
    const double t = value();
    m_sceneOpacity->setOpacity(sceneOpacityAt(t));
    // At rest the cover is the widget itself (so it can take part in a
    // flight); once it turns, the hinge layer draws it in perspective.
    const bool turning = Curve::easeInOutCubic().transform(t) > 0;
    m_cover->setVisible(!turning);
    m_hinge->markNeedsPaint();
}

void BookCoverTurn::paintBack(QPainter &painter, const QRectF &box)
{
    BoxDecoration{.gradient = Gradient::linear({T::kParchment, KidPalette::kCoverTurnEdge}, {}, QPointF(-1, 0),
                                               QPointF(1, 0)),
                  .borderColor = T::kInk,
                  .borderWidth = 3,
                  .radius = 18,
                  .shadows = {BoxShadow{KidPalette::kCoverTurnShadow, QPointF(0, 7), 12, 0}}}
        .paint(painter, box);
    const QSizeF star = KidIcon::boxSize(KI::star, 29);
    KidIcon::paintIcon(painter, KI::star, 29, T::kGold, box.center() - QPointF(star.width() / 2, star.height() / 2));
}

void BookCoverTurn::paintTurn(QPainter &painter)
{
    const double t = value();
    if (Curve::easeInOutCubic().transform(t) <= 0)
        return;
    const qreal opacity = layerOpacityAt(t);
    if (opacity <= 0)
        return;
    const QRectF box = coverBox(size());
    painter.save();
    painter.setOpacity(opacity);
    // Combining with the existing transform, rather than replacing it, keeps the offset the
    // painter already has.
    painter.setTransform(transformAt(t, box), true);
    if (backShownAt(t)) {
        paintBack(painter, box);
    } else {
        const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
        // The snapshot is taken on the first frame that needs it and reused until a build, a
        // resize or a new picture clears it.
        if (m_front.isNull())
            m_front = m_cover->snapshot(dpr);
        // The snapshot includes the room around the cover for its shadows, so it is drawn further
        // up and left by that margin to put the cover itself on the box.
        const QMargins reach = m_cover->overflow();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box.topLeft() - QPointF(reach.left(), reach.top()), m_front);
    }
    painter.restore();
}
