/*
 * Supplies the pieces the story panel is put together from: a round icon badge, a scrolling
 * centred column, two kinds of centred text sized from the screen, a fading silence ring and a
 * line that counts down to drawing. The badge, the ring and the countdown share one cycle:
 * setProps() stores the values and requests a build, build() updates accessibility and, where
 * needed, size, and paint() draws from what is stored. The column differs in that its children are
 * fixed at construction and its build only sets margins and spacing.
 */
#include "screens/story/story_sheet_parts.h"

#include "base/clock.h"
#include "paint/text_painter.h"
#include "story/story_controller.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "ui/tweened.h"
#include "widgets/text_block.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal kSilenceRingSize = 22;
constexpr qreal kSilenceStroke = 3.5;

// A width of zero or less is replaced by 1024, which gives a headline of about 32.8 instead of the
// lower bound of 21.
qreal sheetScreenWidth(const QWidget *context)
{
    const qreal w = MediaScope::of(context).size.width();
    return w > 0 ? w : 1024;
}

}  // namespace

// ============================================================== StorySheetBadge

StorySheetBadge::StorySheetBadge(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    requestBuild();
}

void StorySheetBadge::setProps(Props props)
{
    m_props = props;
    requestBuild();
}

// sizeHint() and paint() both work from this value, which keeps the circle and the widget the same
// size.
qreal StorySheetBadge::diameter() const
{
    switch (layoutOf(this)) {
    case DeviceLayout::phoneLandscape:
        return 46;
    case DeviceLayout::phone:
        return 56;
    default:
        return 74;
    }
}

QSize StorySheetBadge::sizeHint() const
{
    const int d = int(std::ceil(diameter()));
    return {d, d};
}

void StorySheetBadge::build()
{
    setFixedSize(sizeHint());
    // The circle ends at d - 1.5 and its shadow sits 4 lower, so the shadow reaches 2.5 below the
    // widget; the bottom margin of 5 covers that.
    setOverflow(QMargins(0, 0, 0, 5));
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    markNeedsPaint();
}

void StorySheetBadge::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal d = diameter();
    // The inset is half the pen's width. At d = 74 the circle is 71 across, and its 3 wide outline
    // ends right at the widget's edge instead of being clipped.
    const QRectF circle(1.5, 1.5, d - 3, d - 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(T::withAlpha(T::withAlpha(T::kShadow, 255), 51));
    painter.drawEllipse(circle.translated(0, 4));
    painter.setBrush(m_props.color);
    painter.setPen(QPen(T::kInk, 3));
    painter.drawEllipse(circle);
    const qreal icon = 0.4 * d;
    // The icon's box need not be square, so each axis is centred from the size it reports.
    const QSizeF box = KidIcon::boxSize(m_props.icon, icon);
    KidIcon::paintIcon(painter, m_props.icon, icon, T::kInk, QPointF((d - box.width()) / 2, (d - box.height()) / 2));
}

// ================================================================== StoryStatus

StoryStatus::StoryStatus(QList<QWidget *> children, QWidget *parent)
    : Widget(parent)
    , m_parts(std::move(children))
    , m_scroll(new QScrollArea(this))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body is stretched to at least the viewport, which lets the two stretches centre a short
    // column vertically; a taller column scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(body);
    m_column->addStretch(1);
    for (QWidget *part : m_parts) {
        // A part whose horizontal policy has the expand flag gets the full row; the others are
        // centred at their own width. The policy is read only here, so it must be set before the
        // part is handed over.
        const bool wide = part->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        m_column->addWidget(part, 0, wide ? Qt::Alignment() : Qt::AlignHCenter);
    }
    m_column->addStretch(1);
    // The body's layout has to be in place before this call. From here on the scroll area owns the
    // body and, through it, the parts.
    m_scroll->setWidget(body);
    // The scroll area fills its widget's background; the column stands on the panel.
    body->setAutoFillBackground(false);
    requestBuild();
}

void StoryStatus::build()
{
    const DeviceLayout layout = layoutOf(this);
    const bool landscape = layout == DeviceLayout::phoneLandscape;
    // Landscape tightens both margin and gap to 6, while an upright phone narrows only the margin.
    const int margin = landscape ? 6 : layout == DeviceLayout::phone ? 11 : 20;
    m_column->setSpacing(landscape ? 6 : 13);
    m_column->setContentsMargins(margin, margin, margin, margin);
}

// The size is 3.2% of the screen width: 800 gives 25.6, with 21 holding below about 656 and 37
// above about 1156. The context is asked for the screen because the block has no parent yet. The
// size is fixed at creation, so a new screen width shows only in a new block.
TextBlock *storyHeadline(const QString &text, QWidget *context)
{
    const qreal size = std::clamp(0.032 * sheetScreenWidth(context), 21.0, 37.0);
    auto *block = new TextBlock(
        {.text = text, .style = T::display(size, {.color = T::kText}), .alignment = Qt::AlignHCenter, .heading = true});
    // The expand flag makes StoryStatus give the text the whole row, and the text is centred
    // within it.
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return block;
}

TextBlock *storyTranscriptLine(const QString &text, QWidget *context)
{
    // Works as in storyHeadline() with a smaller share: a width of 1000 gives 26, within the
    // bounds of 19 and 32.
    const qreal size = std::clamp(0.026 * sheetScreenWidth(context), 19.0, 32.0);
    auto *block = new TextBlock({.text = text,
                                 .style = T::fun(size, {.color = T::kText, .height = 1.5}),
                                 .alignment = Qt::AlignHCenter,
                                 .balance = true});
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    block->setContentsMargins(0, 0, 0, 0);
    // The sentence the child is asked to confirm: no notice covers it.
    OverlayHost::setKeepClear(block);
    return block;
}

// ================================================================== SilenceHint

SilenceHint::SilenceHint(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
{
    // Starts at its target, so a hint created with progress above 0.3 is there at once; only a
    // later crossing fades.
    m_opacity = std::make_unique<Tweened<qreal>>(this, m_props.progress > 0.3 ? 1.0 : 0.0, kFadeMs, Curve(),
                                                 [this] { markNeedsPaint(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    requestBuild();
}

SilenceHint::~SilenceHint() = default;

void SilenceHint::setProps(Props props)
{
    m_props = props;
    // Exactly 0.3 still counts as hidden. The constructor and build() make the same test, and all
    // three must agree, or the spoken label and the picture would drift apart.
    m_opacity->setTarget(m_props.progress > 0.3 ? 1.0 : 0.0);
    requestBuild();
}

qreal SilenceHint::opacityNow() const
{
    return m_opacity->value();
}

// Takes no account of progress, so the row keeps its room while the hint is invisible and nothing
// shifts when it fades in.
QSize SilenceHint::sizeHint() const
{
    TextPainter text({.text = kText, .style = T::fun(T::Type::lead, {.color = T::kMuted})});
    text.layout();
    return {int(std::ceil(kSilenceRingSize + 8 + text.width())),
            int(std::ceil(std::max(kSilenceRingSize, text.height())))};
}

void SilenceHint::build()
{
    const bool shown = m_props.progress > 0.3;
    Semantics::set(this, {.role = QAccessible::StaticText, .label = shown ? kText : QString(), .hidden = !shown});
    markNeedsPaint();
}

void SilenceHint::paint(QPainter &painter)
{
    const qreal opacity = m_opacity->value();
    if (opacity <= 0)
        return;
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal y = (height() - kSilenceRingSize) / 2;
    // A pen is centred on its path, so the ring is drawn 18.5 across, and its 3.5 wide stroke ends
    // exactly at the outer size of 22.
    const QRectF ring = QRectF(0, y, kSilenceRingSize, kSilenceRingSize)
                            .adjusted(kSilenceStroke / 2, kSilenceStroke / 2, -kSilenceStroke / 2, -kSilenceStroke / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(T::withAlpha(T::kCream, 89), kSilenceStroke));
    painter.drawEllipse(ring);
    const qreal left = std::clamp(1.0 - m_props.progress, 0.0, 1.0);
    QPen pen(T::kSun, kSilenceStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, from three o'clock and counter-clockwise. This one
    // starts at the top, and the minus sign runs it clockwise: progress 0.5 leaves half, a span of
    // -2880, and progress 1 leaves nothing.
    painter.drawArc(ring, 90 * 16, int(-360 * 16 * left));
    TextPainter text({.text = kText, .style = T::fun(T::Type::lead, {.color = T::kMuted})});
    text.layout();
    text.paint(painter, QPointF(kSilenceRingSize + 8, (height() - text.height()) / 2));
}

// ================================================================ ConfirmListen

ConfirmListen::ConfirmListen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    requestBuild();
}

void ConfirmListen::setProps(Props props)
{
    m_props = props;
    requestBuild();
}

// No value means there is no deadline, which gives the plain prompt without a count.
QString ConfirmListen::textFor(std::optional<qint64> msLeft)
{
    if (!msLeft)
        return QStringLiteral("可以直接说「对」或「不对」");
    // Rounds up to whole seconds and keeps to one digit: 2001 ms shows 3, 1 ms shows 1, 9500 ms
    // shows 9, and a deadline already past shows 0.
    const qint64 seconds = std::clamp<qint64>((*msLeft + 999) / 1000, 0, 9);
    return QStringLiteral("说「对」就画，说「不对」就重说 · ") + QString::number(seconds)
           + QStringLiteral(" 秒后开始画");
}

QSize ConfirmListen::sizeHint() const
{
    // With nothing to say the row still keeps kGap of height, so the space below the sentence
    // remains.
    if (m_text.isEmpty())
        return {1, kGap};
    TextPainter text({.text = m_text, .style = T::fun(T::Type::bodyLarge, {.color = T::kMuted})});
    text.layout();
    return {int(std::ceil(16 + 6 + text.width())), std::max(kGap, int(std::ceil(text.height())))};
}

// The time left is worked out from the clock at each build and no timer runs here, so the count
// moves only as builds come in; StorySheet::updateContent() requests one through setProps(). A
// null controller, or one that isn't listening for an answer, gives an empty text.
void ConfirmListen::build()
{
    StorySessionController *c = m_props.controller;
    QString text;
    if (c && c->confirmListening()) {
        std::optional<qint64> left;
        if (c->confirmDeadline())
            left = Clock::instance().now().msecsTo(*c->confirmDeadline());
        text = textFor(left);
    }
    // The text changes at most with the displayed second, so builds in between ask for no new
    // geometry.
    if (text != m_text) {
        m_text = text;
        updateGeometry();
    }
    Semantics::set(this,
                   {.role = QAccessible::StaticText, .label = m_text, .liveRegion = true, .hidden = m_text.isEmpty()});
    // sizeHint() measures m_text, so this has to come after the new text is stored.
    setFixedHeight(sizeHint().height());
    markNeedsPaint();
}

void ConfirmListen::paint(QPainter &painter)
{
    if (m_text.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    TextPainter text({.text = m_text, .style = T::fun(T::Type::bodyLarge, {.color = T::kMuted})});
    text.layout();
    // Icon, gap and text are centred as one block: text 200 wide in a widget of 400 makes 222, so
    // the icon starts at 89 and the text at 111. sizeHint() uses the same 16 and 6.
    const qreal total = 16 + 6 + text.width();
    const qreal x = (width() - total) / 2;
    const QSizeF icon = KidIcon::boxSize(KI::mic, 16);
    KidIcon::paintIcon(painter, KI::mic, 16, T::kBlush, QPointF(x, (height() - icon.height()) / 2));
    text.paint(painter, QPointF(x + 22, (height() - text.height()) / 2));
}
