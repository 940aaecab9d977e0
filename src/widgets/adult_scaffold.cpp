/*
 * Lays out a page as header, scrolling body and optional tab bar, and runs a pull-to-refresh over
 * the body. Props flow through build(), which adds or removes the optional controls, fits the
 * column width and then places the bands. Mouse and wheel input on the viewport arrives in
 * eventFilter() and becomes a pull distance in setPull(), which also places and shows the
 * indicator. Drag, wheel, shortcut and pullToRefresh() all meet in startRefresh(). There
 * m_refreshing blocks a second run until the task reports that it is no longer busy.
 */
#include "widgets/adult_scaffold.h"

#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/input_settle.h"
#include "ui/keyboard_navigation.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "ui/task_guard.h"
#include "widgets/adult_round_button.h"
#include "widgets/child_mode_button_p.h"
#include "widgets/parent_nav.h"
#include "widgets/scroll_look.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

namespace {

constexpr int kHeaderPadX = 18;
constexpr int kHeaderPadY = 12;
constexpr int kBackGap = 10;
constexpr int kAdultScaffoldTitleGap = 10;
constexpr int kBodyLeft = 18;
constexpr int kBodyTop = 15;
constexpr int kBodyRight = 18;
constexpr int kBodyBottom = 20;
constexpr qreal kNarrowLimit = 500;
constexpr qreal kWideLimit = 620;
constexpr qreal kIndicatorSize = 40;
constexpr qreal kIndicatorStroke = 2.5;
constexpr int kSpinMs = 1000;

// The pull-to-refresh disc: orange arc on the card colour, growing with the
// pull and spinning while the refresh runs.
class RefreshIndicator : public Widget
{
public:
    RefreshIndicator(AdultScaffold *scaffold, AnimationController *spin, QWidget *parent)
        : Widget(parent)
        , m_scaffold(scaffold)
        , m_spin(spin)
    {
        // The disc lies over the body, so presses on it must go through to the widgets beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(qCeil(kIndicatorSize), qCeil(kIndicatorSize));
        Semantics::set(this, {.role = QAccessible::ProgressBar, .label = QStringLiteral("刷新"), .hidden = true});
    }

protected:
    void paint(QPainter &painter) override
    {
        const QRectF box(0, 0, kIndicatorSize, kIndicatorSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AdultPalette::kCard);
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        // The arc follows the pull up to the trigger: a pull of 36 gives 36 / 72 × 0.8 = 0.4 of a
        // circle, and 72 or more gives 0.8. While refreshing it keeps a fixed length of 0.75 and
        // only turns.
        const qreal progress = m_scaffold->isRefreshing()
                                   ? 0.75
                                   : std::clamp(m_scaffold->pullDistance() / AdultScaffold::kPullTrigger, 0.0, 1.0)
                                         * 0.8;
        const qreal start = m_scaffold->isRefreshing() ? m_spin->value() * 360.0 : 0.0;
        painter.setPen(QPen(T::kAccent, kIndicatorStroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = box.adjusted(11, 11, -11, -11);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 90 puts the arc's start at the top, and the negative span draws it
        // clockwise.
        painter.drawArc(ring, qRound((90 - start) * 16), qRound(-progress * 360 * 16));
    }

private:
    AdultScaffold *m_scaffold;
    AnimationController *m_spin;
};

}  // namespace

AdultScaffold::AdultScaffold(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_header(new QWidget(this))
    , m_title(new TextBlock(
          {.text = {}, .style = T::display(T::Type::pageTitle, {.color = T::kText}), .maxLines = 2, .heading = true},
          m_header))
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
    , m_spin(new AnimationController(this, kSpinMs))
{
    setObjectName(QStringLiteral("adultScaffold"));
    // A parent taps deliberately: the page is held only while it comes in.
    InputSettle::setPace(this, InputSettle::Pace::adult);
    m_header->setObjectName(QStringLiteral("adultHeader"));
    auto *headerRow = new QHBoxLayout(m_header);
    // The extra pixel at the bottom leaves room for the rule that paint() draws on the header's
    // last row.
    headerRow->setContentsMargins(kHeaderPadX, kHeaderPadY, kHeaderPadX, kHeaderPadY + 1);
    headerRow->setSpacing(0);
    headerRow->addWidget(m_title, 1, Qt::AlignVCenter);

    m_content->setObjectName(QStringLiteral("adultScaffoldContent"));
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kGap);
    m_column->setAlignment(Qt::AlignTop);
    // The column stands centred in the body, no wider than the limit.
    auto *body = new QWidget;
    m_body = body;
    // A resize of the body must refit the column, which has a fixed width and would not follow by
    // itself; eventFilter() does this.
    body->installEventFilter(this);
    body->setObjectName(QStringLiteral("adultScaffoldBody"));
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(kBodyLeft, kBodyTop, kBodyRight, kBodyBottom);
    centre->setSpacing(0);
    // The column takes the width up to its limit; the stretches share the rest, which centres it.
    centre->addStretch(1);
    centre->addWidget(m_content, 1000, Qt::AlignTop);
    centre->addStretch(1);
    m_scroll->setWidget(body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyScrollLook(m_scroll, ScrollLook::adult);
    // The scroll area's mouse and wheel events are delivered to its viewport, so the pull has to
    // be watched there and not on m_scroll.
    m_scroll->viewport()->installEventFilter(this);
    auto *refreshKeys = new QShortcut(this);
    refreshKeys->setKeys({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    connect(refreshKeys, &QShortcut::activated, this, [this] {
        if (refreshable())
            startRefresh();
    });
    m_indicator = new RefreshIndicator(this, m_spin, this);
    m_indicator->hide();
    connect(m_spin, &AnimationController::valueChanged, m_indicator,
            [this] { static_cast<Widget *>(m_indicator)->markNeedsPaint(); });

    for (QWidget *child : m_props.children)
        addChild(child);
    requestBuild();
}

AdultScaffold::~AdultScaffold()
{
    // The destructor body runs before the members and the base class are torn down, so the
    // animation stops while the scaffold is still whole.
    m_spin->stop();
}

void AdultScaffold::setProps(Props props)
{
    // Children passed here are not added to the column. After this call props().children is empty,
    // while the widgets already in m_column remain.
    props.children.clear();
    m_props = std::move(props);
    requestBuild();
}

void AdultScaffold::addChild(QWidget *child)
{
    if (child)
        m_column->addWidget(child);
}

QWidget *AdultScaffold::childModeButton() const
{
    return m_childMode;
}

std::optional<qreal> AdultScaffold::contentLimit() const
{
    // Narrow is tested before the device layout, so the limit of 500 also holds on a phone.
    if (m_props.narrow)
        return kNarrowLimit;
    if (layoutOf(this) == DeviceLayout::phone)
        return std::nullopt;
    return kWideLimit;
}

QRectF AdultScaffold::headerRect() const
{
    return QRectF(m_header->geometry());
}

void AdultScaffold::build()
{
    m_title->setText(m_props.title);
    // The header's height below is read from the title's size now, not after
    // the title's own build.
    m_title->ensureBuilt();
    auto *headerRow = static_cast<QHBoxLayout *>(m_header->layout());

    // The button is created once and reused by later builds. It takes index 0 of the row and the
    // gap index 1, which moves the title to index 2.
    if (m_props.onBack && !m_back) {
        m_back = new AdultRoundButton({.icon = KI::back, .label = QStringLiteral("返回")}, m_header);
        KeyboardNavigation::markBackControl(m_back);
        headerRow->insertWidget(0, m_back, 0, Qt::AlignVCenter);
        headerRow->insertSpacing(1, kBackGap);
    } else if (!m_props.onBack && m_back) {
        headerRow->removeWidget(m_back);
        // With the button removed, the gap has moved up to index 0. takeAt() hands the item over
        // to the caller, so it must be deleted here.
        delete headerRow->takeAt(0);  // the gap after it
        delete m_back;
        m_back = nullptr;
    }
    if (m_back) {
        // m_back exists at this point only if onBack is set, so the lambda can call it unchecked.
        // It holds its own copy, which does not depend on m_props staying the same.
        auto onBack = m_props.onBack;
        m_back->setProps({.icon = KI::back, .label = QStringLiteral("返回"), .onTap = [onBack] { onBack(); }});
    }

    if (m_props.tab && !m_childMode) {
        m_childMode = new ChildModeButton(m_header);
        // The gap and the button are appended in this order at the end of the row. The removal
        // below relies on that: once the button is out, the gap is the last item.
        headerRow->addSpacing(kAdultScaffoldTitleGap);
        headerRow->addWidget(m_childMode, 0, Qt::AlignVCenter);
    } else if (!m_props.tab && m_childMode) {
        headerRow->removeWidget(m_childMode);
        delete headerRow->takeAt(headerRow->count() - 1);  // the gap before it
        delete m_childMode;
        m_childMode = nullptr;
    }
    if (m_props.tab) {
        if (!m_nav)
            m_nav = new ParentNav({.current = *m_props.tab}, this);
        else
            m_nav->setProps({.current = *m_props.tab});
        // The bar is in no layout that would show it, and a child created under an already visible
        // parent stays hidden until it is shown.
        m_nav->show();
    } else if (m_nav) {
        delete m_nav;
        m_nav = nullptr;
    }

    fitContent();
    layoutBands();
    markNeedsPaint();
}

void AdultScaffold::layoutBands()
{
    const int w = width();
    // The header grows with its content but is never lower than 76.
    const int headerHeight = std::max(qCeil(kHeaderMinHeight), m_header->sizeHint().height());
    m_header->setGeometry(0, 0, w, headerHeight);
    int bottom = height();
    if (m_nav) {
        // The bar may have just been created or given new props, so it is built before its size
        // hint is read.
        m_nav->ensureBuilt();
        const int navHeight = m_nav->sizeHint().height();
        m_nav->setGeometry(0, bottom - navHeight, w, navHeight);
        bottom -= navHeight;
    }
    // The body gets what the bands leave: with a height of 800, a header of 76 and a bar of 64 it
    // starts at 76 and is 660 high. A window too short for the bands gives 0, not a negative
    // height.
    m_scroll->setGeometry(0, headerHeight, w, std::max(0, bottom - headerHeight));
    // The disc moves down by half the pull and stops at the trigger, so a pull of 72 or more puts
    // it 36 below the header. During a refresh with no pull it rests 12 below.
    const int pullShown = qRound(std::min(m_pull, kPullTrigger));
    m_indicator->move((w - m_indicator->width()) / 2, headerHeight + pullShown / 2 + (m_refreshing ? 12 : 0));
    // A tab bar created after the indicator would otherwise be stacked above it.
    m_indicator->raise();
}

void AdultScaffold::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    // The width limit depends on the layout class, which follows the window size.
    requestBuild();
    // The bands are placed for the new size at once, without relying on when the requested build
    // runs.
    layoutBands();
}

void AdultScaffold::setPull(qreal distance)
{
    // The one place that turns a distance into what is seen: negative values count as 0, and the
    // disc stays visible at 0 as long as a refresh runs.
    m_pull = std::max<qreal>(0, distance);
    m_indicator->setVisible(m_refreshing || m_pull > 0);
    layoutBands();
    static_cast<Widget *>(m_indicator)->markNeedsPaint();
}

void AdultScaffold::pullToRefresh(qreal distance)
{
    // Checked before setPull(), so that a refused pull leaves the indicator as it is.
    if (!refreshable() || m_refreshing)
        return;
    setPull(distance);
    if (distance >= kPullTrigger)
        startRefresh();
    else
        setPull(0);
}

// Scrolling up past the top pulls, as a drag does; a pull short of the
// trigger settles back once the wheel rests.
bool AdultScaffold::wheelPull(const QWheelEvent &event)
{
    // The wheel pulls only from the top of the content, and not while a refresh runs or a mouse
    // drag already controls the pull.
    if (m_refreshing || m_dragFrom || m_scroll->verticalScrollBar()->value() > 0)
        return false;
    // Pixel deltas are used as they are; otherwise a notch of 120 units counts as 40. One notch
    // stays short of the trigger, and a second before the pull settles makes 80 and refreshes.
    const qreal step = !event.pixelDelta().isNull() ? event.pixelDelta().y()
                                                    : event.angleDelta().y() / 120.0 * kWheelPullPerNotch;
    if (step <= 0 && m_pull <= 0)
        return false;  // scrolling down: the content scrolls
    // Scrolling down while a pull is out takes the pull back first. The step is then consumed, so
    // the content does not scroll with it.
    const qreal pulled = std::max<qreal>(0, m_pull + step);
    if (pulled >= kPullTrigger) {
        m_wheelSettle.cancel();
        setPull(pulled);
        startRefresh();
        return true;
    }
    setPull(pulled);
    // Each step restarts the wait, so the pull settles 300 ms after the last one and not after the
    // first.
    m_wheelSettle.cancel();
    if (pulled > 0) {
        m_wheelSettle = Clock::instance().singleShot(kWheelSettleMs, this, [this] {
            // A refresh or a drag begun during the wait has taken over the pull, so the timer must
            // leave it alone.
            if (!m_refreshing && !m_dragFrom)
                setPull(0);
        });
    }
    return true;
}

void AdultScaffold::startRefresh()
{
    if (m_refreshing || !m_props.onRefresh)
        return;
    // Set before setPull(0), which would otherwise hide the indicator, and before onRefresh()
    // runs, so that a call made from there is refused.
    m_refreshing = true;
    m_pull = 0;
    m_spin->repeat();
    setPull(0);
    // The task can outlive the page, so the callback checks a guarded pointer before it touches
    // any member.
    QPointer<AdultScaffold> self(this);
    TaskGuard::launch(this, m_props.onRefresh(), {.toast = ToastStyle::adult, .busy = [self](bool busy) {
                                                      if (!self || busy)
                                                          return;
                                                      // The flag is cleared only here. It has to be false
                                                      // before setPull(0), or the indicator would stay
                                                      // visible.
                                                      self->m_refreshing = false;
                                                      self->m_spin->stop();
                                                      self->setPull(0);
                                                  }});
}

void AdultScaffold::fitContent()
{
    // The column is as wide as the body allows, up to the limit; the stretches beside it centre it.
    const int room = std::max(0, m_body->width() - kBodyLeft - kBodyRight);
    const std::optional<qreal> limit = contentLimit();
    // With a limit of 620, a body of 700 has room for 664 and the column gets 620; a body of 400
    // gives it 364.
    const int w = limit ? std::min(room, qFloor(*limit)) : room;
    // The minimum width is compared too, because the layout may have given the right width without
    // it being fixed. Skipping an unchanged width avoids needless layout passes, as body resizes
    // lead here.
    if (m_content->width() != w || m_content->minimumWidth() != w)
        m_content->setFixedWidth(w);
}

bool AdultScaffold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::Resize)
        fitContent();
    // Apart from a consumed wheel step, events go on to the base filter, so watching for a pull
    // does not take clicks from the content.
    if (watched != m_scroll->viewport() || !refreshable())
        return Widget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A pull starts only from the top of the content.
        if (mouse->button() == Qt::LeftButton && m_scroll->verticalScrollBar()->value() == 0 && !m_refreshing)
            m_dragFrom = mouse->position();
        break;
    }
    case QEvent::MouseMove:
        if (m_dragFrom) {
            const qreal dy = static_cast<QMouseEvent *>(event)->position().y() - m_dragFrom->y();
            // The distance is measured from the press point, and moving above that point counts as
            // no pull.
            setPull(std::max<qreal>(0, dy));
        }
        break;
    case QEvent::Wheel:
        if (wheelPull(*static_cast<QWheelEvent *>(event)))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragFrom) {
            // The drag ends before its result is handled, so later moves without a new press no
            // longer change the pull.
            m_dragFrom.reset();
            const qreal pulled = m_pull;
            if (pulled >= kPullTrigger)
                startRefresh();
            else
                setPull(0);
        }
        break;
    default:
        break;
    }
    return Widget::eventFilter(watched, event);
}

void AdultScaffold::paint(QPainter &painter)
{
    painter.fillRect(rect(), AdultPalette::kPage);
    const QRectF header = headerRect();
    painter.fillRect(header, AdultPalette::kHeader);
    // QRectF::bottom() is top plus height, so for a header 76 high the rule fills the row from 75
    // to 76, inside the band.
    painter.fillRect(QRectF(0, header.bottom() - 1, header.width(), 1), AdultPalette::kHeaderRule);
}
