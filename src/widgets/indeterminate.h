#pragma once

#include "ui/widget.h"

#include <QString>

class AnimationController;

// A small candy-striped bar shown while waiting for the backend: a striped
// segment glides from end to end and back. Under reduce motion the segment
// rests at the left end, and a bar that is hidden does not glide. Assistive
// technologies read the label.
class Indeterminate : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        qreal width = 185;
    };

    explicit Indeterminate(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // Where the striped segment stands now, in widget coordinates.
    [[nodiscard]] QRectF segmentRect() const;
    [[nodiscard]] bool isGliding() const;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    bool event(QEvent *event) override;

private:
    Props m_props;
    AnimationController *m_c = nullptr;
};
