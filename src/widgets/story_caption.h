#pragma once

#include "ui/widget.h"

#include <QString>

// The page text under the picture, centred, with its first `highlighted`
// code points (the part already read aloud) in amber. The box is at most 920
// wide and a few lines high; longer text scrolls inside it with the wheel.
// Assistive technologies read the whole text.
class StoryCaption : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kMaxWidth = 920;

    struct Props
    {
        QString text;
        int highlighted = 0;
    };

    explicit StoryCaption(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] qreal textSize() const;
    [[nodiscard]] qreal maxHeight() const;
    // The UTF-16 length of the first n code points of text (n clamped to the text).
    [[nodiscard]] static int highlightLength(const QString &text, int codePoints);
    [[nodiscard]] qreal scrollOffset() const { return m_scroll; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    [[nodiscard]] qreal contentHeight(qreal width) const;
    [[nodiscard]] QRectF box() const;

    Props m_props;
    qreal m_scroll = 0;
};
