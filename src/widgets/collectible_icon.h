#pragma once

#include "data/collectible.h"
#include "ui/widget.h"
#include "widgets/kid_icon.h"

// A sticker's pictogram: the drawn icon its key names, a star for any key
// not known.
class CollectibleIcon : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        Collectible collectible;
        qreal size = 24;
        QColor color;
    };

    explicit CollectibleIcon(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] static KI iconFor(const QString &key);

    QSize sizeHint() const override;

protected:
    void paint(QPainter &painter) override;

private:
    Props m_props;
};
