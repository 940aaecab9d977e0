#pragma once

#include "ui/widget.h"

#include <QImage>
#include <QString>

// A book's picture filling a rounded sticker frame (cover fit, clipped to the
// frame's corners), for the cover shown beside a choice or a question.
// The picture comes through the picture cache and shows once it is there.
class StoryFramedPicture : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString src;
        qreal radius = 17;
        // Accessible name; none: a decoration hidden from assistive technologies.
        QString label;
    };

    explicit StoryFramedPicture(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    void load();

    Props m_props;
    QString m_loaded;
    QImage m_picture;
};
