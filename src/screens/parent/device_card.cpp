/*
 * Shows one device record as a tappable card, drawn from small painted parts. A record enters
 * through setProps, which only stores it and asks for a build; build() then turns it into texts
 * and colours by way of the line methods and hands them to the child widgets. Those children are
 * created once in the constructor and afterwards only refilled, so the layout is never rebuilt.
 * Sizes travel the other way: a tag measures its text, and updateGeometry tells the layout around
 * it that the hint has changed.
 */
#include "screens/parent/device_card.h"

#include "paint/box_decoration.h"
#include "screens/parent/device_text.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "widgets/adult_card.h"
#include "widgets/kid_icon.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr qreal kTagPadX = 8;
constexpr qreal kTagPadY = 3;
constexpr int kDeviceCardGap = 12;

}  // namespace

// ---------------------------------------------------------------------------
// Tag

Tag::Tag(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_text(new TextBlock(
          {.text = {}, .style = T::sans(T::Type::fine, {.color = T::kText, .weight = 800}), .maxLines = 1}, this))
{
    // Fixed both ways, so a layout gives the pill just its sizeHint and never stretches it over
    // the free space of a row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    requestBuild();
}

void Tag::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void Tag::build()
{
    m_text->setText(m_props.text);
    // The order matters: the text block has to take in its new text before it is measured, or the
    // pill would be sized for the previous one.
    m_text->ensureBuilt();
    const QSize text = m_text->sizeHint();
    // The tag has no layout of its own, so the text is placed by hand, inset by the same padding
    // that sizeHint adds around it.
    m_text->setGeometry(qRound(kTagPadX), qRound(kTagPadY), text.width(), text.height());
    setAccessibleName(m_props.text);
    // A longer or shorter text changes sizeHint, and the surrounding layout asks for it again only
    // when told.
    updateGeometry();
    markNeedsPaint();
}

QSize Tag::sizeHint() const
{
    const QSize text = m_text->sizeHint();
    // The padding counts on both sides: a text of 24 by 16 gives a pill of 24 + 16 = 40 by 16 + 6
    // = 22.
    return QSize(text.width() + qCeil(2 * kTagPadX), text.height() + qCeil(2 * kTagPadY));
}

void Tag::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // Half the height as radius makes the two ends half circles at whatever height the text asks
    // for: 22 high gives a radius of 11.
    const BoxDecoration pill{.color = m_props.color,
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = 1.5,
                             .radius = box.height() / 2};
    pill.paint(painter, box);
}

// ---------------------------------------------------------------------------
// DeviceBadge

DeviceBadge::DeviceBadge(QWidget *parent)
    : Widget(parent)
{
    setFixedSize(qCeil(kSize), qCeil(kSize));
}

void DeviceBadge::setColor(const QColor &color)
{
    // An unchanged colour costs no repaint. m_color starts out as an invalid QColor, so the first
    // real colour gets through.
    if (color == m_color)
        return;
    m_color = color;
    markNeedsPaint();
}

QSize DeviceBadge::sizeHint() const
{
    return QSize(qCeil(kSize), qCeil(kSize));
}

void DeviceBadge::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const BoxDecoration face{.color = m_color,
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = kBorder,
                             .radius = kRadius};
    face.paint(painter, box);
    // The icon's box need not be square, so its real size is asked for and half of it taken off
    // the centre. In the badge of 50, an icon 20 wide starts at x = 25 - 10 = 15.
    const QSizeF icon = KidIcon::boxSize(KI::device, kIconSize);
    KidIcon::paintIcon(painter, KI::device, kIconSize, AdultPalette::kFrame,
                       box.center() - QPointF(icon.width() / 2, icon.height() / 2));
}

// ---------------------------------------------------------------------------
// DeviceCard

DeviceCard::DeviceCard(Props props, QWidget *parent)
    : TapArea(parent)
    , m_props(std::move(props))
    , m_badge(new DeviceBadge)
    , m_name(new TextBlock(
          {.text = {}, .style = T::sans(T::Type::bodyLarge, {.color = T::kText, .weight = 800}), .maxLines = 1}))
    , m_thisDevice(new Tag({.text = QStringLiteral("本机"), .color = DeviceLook::kThisDevice}))
    , m_kind(new TextBlock(
          {.text = {}, .style = T::sans(T::Type::caption, {.color = T::kMuted, .weight = 600}), .maxLines = 2}))
    , m_online(new Tag({}))
    , m_status(new TextBlock(
          {.text = {}, .style = T::sans(T::Type::caption, {.color = T::kText, .weight = 600}), .maxLines = 2}))
    , m_minutes(new TextBlock({.text = {},
                               .style = T::sans(T::Type::caption, {.color = T::kMuted, .weight = 600}),
                               .alignment = Qt::AlignRight,
                               .maxLines = 1}))
{
    setObjectName(QStringLiteral("deviceCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The kind and status texts may wrap to a second line, so the height the card needs depends on
    // the width it is given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The minutes keep their own width and the status, with the stretch in that row, takes what is
    // left and wraps there.
    m_minutes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(6);
    nameRow->addWidget(m_name, 0);
    nameRow->addWidget(m_thisDevice, 0, Qt::AlignVCenter);
    // The stretch at the end takes up the spare width, which keeps the tag right behind the name
    // instead of at the far edge.
    nameRow->addStretch(1);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addLayout(nameRow);
    texts->addWidget(m_kind);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(kDeviceCardGap);
    head->addWidget(m_badge, 0, Qt::AlignVCenter);
    head->addLayout(texts, 1);
    head->addWidget(m_online, 0, Qt::AlignVCenter);
    auto *foot = new QHBoxLayout;
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(kDeviceCardGap);
    foot->addWidget(m_status, 1);
    foot->addWidget(m_minutes, 0, Qt::AlignTop);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The badge, texts and tags were created without a parent; adding the rows to the column of
    // body makes them its children, which also settles who deletes them.
    column->addLayout(head);
    column->addLayout(foot);

    // The card's look comes from the kit's card; the whole of it takes the taps.
    auto *card = new AdultCard({.children = {body}});
    // The card fills this widget completely, so without this it and its children would get the
    // mouse presses before the TapArea does.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    requestBuild();
}

void DeviceCard::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QString DeviceCard::nameText() const
{
    return deviceTitle(m_props.device);
}

QString DeviceCard::kindLine() const
{
    // For a parent's device on "android" this reads "家长设备 · 可切换家长模式 · 安卓".
    return kindText(m_props.device, m_props.children) + QStringLiteral(" · ") + platformLabel(m_props.device);
}

QString DeviceCard::statusLine() const
{
    // Online shows what the device is doing now. Otherwise its last state would be out of date, so
    // the time it was last seen stands there instead.
    return deviceOnline(m_props.device) ? activityText(m_props.device, m_props.children)
                                        : ago(m_props.device.value(QLatin1String("lastSeenAt")));
}

QString DeviceCard::minutesLine() const
{
    return QStringLiteral("今天本机 ") + QString::number(todayMinutes(m_props.device)) + QStringLiteral(" 分钟");
}

QString DeviceCard::semanticLabel() const
{
    // Reads for example "客厅 iPad，离线，家长设备 · 可切换家长模式". The activity and the minutes are left out of
    // it.
    return nameText() + QStringLiteral("，")
           + (deviceOnline(m_props.device) ? QStringLiteral("在线") : QStringLiteral("离线")) + QStringLiteral("，")
           + kindText(m_props.device, m_props.children);
}

QColor DeviceCard::badgeColor() const
{
    return isChildDevice(m_props.device) ? DeviceLook::kChildBadge : DeviceLook::kParentBadge;
}

void DeviceCard::build()
{
    m_badge->setColor(badgeColor());
    m_name->setText(nameText());
    // A hidden widget takes no room in its layout, so on other devices the name row closes up.
    m_thisDevice->setVisible(isThisDevice(m_props.device));
    m_kind->setText(kindLine());
    const bool online = deviceOnline(m_props.device);
    m_online->setProps({.text = online ? QStringLiteral("在线") : QStringLiteral("离线"),
                        .color = online ? DeviceLook::kOnline : DeviceLook::kOffline});
    m_status->setText(statusLine());
    m_minutes->setText(minutesLine());
    // Set again in each build, so the callback and the announced label belong to the record now
    // shown and not to an earlier one.
    setAction(m_props.onTap, semanticLabel());
    updateGeometry();
    markNeedsPaint();
}

void DeviceCard::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the radius of the AdultCard that fills this widget, so the press and focus shapes
    // follow its corners.
    paintPressAndFocus(painter, QRectF(rect()), AdultCard::kRadius);
}
