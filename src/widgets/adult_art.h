#pragma once

#include "ui/widget.h"

#include <QImage>
#include <QString>

// A picture of the parent area: `src` drawn with cover fit, centred, as wide
// as the space offered and `height` high, clipped to corner radius `radius`
// (62 high, radius 9 for list thumbnails; 135 high, radius 10 for banners).
class AdultArt : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString src;
        qreal height = 62;
        qreal radius = 9;
    };

    explicit AdultArt(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    // Whether a picture is drawn (false: the placeholder).
    [[nodiscard]] bool hasPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    QString m_loaded;
    QImage m_picture;
};
