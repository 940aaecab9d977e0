#pragma once

#include "paint/text_style.h"
#include "ui/widget.h"

#include <QString>

// A paragraph of painted text that wraps to the width it is given (its height
// follows its width). The parent area's text pieces are built on it.
class TextBlock : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString text;
        TextStyle style;
        Qt::Alignment alignment = Qt::AlignLeft;
        int maxLines = 0;
        // Lines share the text evenly (captions, short notes): nothing is
        // left alone on a last line.
        bool balance = false;
        // Announced as a heading.
        bool heading = false;
        // Changes of the text are announced (a status line).
        bool liveRegion = false;
    };

    explicit TextBlock(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    void setText(const QString &text);
    [[nodiscard]] QString text() const { return m_props.text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
};
