#pragma once

#include "paint/text_style.h"
#include "ui/widget.h"

#include <QColor>
#include <QMarginsF>
#include <QString>

// A one-line text in a pill with a thin border, sized to its text and fixed at
// that size: the tags of the parent area. A subclass names what it shows and
// hands the text and its look over with setPill().
class TextPill : public Widget
{
    Q_OBJECT
public:
    struct Look
    {
        TextStyle style;
        QColor fill;
        QColor border;
        qreal padX = 0;  // between the border and the text
        qreal padY = 0;
        qreal borderWidth = 1;
    };

    QSize sizeHint() const override;

protected:
    explicit TextPill(QWidget *parent = nullptr);
    void setPill(QString text, Look look);

    void build() override;
    void paint(QPainter &painter) override;

private:
    QString m_text;
    Look m_look;
};
