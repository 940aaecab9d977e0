/*
 * Draws a title, a subtitle and a switch, and reports a tap on the switch through onChanged
 * without changing its own value. New state arrives by setProps, whose build gives the tween a new
 * target; the tween then requests repaints, and paint takes the track colour, thumb size and thumb
 * place from its one position. While busy, a fixed text replaces the subtitle in measuring,
 * painting and the announced label alike, so these must keep choosing it the same way.
 */
#include "widgets/setting_toggle.h"

#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "ui/tweened.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr int kSlideMs = 200;
constexpr qreal kSettingToggleGap = 2;
constexpr qreal kSwitchGap = 12;
constexpr qreal kOutline = 2;
// Thumb diameters at the two ends of the slide.
constexpr qreal kThumbOff = 16;
constexpr qreal kThumbOn = 24;

TextStyle settingToggleTitleStyle()
{
    return T::sans(T::Type::bodyLarge, {.color = T::kText, .weight = 800});
}

TextStyle settingToggleSubtitleStyle()
{
    return T::sans(T::Type::caption, {.color = T::kMuted, .weight = 500});
}

}  // namespace

SettingToggle::SettingToggle(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_switch(new QWidget(this))
{
    setObjectName(QStringLiteral("settingToggle"));
    m_switch->setObjectName(QStringLiteral("settingToggleSwitch"));
    new TapHandler(m_switch, [this] { toggle(); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The tween starts at the end that matches the first value, so a toggle created as on does not
    // slide over from off.
    m_position = std::make_unique<Tweened<qreal>>(this, m_props.value ? 1.0 : 0.0, kSlideMs, Curve::easeOut(),
                                                  [this] { markNeedsPaint(); });
    requestBuild();
}

// Defined here because the header only forward-declares Tweened, and the unique_ptr needs the
// complete type to delete it.
SettingToggle::~SettingToggle() = default;

void SettingToggle::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

const QString SettingToggle::kBusyText = QStringLiteral("正在保存…");

void SettingToggle::toggle()
{
    // The tap handler stays installed in every state, so a missing callback and a busy toggle are
    // turned away here.
    if (!m_props.onChanged || m_props.busy)
        return;
    // A copy keeps the function alive if the callback calls setProps and so replaces the stored
    // one.
    auto onChanged = m_props.onChanged;
    onChanged(!m_props.value);
}

void SettingToggle::build()
{
    m_position->setTarget(m_props.value ? 1.0 : 0.0);
    // Without a callback the node is announced as disabled and gets an empty action.
    const bool enabled = bool(m_props.onChanged);
    Semantics::set(this, {.role = QAccessible::CheckBox,
                          .label = m_props.title + QLatin1Char('\n') + (m_props.busy ? kBusyText : m_props.subtitle),
                          .enabled = enabled,
                          .toggled = m_props.value,
                          .onTap = enabled ? std::function<void()>([this] { toggle(); }) : std::function<void()>()});
    m_switch->setGeometry(trackRect().toAlignedRect());
    updateGeometry();
    markNeedsPaint();
}

QRectF SettingToggle::trackRect() const
{
    // Right-aligned and centred in height: in a row of 300 by 49 the track starts at x = 248, y =
    // 8.5.
    return QRectF(width() - kTrack.width(), (height() - kTrack.height()) / 2, kTrack.width(), kTrack.height());
}

void SettingToggle::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_switch->setGeometry(trackRect().toAlignedRect());
}

qreal SettingToggle::textHeight(qreal width) const
{
    const qreal scale = media().textScale;
    TextPainter title({.text = m_props.title, .style = settingToggleTitleStyle(), .textScale = scale});
    // The width can be zero or negative in a narrow row, so it is raised to at least 1 before the
    // text is laid out.
    title.layout(std::max<qreal>(width, 1));
    TextPainter sub({.text = m_props.busy ? kBusyText : m_props.subtitle,
                     .style = settingToggleSubtitleStyle(),
                     .textScale = scale});
    sub.layout(std::max<qreal>(width, 1));
    return title.height() + kSettingToggleGap + sub.height();
}

QSize SettingToggle::sizeHint() const
{
    return QSize(280, heightForWidth(280));
}

QSize SettingToggle::minimumSizeHint() const
{
    return QSize(qCeil(kTrack.width() + kSwitchGap), qCeil(kMinHeight));
}

int SettingToggle::heightForWidth(int width) const
{
    // At a width of 280 the text wraps within 280 - 52 - 12 = 216. paint makes the same deduction,
    // otherwise the lines drawn could need more height than was measured here.
    return qCeil(std::max({kMinHeight, textHeight(width - kTrack.width() - kSwitchGap), kTrack.height()}));
}

void SettingToggle::paint(QPainter &painter)
{
    const qreal textWidth = std::max<qreal>(1, width() - kTrack.width() - kSwitchGap);
    const qreal scale = media().textScale;
    TextPainter title({.text = m_props.title, .style = settingToggleTitleStyle(), .textScale = scale});
    title.layout(textWidth);
    TextPainter sub({.text = m_props.busy ? kBusyText : m_props.subtitle,
                     .style = settingToggleSubtitleStyle(),
                     .textScale = scale});
    sub.layout(textWidth);
    // Title, gap and subtitle are centred together as one block.
    const qreal y = (height() - (title.height() + kSettingToggleGap + sub.height())) / 2;
    title.paint(painter, QPointF(0, y));
    sub.paint(painter, QPointF(0, y + title.height() + kSettingToggleGap));

    const qreal t = m_position->value();
    const QRectF track = trackRect();
    const qreal inset = kOutline / 2;
    painter.setPen(QPen(AdultPalette::kFrame, kOutline));
    painter.setBrush(lerpValue(AdultPalette::kToggleOff, T::kSeaGreen, t));
    // The pen is centred on the path, so half its width is taken off each side to keep the outline
    // inside the track: 52 by 32 becomes 50 by 30, with a corner radius of 15.
    const QRectF trackShape = track.adjusted(inset, inset, -inset, -inset);
    painter.drawRoundedRect(trackShape, trackShape.height() / 2, trackShape.height() / 2);
    // Halfway through the slide the diameter is 16 + 8 * 0.5 = 20.
    const qreal thumb = kThumbOff + (kThumbOn - kThumbOff) * t;
    // The thumb's centre runs between the centres of the two rounded ends: for a track from 248 to
    // 300 that is 264 to 284.
    const qreal left = track.left() + track.height() / 2;
    const qreal right = track.right() - track.height() / 2;
    const QPointF centre(left + (right - left) * t, track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(T::kWhite);
    painter.drawEllipse(centre, thumb / 2, thumb / 2);
}
