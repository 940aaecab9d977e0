#pragma once

#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <optional>

// A dark section panel of the child side: a header (icon and title, a heading
// for assistive technologies) above the content. As wide as it is given, as
// tall as header and content need (the content's height for the inner width).
// Takes ownership of the child.
class KidPanel : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QWidget *child = nullptr;
        QString title;
        KI icon = KI::book;
        std::optional<QColor> color;
    };

    explicit KidPanel(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] QWidget *header() const { return m_header; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Metrics
    {
        QMarginsF padding;
        qreal radius;
        qreal iconSize;
        qreal titleSize;
        qreal gap;
    };
    [[nodiscard]] Metrics metrics() const;
    [[nodiscard]] qreal headerHeight() const;
    void place();

    Props m_props;
    QPointer<QWidget> m_child;
    QWidget *m_header;
};
