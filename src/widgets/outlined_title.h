#pragma once

#include "theme/tokens.h"
#include "ui/widget.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// A display title with a thick outline and a hard shadow of the outline
// colour under it: the outline copy of the text is stroked (round joins,
// width max(0.16 × size, 3)) and shifted copy drawn 0.08 × size lower, then
// the fill copy is painted on top. Lines are placed by textAlign; text cut by
// maxLines ends with an ellipsis. The outline reaches outside the box.
//
// The widget keeps what it painted as a picture (Picture), since stroking the
// outline is the costly part: the widget and its overflow layer both draw from
// it, and so does every later frame until the title, its size or the pixel
// grid changes.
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

        bool operator==(const Props &) const = default;
    };

    // A title painted once into a picture on the device's pixel grid and laid
    // down from it while the title, its box, the text scale and the grid stay
    // as they were: what a widget keeps that draws a title on every frame.
    class Picture
    {
    public:
        // OutlinedTitle::measure(), kept for the last title and width.
        [[nodiscard]] QSizeF measure(const Props &props, qreal width, qreal textScale);
        // Paints the title at the top of box as paintTitle() does.
        void paint(QPainter &painter, const Props &props, const QRectF &box, qreal textScale);
        void clear()
        {
            m_image = QImage();
            m_measured.reset();
        }
        // How often the title was painted anew (tests).
        [[nodiscard]] int paints() const { return m_paints; }

    private:
        QImage m_image;
        QPointF m_at;  // where the image goes, in the painter's coordinates
        Props m_props;
        QRectF m_box;
        qreal m_textScale = 0;
        qreal m_dpr = 0;
        QPoint m_grid;  // the painter's fractional device offset, in 1/64 pixel
        int m_paints = 0;
        struct Measured
        {
            Props props;
            qreal width = 0;
            qreal textScale = 0;
            QSizeF size;
        };
        std::optional<Measured> m_measured;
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
    // How far the outline and its shadow reach past the text's box.
    [[nodiscard]] static QMargins reach(qreal size);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    Picture m_picture;
};
