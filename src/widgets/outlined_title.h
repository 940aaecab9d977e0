#pragma once

#include "theme/tokens.h"
#include "ui/widget.h"

#include <QColor>
#include <QImage>
#include <QString>

// A display title with a thick outline and a hard shadow of the outline
// colour under it: the outline copy of the text is stroked (round joins,
// width max(0.16 × size, 3)) and shifted copy drawn 0.08 × size lower, then
// the fill copy is painted on top. Lines are placed by textAlign; text cut by
// maxLines ends with an ellipsis. The outline reaches outside the box.
//
// The widget keeps what it painted as a picture, since stroking the outline is
// the costly part: the widget and its overflow layer both draw from it, and so
// does every later frame until the title, its size or the pixel grid changes.
class OutlinedTitle : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString text;
        qreal size = T::Type::heading;
        QColor color = T::kCream;
        QColor outline = T::kInk;
        int maxLines = 1;
        Qt::Alignment textAlign = Qt::AlignHCenter;
    };

    explicit OutlinedTitle(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] static qreal strokeWidth(qreal size) { return std::max(0.16 * size, 3.0); }
    [[nodiscard]] static qreal shadowOffset(qreal size) { return 0.08 * size; }
    // The laid-out size of the text in a width (the outline not counted).
    [[nodiscard]] static QSizeF measure(const Props &props, qreal width, qreal textScale);
    // Paints the title at the top of box, as the widget does.
    static void paintTitle(QPainter &painter, const Props &props, const QRectF &box, qreal textScale);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    struct Picture
    {
        QImage image;
        QPointF at;  // where the image goes, in widget coordinates
        QSize size;
        qreal textScale = 0;
        qreal dpr = 0;
        QPoint grid;  // the painter's fractional device offset, in 1/64 pixel
    };

    Props m_props;
    Picture m_picture;
};
