#pragma once

#include "ui/widget.h"

#include <QPixmap>
#include <QPointer>

class AnimationController;

// Switches between children with a cross-fade: setChild() fades the old
// child out while the new one fades in over the duration (0, or reduce
// motion, switches at once). The first child, or one that replaces a hidden
// child, appears at once. The children fill the switcher; its size hint
// is the current child's. During a fade both sides are drawn from snapshots
// taken when the fade starts (the new child is shown live when it ends), and
// the old child is deleted at once.
class CrossFade : public Widget
{
    Q_OBJECT
public:
    explicit CrossFade(int durationMs, QWidget *parent = nullptr);

    // Takes ownership of `child` (may be nullptr). Setting the current child again does nothing.
    void setChild(QWidget *child);
    [[nodiscard]] QWidget *child() const { return m_child; }
    void setDuration(int ms);
    [[nodiscard]] bool isFading() const;
    // Opacity of the incoming side, 0..1 (1 when idle).
    [[nodiscard]] double progress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static QPixmap snapshot(QWidget *widget);
    void finish();

    QPointer<QWidget> m_child;
    QPixmap m_outgoing;
    QPixmap m_incoming;
    AnimationController *m_fade;
};
