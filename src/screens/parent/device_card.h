#pragma once

#include "data/child.h"
#include "screens/parent/tap_area.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/widget.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class TextBlock;

// The colours of the family's device pages.
struct DeviceLook
{
    inline static const QColor kChildBadge = T::kMint;    // mint: a device kept for one child
    inline static const QColor kParentBadge = T::kLilac;  // lavender: a parent's device
    inline static const QColor kThisDevice = T::kSun;     // "本机"
    inline static const QColor kOnline = T::kMint;
    inline static const QColor kOffline = AdultPalette::kOffline;
};

// A small rounded pill of one colour holding a short text ("在线", "本机").
class Tag : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString text;
        QColor color;
    };

    explicit Tag(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    TextBlock *m_text;
};

// The rounded square with the device icon at the head of a device card.
class DeviceBadge : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kSize = 50;
    static constexpr qreal kRadius = 16;
    static constexpr qreal kBorder = 2;
    static constexpr qreal kIconSize = 20;

    explicit DeviceBadge(QWidget *parent = nullptr);
    void setColor(const QColor &color);
    [[nodiscard]] QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paint(QPainter &painter) override;

private:
    QColor m_color;
};

// One device of the family in the list: a badge with the device icon (mint
// for a child's device, lavender for a parent's), the name with "本机" on
// this device's record, the kind and system, the "在线"/"离线" tag, then what
// it does now (or when it was last seen) and its minutes today. The whole card
// is one button, announced as name，在线/离线，kind.
class DeviceCard : public TapArea
{
    Q_OBJECT
public:
    struct Props
    {
        QJsonObject device;
        QList<Child> children;
        std::function<void()> onTap;
    };

    explicit DeviceCard(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] QString semanticLabel() const;
    [[nodiscard]] QString nameText() const;
    [[nodiscard]] QString kindLine() const;
    [[nodiscard]] QString statusLine() const;
    [[nodiscard]] QString minutesLine() const;
    [[nodiscard]] Tag *thisDeviceTag() const { return m_thisDevice; }
    [[nodiscard]] Tag *onlineTag() const { return m_online; }
    [[nodiscard]] QColor badgeColor() const;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    DeviceBadge *m_badge;
    TextBlock *m_name;
    Tag *m_thisDevice;
    TextBlock *m_kind;
    Tag *m_online;
    TextBlock *m_status;
    TextBlock *m_minutes;
};
