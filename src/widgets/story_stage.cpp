/*
 * Splits the widget into a stage above and a scrolling dock panel below. adopt() takes over the
 * two widgets; dockRect() derives the panel from the dock's preferred height, and both place() and
 * paint() start from it, so the widgets and the painted panel agree. New props, a theme change or
 * a layout request from the dock, caught by the event filter, request a build, which places the
 * parts and repaints.
 */
#include "widgets/story_stage.h"

#include "paint/gradient.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/media_scope.h"
#include "widgets/preferred_size.h"
#include "widgets/scroll_look.h"
#include "widgets/story_theme_watch.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr qreal kTopLine = 2;

int heightFor(const QWidget *w, int width)
{
    return preferredHeight(w, width);
}

}  // namespace

StoryStage::StoryStage(Props props, QWidget *parent)
    : Widget(parent)
    , m_scroll(new QScrollArea(this))
    , m_dockHolder(new QWidget)
    , m_dockColumn(new QVBoxLayout(m_dockHolder))
    , m_theme(new StoryThemeWatch(this))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    // The dock's top and bottom margins lie inside the scrolled holder, so
    // what its buttons paint past their boxes (ledges, the microphone's ring)
    // shows up to the panel's line and the window's edge.
    m_dockColumn->setSpacing(0);
    m_scroll->setWidget(m_dockHolder);
    // The scroll area fills its widget's background; the dock stands on the panel.
    m_dockHolder->setAutoFillBackground(false);
    applyScrollLook(m_scroll, ScrollLook::kid);
    MediaScope::attach(this)->setMaxTextScale(1.3);
    setOverflowBoundary(this);
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    adopt(props);
    requestBuild();
}

StoryStage::~StoryStage() = default;

void StoryStage::adopt(const Props &props)
{
    // Passing the same widget again keeps it; a different one, or null, deletes the old, so
    // callers must not use the old pointer afterwards. The QPointers clear themselves when a
    // widget is destroyed elsewhere, and the delete then does nothing.
    if (props.stage != m_stage) {
        delete m_stage.data();
        m_stage = props.stage;
        if (m_stage) {
            m_stage->setParent(this);
            m_stage->show();
            // A child added later stacks above its siblings, so the stage is lowered to stay
            // behind the scroll area.
            m_stage->lower();
        }
    }
    if (props.dock != m_dock) {
        delete m_dock.data();
        m_dock = props.dock;
        if (m_dock) {
            m_dockColumn->addWidget(m_dock);
            m_dock->show();
            m_dock->installEventFilter(this);
        }
    }
    m_props = props;
}

void StoryStage::setProps(Props props)
{
    adopt(props);
    requestBuild();
}

QMarginsF StoryStage::dockMargins() const
{
    switch (layoutOf(this)) {
    case DeviceLayout::phoneLandscape:
        return {12, 4, 12, 4};
    case DeviceLayout::phone:
        return {12, 8, 12, 10};
    default:
        return {12, 10, 12, 10};
    }
}

qreal StoryStage::maxDockFraction() const
{
    switch (layoutOf(this)) {
    case DeviceLayout::phoneLandscape:
        return 0.26;
    case DeviceLayout::phone:
        return 0.32;
    default:
        return 0.36;
    }
}

QRectF StoryStage::dockRect() const
{
    const QMarginsF m = dockMargins();
    const int inner = qFloor(width() - m.left() - m.right());
    const qreal wanted = heightFor(m_dock, inner) + m.top() + m.bottom() + kTopLine;
    // On a phone a stage 800 high caps the panel at 256. A dock of 200 wants 200 + 8 + 10 + 2 =
    // 220 and gets it; one of 300 wants 320, is held to 256 and scrolls.
    const qreal h = std::min(wanted, maxDockFraction() * height());
    return QRectF(0, height() - h, width(), h);
}

void StoryStage::build()
{
    place();
    update();
}

void StoryStage::place()
{
    const QRectF dock = dockRect();
    if (m_stage)
        m_stage->setGeometry(0, 0, width(), qFloor(dock.top()));
    const QMarginsF m = dockMargins();
    // The side margins are zero here because the scroll area below is already inset by them;
    // setting both would narrow the dock twice.
    m_dockColumn->setContentsMargins(0, qRound(m.top()), 0, qRound(m.bottom()));
    m_scroll->setGeometry(QRectF(dock.left() + m.left(), dock.top() + kTopLine, dock.width() - m.left() - m.right(),
                                 dock.height() - kTopLine)
                              .toRect());
}

void StoryStage::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

bool StoryStage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dock && event->type() == QEvent::LayoutRequest)
        requestBuild();
    return Widget::eventFilter(watched, event);
}

void StoryStage::paint(QPainter &painter)
{
    const StoryTheme theme = m_theme->theme();
    // The base colour goes down first over the whole widget, so it shows wherever the stage is
    // absent or see-through.
    painter.fillRect(rect(), theme.base());
    const QRectF dock = dockRect();
    painter.fillRect(dock, Gradient::vertical(T::over(theme.accent(), 28, theme.base()), theme.base()).brush(dock));
    painter.fillRect(QRectF(dock.left(), dock.top(), dock.width(), kTopLine), T::withAlpha(theme.accent(), 95));
}
