#pragma once

#include "ui/widget.h"

#include <QColor>
#include <QSizeF>
#include <QString>

// The drawn icon set, in declaration order.
enum class KI {
    device,
    speaker,
    arrow,
    back,
    chevron,
    tick,
    brush,
    repeat,
    book,
    star,
    moon,
    play,
    pause,
    heart,
    heartFilled,
    photo,
    sound,
    time,
    text,
    flag,
    close,
    plus,
    menu,
    wifi,
    person,
    mic,
    lock,
    stop,
    leaf,
    boat,
    paw,
    umbrella,
    wand,
    crown,
    sparkles,
};

inline constexpr int kKiCount = int(KI::sparkles) + 1;

// "KI." followed by the value name, e.g. "KI.heartFilled".
[[nodiscard]] QString kiText(KI icon);

// One drawn icon at a nominal size in one colour. Every icon but `text`
// occupies a square of side 1.15 × size; `text` shows "Aa" in the playful
// face in a box 1.4375 × size wide and 1.15 × size tall, unaffected by the
// platform's text size. The icon is invisible to assistive technologies: the
// widget that places it gives the label.
class KidIcon : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        KI icon = KI::star;
        qreal size = 24;
        QColor color;
    };

    explicit KidIcon(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The box the icon occupies at a nominal size.
    [[nodiscard]] static QSizeF boxSize(KI icon, qreal size);
    // Paints the icon as the widget does, with its box's top-left at topLeft
    // (for widgets that draw an icon inside their own paint()).
    static void paintIcon(QPainter &painter, KI icon, qreal size, const QColor &color, QPointF topLeft);

    // Number of repaints asked for since construction (lets tests see that an
    // equal rebuild reuses the previous painting).
    [[nodiscard]] int repaintRequests() const { return m_repaintRequests; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    int m_repaintRequests = 0;
};
