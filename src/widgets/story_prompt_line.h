#pragma once

#include "ui/widget.h"

#include <QColor>

#include <QString>

#include <functional>
#include <optional>

class ArtImage;
class TapHandler;
class TextBlock;

// The guide's current line in the story dock: the partner's picture and the
// line, centred, as one text button that says the line again. Without onTap
// it is disabled (dimmed, no press). Without a picture it is a plain text
// button.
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
        // None: the size of the layout class (14, 15 or 18).
        std::optional<qreal> textSize;
        // None: the dock's cream.
        std::optional<QColor> textColor;
        // The least height (a line that may grow to two keeps its room).
        qreal minHeight = 0;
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
    // The picture and the gap after it (0 without a picture).
    [[nodiscard]] qreal iconBlock() const;

    Props m_props;
    ArtImage *m_icon;
    TextBlock *m_text;
    TapHandler *m_taps;
    QRectF m_contentBox;  // icon and text, where the press and focus look go
};
