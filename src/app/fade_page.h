#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AnimationController;
class QGraphicsOpacityEffect;

// One page of the router: holds a screen, fills its host and fades.
//
// enter() fades the page in over the forward duration through the ease-out
// curve; leave() fades it out over kReverseMs, whatever the forward duration,
// and then deletes it. Under reduce motion (the page's media) both happen at
// once and no opacity effect is ever installed. The effect exists only while
// a fade runs, so a settled page paints like any widget.
class FadePage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultForwardMs = 220;
    static constexpr int kReverseMs = 300;

    explicit FadePage(int forwardMs, QWidget *host);

    // Takes ownership; deletes the screen shown before (a fresh screen state).
    void setScreen(QWidget *screen);
    [[nodiscard]] QWidget *screen() const { return m_screen; }

    [[nodiscard]] int forwardMs() const { return m_forwardMs; }
    // Current opacity: 1 when settled, the eased fade value while fading.
    [[nodiscard]] double opacity() const;
    [[nodiscard]] bool isFading() const;
    [[nodiscard]] bool isLeaving() const { return m_leaving; }

    // Fades in; `entered` runs once when the page is fully shown.
    void enter(std::function<void()> entered = {});
    // Fades out, then deletes itself.
    void leave();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyOpacity();
    void settle();

    int m_forwardMs;
    bool m_leaving = false;
    QPointer<QWidget> m_screen;
    AnimationController *m_controller;
    QPointer<QGraphicsOpacityEffect> m_effect;
    std::function<void()> m_entered;
};
