/*
 * Covers the page picture with a coloured curtain and uncovers it as an animation runs from 0 to
 * 1. RevealCurtain computes the shape still covered; ArtSheet decides in maybeReveal() when to
 * play and paints that shape on a layer above the picture. The computed path is cached in m_clip
 * together with the curtain it was made for, and is rebuilt when progress, theme or widget size
 * changes.
 */
#include "screens/story/art_sheet.h"

#include "data/app_state.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/root_scope.h"
#include "widgets/paint_layer.h"
#include "widgets/story_illustration.h"
#include "widgets/story_theme_watch.h"

#include <QPainter>

#include <cmath>

// =============================================================== RevealCurtain

QColor RevealCurtain::colorFor(StoryTheme theme)
{
    switch (theme.index()) {
    case 1:
        return {0xE1, 0xE4, 0xB8};
    case 2:
        return {0xF0, 0xE6, 0xFF};
    case 3:
        return {0xD8, 0xE9, 0xF3};
    default:
        return {0xFF, 0xF7, 0xE6};
    }
}

int RevealCurtain::durationFor(StoryTheme theme)
{
    switch (theme.index()) {
    case 1:
        return 510;
    case 2:
        return 520;
    default:
        return 480;
    }
}

QPainterPath RevealCurtain::getClip(QSizeF size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    const double p = progress;
    QPainterPath path;
    if (p <= 0) {
        path.addRect(0, 0, w, h);
        return path;
    }
    // The empty path means that nothing is covered any more.
    if (p >= 1)
        return path;
    switch (theme.index()) {
    case 1: {
        QPainterPath all;
        all.addRect(0, 0, w, h);
        QPainterPath oval;
        // Centred on the lower left corner. The farthest corner, upper right, is reached at p =
        // sqrt(2) / 1.5, about 0.94, so the picture is clear before the end.
        oval.addEllipse(QPointF(0, h), 1.5 * w * p, 1.5 * h * p);
        return all.subtracted(oval);
    }
    case 2: {
        // The sweep starts b left of the picture and ends b right of it. For w = 400, b is 34 and
        // x runs from -34 through 200 at half way to 434. The four curves bulge to the left by b /
        // 2, so the edge is fully outside at both ends.
        const qreal b = std::min(0.12 * w, 34.0);
        const qreal x = (w + 2 * b) * p - b;
        path.moveTo(x, 0);
        for (int k = 0; k < 4; ++k)
            path.quadTo(QPointF(x - b, (k + 0.5) * h / 4), QPointF(x, (k + 1) * h / 4));
        path.lineTo(w + b, h);
        path.lineTo(w + b, 0);
        path.closeSubpath();
        return path;
    }
    default:
        path.addRect(0, 0, w, h * (1 - p));
        return path;
    }
}

bool RevealCurtain::shouldReclip(const RevealCurtain &old) const
{
    // NaN marks a cached clip as stale and forces a new one.
    if (std::isnan(old.progress) || std::isnan(progress))
        return true;
    return old.progress != progress || !(old.theme == theme);
}

// ===================================================================== ArtSheet

ArtSheet::ArtSheet(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_curtain(new AnimationController(this, kDefaultCurtainMs))
    , m_theme(new StoryThemeWatch(this))
    , m_picture(new StoryIllustration({.url = m_props.imageUrl, .motion = false}, this))
    , m_layer(new PaintLayer(this))
{
    // Starts at the end value, so no curtain shows until maybeReveal() plays one.
    m_curtain->setValue(1.0);
    m_clipFor.progress = std::nan("");
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layer->setPaint([this](QPainter &painter, const QRectF &rect) {
        if (!curtainShown())
            return;
        const RevealCurtain now = curtainNow();
        if (now.shouldReclip(m_clipFor)) {
            m_clip = now.getClip(rect.size());
            m_clipFor = now;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(m_clip, RevealCurtain::colorFor(now.theme));
    });
    connect(m_curtain, &AnimationController::valueChanged, this, [this] { m_layer->markNeedsPaint(); });
    connect(m_curtain, &AnimationController::statusChanged, this, [this] { m_layer->markNeedsPaint(); });
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { m_layer->markNeedsPaint(); });
    maybeReveal();
    requestBuild();
}

ArtSheet::~ArtSheet() = default;

void ArtSheet::setProps(Props props)
{
    m_props = std::move(props);
    maybeReveal();
    requestBuild();
}

void ArtSheet::mediaChanged()
{
    maybeReveal();
    Widget::mediaChanged();
}

// Runs on new props and on media changes, so a repeated number must return without touching a
// running curtain. Only the latest number is remembered, and a negative one does not clear it: 3,
// -1, 3 plays once.
void ArtSheet::maybeReveal()
{
    const int number = m_props.revealNumber;
    if (number >= 0 && !reduceMotion()) {
        if (number == m_lastReveal)
            return;
        m_lastReveal = number;
        AppState *app = RootScope::appStateOf(this);
        // The duration is fixed here for the whole run, while curtainNow() reads colour and shape
        // from m_theme at each paint.
        const StoryTheme theme = app ? app->storyTheme() : StoryTheme::bedtime;
        m_curtain->setDuration(RevealCurtain::durationFor(theme));
        m_curtain->forward(0.0);
        m_layer->markNeedsPaint();
        return;
    }
    // Recorded although nothing plays, so switching reduce motion off later does not start an old
    // reveal.
    if (number >= 0)
        m_lastReveal = number;
    m_curtain->setValue(1.0);
    m_layer->markNeedsPaint();
}

bool ArtSheet::curtainShown() const
{
    return !reduceMotion() && !m_curtain->isCompleted();
}

RevealCurtain ArtSheet::curtainNow() const
{
    return {.progress = m_curtain->curved(Curve::easeOutCubic()), .theme = m_theme->theme()};
}

void ArtSheet::build()
{
    m_picture->setProps({.url = m_props.imageUrl, .motion = false});
    m_layer->markNeedsPaint();
}

void ArtSheet::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_picture->setGeometry(rect());
    m_layer->setGeometry(rect());
    // shouldReclip() does not compare sizes, so a resize has to mark the cached path as stale.
    m_clipFor.progress = std::nan("");
}
