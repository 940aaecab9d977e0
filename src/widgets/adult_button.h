#pragma once

#include "widgets/busy_arc.h"
#include "widgets/kid_icon.h"
#include "widgets/pressable.h"

#include <QString>

#include <functional>
#include <optional>

enum class AdultButtonKind { primary, outline, danger };

// "AdultButtonKind." followed by the value name.
[[nodiscard]] QString adultButtonKindText(AdultButtonKind kind);

// The parent area's button: a rounded face (radius 16, at least 50 high)
// with a 2-wide border, a vertical gradient and a hard ledge 4 below, holding
// an optional small icon and a label that may wrap. Without onTap it is
// disabled: it keeps still, ignores taps and gets the pale border (a primary
// one also turns pale lilac). While busy (its work waits on the network) it
// keeps its colours, ignores taps and turns a small arc in the icon's place.
// Silent: no sound, no haptic.
class AdultButton : public Pressable
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        AdultButtonKind kind = AdultButtonKind::primary;
        std::function<void()> onTap;
        std::optional<KI> icon;
        bool busy = false;
    };

    struct Look
    {
        QColor top;
        QColor bottom;
        QColor foreground;
        QColor ledge;
        QColor border;
    };

    explicit AdultButton(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] Look look() const;
    // Whether the busy arc turns now (it rests under reduce motion).
    [[nodiscard]] bool isSpinning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    [[nodiscard]] qreal iconBlock() const;
    [[nodiscard]] QSizeF labelSize(qreal maxWidth) const;

    Props m_props;
    BusyArc m_arc{this};
};
