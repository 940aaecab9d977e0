#pragma once

#include "ui/widget.h"

#include <QString>

class ArtImage;
class PaintLayer;
class StoryThemeWatch;

// A book's front cover: its picture in a rounded frame of the theme's
// colours, a shade, the outlined title at the top and, at the bottom, the
// author line and the AI note. Everything follows the width W the cover is
// given (width : height = 0.72). One picture node for assistive technologies.
class StoryBookCover : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kAspect = 0.72;

    struct Props
    {
        QString title;
        QString coverUrl;
        QString author;
    };

    // The sizes that follow from the width and the title.
    struct Metrics
    {
        qreal inset;
        qreal radius;
        qreal titleCeiling;
        qreal titleSize;
        qreal authorSize;
    };
    [[nodiscard]] static Metrics metricsFor(qreal width, const QString &title);
    // The tag under which a book's cover flies between screens.
    [[nodiscard]] static QString heroTag(const QString &bookId);
    [[nodiscard]] static QString semanticLabel(const Props &props);

    explicit StoryBookCover(Props props, QWidget *parent = nullptr);
    ~StoryBookCover() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The whole cover as drawn now, its shadows included, for layers that
    // move it in ways a widget cannot (the turning cover).
    [[nodiscard]] QImage snapshot(qreal devicePixelRatio) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void paintFront(QPainter &painter, const QRectF &box) const;

    Props m_props;
    StoryThemeWatch *m_theme;
    ArtImage *m_art;
    PaintLayer *m_front;
};
