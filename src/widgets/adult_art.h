#pragma once

#include "ui/widget.h"

#include <QString>

class ArtImage;

// A picture of the parent area: the art image of `src` with cover fit,
// centred, as wide as the space offered and `height` high, clipped to corner
// radius `radius` (62 high, radius 9 for list thumbnails; 135 high, radius 10
// for banners). Hidden from assistive technologies.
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
    [[nodiscard]] ArtImage *image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void clip();

    Props m_props;
    ArtImage *m_image;
};
