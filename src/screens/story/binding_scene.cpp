/*
 * Shows a book whose front cover swings shut beside a mascot. The motion value drives it from open
 * at 0 to closed at 1. While closing() holds, paintBook() draws the page and the turning leaf on a
 * layer and the real cover widget is hidden; afterwards the widget stands in the same place and
 * the layer paints nothing. place() sets the geometry, tick() switches between the two, and
 * m_front caches a picture of the cover for the leaf.
 */
#include "screens/story/binding_scene.h"

#include "paint/gradient.h"
#include "paint/matrix4.h"
#include "paint/text_painter.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/layout.h"
#include "widgets/kid_icon.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/paint_layer.h"
#include "widgets/story_book_cover.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace {

constexpr qreal kBindPerspective = 0.0014;

bool bindingLandscape(DeviceLayout layout)
{
    return layout == DeviceLayout::tablet || layout == DeviceLayout::phoneLandscape;
}

}  // namespace

// The book keeps a width to height ratio of 0.72, so the second limit holds its height to 0.82 or
// 0.68 of the area. For 1000 x 600 in landscape the width is min(420, 354, 310) = 310 and the
// height about 431, at left 345 and top 80. The guide is then 166 square at about (692, 351). The
// outer min() calls for gl and gt keep it inside the right and lower borders.
BindingScene::Geometry BindingScene::geometryFor(QSizeF area, bool landscape)
{
    const qreal w = area.width();
    const qreal h = area.height();
    const qreal bw = landscape ? std::min({0.42 * w, 0.72 * h * 0.82, 310.0})
                               : std::min({0.62 * w, 0.72 * h * 0.68, 310.0});
    const qreal bh = bw / 0.72;
    const qreal top = (h - bh) * (landscape ? 0.47 : 0.41);
    const qreal left = (w - bw) / 2;
    const qreal g = landscape ? std::min({166.0, 0.22 * w, 0.5 * h}) : std::min({148.0, 0.29 * w, 0.26 * h});
    const qreal gl = std::min(w - g, w / 2 + (landscape ? 0.76 : 0.57) * bw - 0.26 * g);
    const qreal gt = std::min(h - g, top + (landscape ? 0.63 : 0.83) * bh);
    return {QRectF(left, top, bw, bh), QRectF(gl, gt, g, g)};
}

// Falls from 0.94 π, about 169 degrees, at motion 0 to zero at motion 1, so the open leaf never
// lies quite flat. The clamp keeps values outside 0..1 from turning it further.
qreal BindingScene::hingeAngle(double motion)
{
    const double t = Curve::easeInOutCubic().transform(std::clamp(motion, 0.0, 1.0));
    return M_PI * (1 - t) * 0.94;
}

// Measures the star and the text or bars first, because the whole group is centred vertically on
// the page. Without a title three bars stand in for the text.
void BindingScene::paintPaper(QPainter &painter, const QRectF &page, const std::optional<QString> &title)
{
    BoxDecoration{.gradient = Gradient::linear({KidPalette::kBindPaperEdge, T::kParchment, KidPalette::kBindPaperLight},
                                               {}, QPointF(-1, 0), QPointF(1, 0)),
                  .borderColor = T::kInk,
                  .borderWidth = 3,
                  .radius = 16,
                  .shadows = {BoxShadow{T::kNightLedge, QPointF(0, 6), 0, 0}}}
        .paint(painter, page);
    const qreal h = page.height();
    const QSizeF star = KidIcon::boxSize(KI::star, 24);
    qreal contentH = star.height() + 0.09 * h;
    TextPainter text({.text = title.value_or(QString()),
                      .style = T::display(std::clamp(0.11 * page.width(), 13.0, 29.0), {.color = T::kText}),
                      .alignment = Qt::AlignHCenter,
                      .maxLines = 2});
    if (title) {
        text.layout(page.width() - 20);
        // An empty title still takes up one line, so the star keeps its place.
        contentH += std::max(text.height(), text.props().style.lineHeight());
    } else {
        contentH += 3 * (3 + 0.05 * h);
    }
    qreal y = page.top() + (h - contentH) / 2;
    KidIcon::paintIcon(painter, KI::star, 24, T::kGold, QPointF(page.center().x() - star.width() / 2, y));
    y += star.height() + 0.09 * h;
    if (title) {
        text.paint(painter, QPointF(page.left() + 10, y));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(KidPalette::kBindRule);
    for (const qreal share : {0.58, 0.68, 0.45}) {
        const qreal bar = share * page.width();
        painter.drawRoundedRect(QRectF(page.center().x() - bar / 2, y, bar, 3), 1.5, 1.5);
        y += 3 + 0.05 * h;
    }
}

BindingScene::BindingScene(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    // The children of m_content stack in the order they are created: glow, cover, painted book,
    // guide.
    m_content = new QWidget;
    m_scene = new KidScene({.child = m_content, .bg = SceneBg::story, .padding = QMarginsF(), .maxTextScale = 1.3},
                           this);
    m_glow = new PaintLayer(m_content, [](QPainter &painter, const QRectF &rect) {
        // The glow's centre lies a tenth of the height above the middle: for 400 x 800 at y = 320,
        // with a radius of 260.
        const QPointF centre(rect.center().x(), rect.center().y() - 0.2 * rect.height() / 2);
        QRadialGradient gradient(centre, 0.65 * std::min(rect.width(), rect.height()));
        gradient.setColorAt(0, T::withAlpha(KidPalette::kBindGlow, 85));
        gradient.setColorAt(1, T::withAlpha(KidPalette::kBindGlow, 0));
        painter.fillRect(rect, gradient);
    });
    m_glow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cover = new StoryBookCover({}, m_content);
    m_book = new PaintLayer(m_content, [this](QPainter &painter, const QRectF &) { paintBook(painter); });
    m_book->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_guide = new Mascot({.mood = Mood::cheer, .greet = true, .idle = true}, m_content);
    requestBuild();
}

BindingScene::~BindingScene() = default;

void BindingScene::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // The cached picture shows these three values, so a change in one of them drops it;
    // paintBook() takes a new one when needed.
    if (old.title != m_props.title || old.coverAsset != m_props.coverAsset || old.nickname != m_props.nickname)
        m_front = QImage();
    requestBuild();
}

double BindingScene::motionValue() const
{
    // Without a controller the book counts as closed.
    return m_motion ? m_motion->value() : 1.0;
}

bool BindingScene::closing() const
{
    return !reduceMotion() && motionValue() < 1.0;
}

void BindingScene::mediaChanged()
{
    // closing() depends on reduce motion, so the cover's visibility has to be updated here too.
    tick();
    Widget::mediaChanged();
}

void BindingScene::build()
{
    // Connects only when the controller has changed; otherwise each rebuild would add another
    // connection and tick() would run several times per step.
    if (m_motion != m_props.motion) {
        if (m_motion)
            disconnect(m_motion, nullptr, this, nullptr);
        m_motion = m_props.motion;
        if (m_motion)
            connect(m_motion, &AnimationController::valueChanged, this, [this] { tick(); });
    }
    m_cover->setProps({.title = m_props.title, .coverUrl = m_props.coverAsset, .author = m_props.nickname});
    place();
    tick();
}

void BindingScene::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void BindingScene::place()
{
    // Comes first because the size of m_content, read next, follows from the scene. The widget's
    // own size serves while the content is still empty.
    m_scene->setGeometry(rect());
    const QSize area = m_content->size().isEmpty() ? size() : m_content->size();
    const Geometry g = geometryFor(QSizeF(area), bindingLandscape(layoutOf(this)));
    m_glow->setGeometry(QRect(QPoint(0, 0), area));
    // The snapshot was taken at the old cover size and would no longer fit the book.
    if (g.book != m_bookRect)
        m_front = QImage();
    m_bookRect = g.book;
    m_cover->setGeometry(g.book.toRect());
    // The layer spans the whole area, not just the book, because the leaf swings out beyond the
    // book's left edge.
    m_book->setGeometry(QRect(QPoint(0, 0), area));
    m_guide->setGeometry(g.guide.toRect());
    m_guide->setProps(
        {.mood = Mood::cheer, .width = g.guide.width(), .height = g.guide.height(), .greet = true, .idle = true});
    // In portrait the guide can overlap the lower right of the book and has to stay in front of
    // it.
    m_guide->raise();
}

void BindingScene::tick()
{
    m_cover->setVisible(!closing());
    m_book->markNeedsPaint();
}

void BindingScene::paintBook(QPainter &painter)
{
    if (!closing())
        return;
    const double t = Curve::easeInOutCubic().transform(std::clamp(motionValue(), 0.0, 1.0));
    const qreal a = hingeAngle(motionValue());
    // The open book sits 0.39 of its width further right, about 121 for a width of 310, which
    // leaves room for the leaf on the left. The shift shrinks to zero at t = 1, where the cover
    // widget takes over without a jump.
    const QRectF book = m_bookRect.translated(0.39 * m_bookRect.width() * (1 - t), 0);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPaper(painter, book, m_props.title);
    // The hinge is the book's left edge at half height.
    const QTransform leaf = Matrix4::perspectiveRotation(Qt::YAxis, -a, kBindPerspective,
                                                         QPointF(book.left(), book.center().y()));
    painter.save();
    // Combined with the painter's present transform rather than replacing it, and undone by
    // restore().
    painter.setTransform(leaf, true);
    if (frontShown(a)) {
        const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
        // Taken once and reused for later frames until setProps() or place() clears it.
        if (m_front.isNull())
            m_front = m_cover->snapshot(dpr);
        // The picture includes what the cover draws outside its own box, so it starts up and left
        // by that margin to bring the cover itself onto the book.
        const QMargins reach = m_cover->overflow();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(book.topLeft() - QPointF(reach.left(), reach.top()), m_front);
    } else {
        // The back of the leaf is paper with bars in place of a title.
        paintPaper(painter, book, std::nullopt);
    }
    painter.restore();
}
