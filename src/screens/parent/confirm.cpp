/*
 * Shows one question with a danger button and a cancel button, and runs the caller's action at
 * most once at a time. Props flow through setProps() into build(), which writes them to the
 * widgets; confirm() launches the action and its busy callback feeds m_busy and m_wait, which in
 * turn shape the button. ConfirmPage wraps an empty Confirm for subclasses to fill.
 */
#include "screens/parent/confirm.h"

#include "ui/task_guard.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/h3.h"
#include "widgets/para.h"

#include <QPointer>
#include <QVBoxLayout>

Confirm::Confirm(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_heading(new H3(QString()))
    , m_body(new Para(QString()))
    , m_confirm(new AdultButton({.label = {}, .kind = AdultButtonKind::danger}))
    , m_cancel(new AdultButton(
          {.label = QStringLiteral("取消"), .kind = AdultButtonKind::outline, .onTap = [this] { cancel(); }}))
{
    m_scaffold = new AdultScaffold({
        .title = m_props.title,
        .onBack = [this] { cancel(); },
        .children = {new AdultCard({.children = {m_heading, m_body}}), m_confirm, m_cancel},
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

// Can also run while an action is under way, and then destroys the old callbacks. So onConfirm
// should be a plain lambda that returns a member coroutine, as in the delete pages: a lambda that
// is itself a coroutine would lose its captures here.
void Confirm::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void Confirm::build()
{
    m_scaffold->setProps({.title = m_props.title, .onBack = [this] { cancel(); }});
    m_heading->setText(m_props.heading);
    m_body->setText(m_props.body);
    // While the action runs the button takes no second tap; once the wait
    // lasts it shows it, in its own colours.
    std::function<void()> onTap;
    if ((!m_busy || m_wait.shown()) && m_props.onConfirm)
        onTap = [this] { confirm(); };
    m_confirm->setProps({.label = m_props.confirmLabel,
                         .kind = AdultButtonKind::danger,
                         .onTap = std::move(onTap),
                         .busy = m_wait.shown()});
}

void Confirm::confirm()
{
    if (m_busy || !m_props.onConfirm)
        return;
    QPointer<Confirm> self(this);
    // The action may replace this page; the guard's busy callback is skipped then.
    TaskGuard::launch(this, m_props.onConfirm(), {.toast = ToastStyle::adult, .busy = [self](bool busy) {
                                                      if (!self)
                                                          return;
                                                      // m_busy changes at once and blocks a second run,
                                                      // while m_wait decides for itself when the wait
                                                      // becomes visible.
                                                      self->m_busy = busy;
                                                      self->m_wait.set(busy);
                                                      self->requestBuild();
                                                  }});
}

void Confirm::cancel()
{
    // Calling an empty std::function throws, and both callbacks are empty in default props.
    if (m_props.onCancel)
        m_props.onCancel();
}

ConfirmPage::ConfirmPage(QWidget *parent)
    : Widget(parent)
    , m_confirm(new Confirm({}))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_confirm);
    // The build has to run after construction: during this constructor a virtual call would not
    // reach the subclass's build(), and its props do not exist yet.
    requestBuild();
}
