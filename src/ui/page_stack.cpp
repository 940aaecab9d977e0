/*
 * Keeps pages in a list ordered from bottom to top and changes between them by fading the opacity
 * effect of one moving page. push() and replaceAll() share startIn(); it and pop() record the
 * moving page and the direction, then run m_fade forward or in reverse. Its ticks reach
 * applyOpacity() and its completion reaches finishTransition(), which hides or deletes pages and
 * emits transitionFinished. A new transition calls finishTransition() directly, so no two overlap.
 */
#include "ui/page_stack.h"

#include "platform/freed_memory.h"
#include "ui/animation_controller.h"
#include "ui/hero.h"
#include "ui/input_settle.h"

#include <QGraphicsOpacityEffect>
#include <QLayout>

PageStack::PageStack(QWidget *parent)
    : Widget(parent)
    , m_fade(new AnimationController(this))
{
    connect(m_fade, &AnimationController::valueChanged, this, [this] { applyOpacity(); });
    // Only completion is acted on, because finishTransition() itself stops a running fade and must
    // not be entered again from there.
    connect(m_fade, &AnimationController::ended, this, [this](AnimationController::End end) {
        if (end == AnimationController::End::completed)
            finishTransition();
    });
}

QList<QWidget *> PageStack::pages() const
{
    QList<QWidget *> out;
    for (const auto &p : m_pages) {
        if (p)
            out << p.data();
    }
    return out;
}

QWidget *PageStack::top() const
{
    const auto all = pages();
    return all.isEmpty() ? nullptr : all.last();
}

bool PageStack::isTransitioning() const
{
    return m_moving && m_fade->isAnimating();
}

QWidget *PageStack::enteringPage() const
{
    return m_moving && !m_popping ? m_moving.data() : nullptr;
}

double PageStack::transitionOpacity() const
{
    return m_effect ? m_effect->opacity() : 1.0;
}

void PageStack::applyOpacity()
{
    if (m_effect)
        m_effect->setOpacity(Curve::easeOut().transform(m_fade->value()));
}

void PageStack::push(QWidget *page, int fadeMs)
{
    startIn(page, fadeMs, false);
}

void PageStack::replaceAll(QWidget *page, int fadeMs)
{
    startIn(page, fadeMs, true);
}

void PageStack::startIn(QWidget *page, int fadeMs, bool replacing)
{
    if (!page)
        return;
    if (m_moving)
        finishTransition();
    // Read before the append, while top() still gives the page being covered; null for the first
    // page, which then appears without a fade.
    QWidget *outgoing = top();
    page->setParent(this);
    page->setGeometry(rect());
    m_pages.append(page);
    page->show();
    page->raise();
    // Lay the page out now, so that heroes fly to where their targets will stand.
    if (page->layout())
        page->layout()->activate();
    m_moving = page;
    m_popping = false;
    m_replacing = replacing;
    const bool animate = outgoing && fadeMs > 0 && !reduceMotion();
    if (animate) {
        m_effect = new QGraphicsOpacityEffect(page);
        m_effect->setOpacity(0.0);
        page->setGraphicsEffect(m_effect);
        Hero::fly(outgoing, page, fadeMs);
    }
    m_fade->setDuration(animate ? fadeMs : 0);
    // The tap that changed the page is not pressed again on the new one.
    if (outgoing)
        InputSettle::hold(this, animate ? fadeMs : 0);
    m_fade->setValue(0.0);
    m_fade->forward();  // completes at once without a fade
}

bool PageStack::pop()
{
    // A replaceAll still fading is completed first, which deletes the pages below, so the count
    // after it can be one and the pop returns false.
    if (m_moving)
        finishTransition();
    const auto all = pages();
    if (all.size() < 2)
        return false;
    QWidget *outgoing = all.last();
    QWidget *below = all.at(all.size() - 2);
    below->setGeometry(rect());
    below->show();
    below->stackUnder(outgoing);
    m_moving = outgoing;
    m_popping = true;
    m_replacing = false;
    const bool animate = !reduceMotion();
    if (animate) {
        m_effect = new QGraphicsOpacityEffect(outgoing);
        m_effect->setOpacity(1.0);
        outgoing->setGraphicsEffect(m_effect);
        Hero::fly(outgoing, below, kReverseFadeMs);
    }
    m_fade->setReverseDuration(animate ? kReverseFadeMs : 0);
    InputSettle::hold(this, animate ? kReverseFadeMs : 0);
    m_fade->setValue(1.0);
    m_fade->reverse();
    return true;
}

void PageStack::finishTransition()
{
    QPointer<QWidget> moving = m_moving;
    m_moving = nullptr;
    if (m_fade->isAnimating())
        m_fade->stop();
    if (moving)
        moving->setGraphicsEffect(nullptr);  // deletes the effect
    m_effect = nullptr;
    bool removed = false;
    if (m_popping) {
        // If the popped page was destroyed during the fade, moving is null: removeAll then drops
        // the null entries and the delete does nothing.
        m_pages.removeAll(moving);
        delete moving.data();
        removed = true;
    } else if (moving) {
        // pages() returns a copy, so m_pages can shrink inside the loop. With A and B below a new
        // C, replaceAll leaves only C in the list, while push keeps all three and hides A and B.
        const auto all = pages();
        for (QWidget *p : all) {
            if (p == moving)
                continue;
            if (m_replacing) {
                m_pages.removeAll(p);
                delete p;
                removed = true;
            } else {
                p->hide();  // kept, with its state, for pop
            }
        }
    }
    // What a page that went held (its pictures above all) goes back to the system.
    if (removed)
        FreedMemory::release();
    m_popping = false;
    m_replacing = false;
    // Emitted last, with the flags reset, so a listener can start the next transition from its
    // slot.
    emit transitionFinished(top());
}

void PageStack::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    for (QWidget *p : pages())
        p->setGeometry(rect());
}
