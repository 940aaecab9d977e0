/*
 * Runs one animation value up or down and maps it to the opacity of a temporary graphics effect.
 * Both directions finish in the same handler, where m_leaving decides between deleting the page
 * and settling it.
 */
#include "app/fade_page.h"

#include "ui/animation_controller.h"
#include "ui/curve.h"

#include <QGraphicsOpacityEffect>
#include <QResizeEvent>

FadePage::FadePage(int forwardMs, QWidget *host)
    : QWidget(host)
    , m_forwardMs(forwardMs)
    , m_controller(new AnimationController(this, forwardMs, kReverseMs))
{
    setAttribute(Qt::WA_StyledBackground, false);
    if (host)
        setGeometry(host->rect());
    // Starting at 1 lets leave() fade from full opacity even if enter() was not called.
    m_controller->setValue(1.0);
    connect(m_controller, &AnimationController::valueChanged, this, [this] { applyOpacity(); });
    connect(m_controller, &AnimationController::ended, this, [this](AnimationController::End end) {
        if (end != AnimationController::End::completed)
            return;
        if (m_leaving) {
            hide();
            // The handler runs inside a signal of the page's own controller, so deletion has to
            // wait for the event loop.
            deleteLater();
            return;
        }
        settle();
    });
}

void FadePage::setScreen(QWidget *screen)
{
    if (m_screen == screen)
        return;
    delete m_screen.data();
    m_screen = screen;
    if (screen) {
        screen->setParent(this);
        screen->setGeometry(rect());
        screen->show();
    }
}

double FadePage::opacity() const
{
    // With no effect, a leaving page that is not animating was hidden at once and counts as 0.
    if (!m_effect)
        return m_leaving && !m_controller->isAnimating() ? 0.0 : 1.0;
    return m_effect->opacity();
}

bool FadePage::isFading() const
{
    return m_controller->isAnimating();
}

void FadePage::enter(std::function<void()> entered)
{
    m_entered = std::move(entered);
    raise();
    show();
    // On this path `entered` runs before enter() returns.
    if (m_controller->wouldJump() || m_forwardMs <= 0) {
        m_controller->setValue(1.0);
        settle();
        return;
    }
    m_effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_effect);
    m_controller->forward(0.0);
    applyOpacity();
}

void FadePage::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // A page told to leave while still fading in does not report that it entered.
    m_entered = nullptr;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_controller->wouldJump()) {
        hide();
        deleteLater();
        return;
    }
    // A fade-in cut short still has its effect, which is reused; a settled page needs a new one.
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_effect);
    }
    m_controller->reverse();
    applyOpacity();
}

void FadePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_screen)
        m_screen->setGeometry(rect());
}

void FadePage::applyOpacity()
{
    if (m_effect)
        m_effect->setOpacity(m_controller->curved(Curve::easeOut()));
}

void FadePage::settle()
{
    if (m_effect) {
        setGraphicsEffect(nullptr);  // deletes the effect
        m_effect = nullptr;
    }
    // The member is emptied before the call, so settling again from inside the callback cannot run
    // it twice.
    if (auto entered = std::exchange(m_entered, nullptr))
        entered();
}
