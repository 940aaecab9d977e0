#pragma once

#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QColor>
#include <QString>

#include <optional>

// A small dark pill for short facts (a page number, a count): #4A3A6E with a
// 2-wide ink border and a hard #1E1530 ledge 3 below. Its content is an
// optional icon and a text in the playful face, both #FFF1DB (the icon may
// have its own colour and size). `label`, when given, is what assistive
// technologies read in place of the content.
class Chip2 : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString text;
        std::optional<KI> icon;
        std::optional<QString> label;
        std::optional<QColor> iconColor;  // default the text's colour
        std::optional<qreal> iconSize;    // default the text's size
    };

    explicit Chip2(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The size a chip of these props takes at this text scale.
    [[nodiscard]] static QSize sizeFor(const Props &props, qreal textScale);
    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    [[nodiscard]] static QSizeF contentSize(const Props &props, qreal textScale);
    [[nodiscard]] static qreal iconSize(const Props &props);
    Props m_props;
};
