#pragma once

#include "ui/widget.h"

#include <QString>

// The child-side note that content was made by AI: a cream pill with a small
// amber star and the text. In a box smaller than its natural size it shrinks
// as a whole (never wraps, never grows).
class AiLabel : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString text;
    };

    explicit AiLabel(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The pill at its natural size (without its ledge).
    [[nodiscard]] QSizeF naturalSize() const;
    // The factor the pill is drawn at in the current box (at most 1).
    [[nodiscard]] qreal fitScale() const;
    // Paints the pill scaled down to fit box, centred.
    static void paintLabel(QPainter &painter, const QString &text, const QRectF &box, qreal textScale);
    [[nodiscard]] static QSizeF naturalSize(const QString &text, qreal textScale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
};
