#pragma once

#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QList>
#include <QString>

// The parent area's bottom tab bar: 概览, 作品, 孩子, 设备, 设置, each an equal
// share of the width; the current one sits in a yellow framed box. Tapping a
// tab, the current one included, goes to "/parent/" + its key. The text scale
// inside is limited to 1.4.
class ParentNav : public Widget
{
    Q_OBJECT
public:
    struct Tab
    {
        QString key;
        QString label;
        KI icon;
    };
    struct Props
    {
        QString current;
    };

    static constexpr qreal kMaxTextScale = 1.4;

    explicit ParentNav(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] static const QList<Tab> &tabs();
    // The tap target of tab i.
    [[nodiscard]] QWidget *tab(int i) const { return m_targets.value(i); }
    [[nodiscard]] QRectF tabRect(int i) const;
    // The text scale the labels are drawn at.
    [[nodiscard]] qreal textScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void go(int i);
    [[nodiscard]] qreal labelHeight() const;
    void placeTargets();

    Props m_props;
    QList<QWidget *> m_targets;
    int m_pressed = -1;
};
