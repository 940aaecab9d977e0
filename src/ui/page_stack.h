#pragma once

#include "ui/widget.h"

#include <QList>
#include <QPointer>

class AnimationController;
class QGraphicsOpacityEffect;

// The pages of a router: screens stacked in one area, each filling it. A
// new page fades in over the current one (opacity through ease-out over the
// forward duration, 220 ms by default); popping fades the top page out over
// 300 ms. Tagged heroes fly between the two pages of every transition. Under
// reduce motion pages change at once and nothing flies. Pages below the top
// are kept (hidden) for pop; replaceAll() deletes them once the new page is
// in. Starting a transition while one runs finishes the running one first.
// While pages change, and for a moment after, the stack takes no taps and no
// keys (InputSettle): neither the page going nor the page coming in.
class PageStack : public Widget
{
    Q_OBJECT
public:
    static constexpr int kDefaultFadeMs = 220;
    static constexpr int kReverseFadeMs = 300;

    explicit PageStack(QWidget *parent = nullptr);

    // Takes ownership.
    void push(QWidget *page, int fadeMs = kDefaultFadeMs);
    // The page becomes the only one (the router's go).
    void replaceAll(QWidget *page, int fadeMs = kDefaultFadeMs);
    // Removes the top page; false (and nothing happens) with one page or none.
    bool pop();

    [[nodiscard]] QWidget *top() const;
    [[nodiscard]] QList<QWidget *> pages() const;
    [[nodiscard]] int depth() const { return int(pages().size()); }
    // True while a page fades in or out.
    [[nodiscard]] bool isTransitioning() const;
    // The page fading in now (pushed or replacing); none while a page is
    // popped or nothing moves.
    [[nodiscard]] QWidget *enteringPage() const;
    // The opacity of the page moving now (1 when none moves).
    [[nodiscard]] double transitionOpacity() const;

signals:
    // After every transition, with the page now on top.
    void transitionFinished(QWidget *top);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void startIn(QWidget *page, int fadeMs, bool replacing);
    void finishTransition();
    void applyOpacity();

    QList<QPointer<QWidget>> m_pages;
    AnimationController *m_fade;
    QPointer<QWidget> m_moving;
    QPointer<QGraphicsOpacityEffect> m_effect;
    bool m_popping = false;
    bool m_replacing = false;
};
