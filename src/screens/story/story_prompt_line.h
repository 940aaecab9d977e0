#pragma once

#include "ui/widget.h"

#include <QString>

#include <functional>

class ArtImage;
class TapHandler;
class TextBlock;

// The guide's current line in the story dock: the partner's picture and the
// line, centred, as one text button that says the line again. Without onTap
// it is disabled (dimmed, no press).
class StoryPromptLine : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString text;
        QString iconAsset;
        qreal iconSize = 34;
        // 0: as many lines as the text needs; else cut with an ellipsis.
        int maxLines = 0;
        std::function<void()> onTap;
    };

    explicit StoryPromptLine(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] TextBlock *label() const { return m_text; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    [[nodiscard]] qreal textSize() const;

    Props m_props;
    ArtImage *m_icon;
    TextBlock *m_text;
    TapHandler *m_taps;
    QRectF m_contentBox;  // icon and text, where the press and focus look go
};
