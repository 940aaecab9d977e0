/*
 * Walks up from a widget to the page stack above it and asks which page is fading in, then either
 * runs a callback at once or ties it to the stack's next transitionFinished.
 */
#include "ui/page_entrance.h"

#include "ui/page_stack.h"

#include <QPointer>

#include <memory>

namespace {

// The page stack holding `widget` and the page (its direct child) that does.
std::pair<PageStack *, QWidget *> pageEntranceStackOf(const QWidget *widget)
{
    for (QWidget *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w->parentWidget()))
            return {stack, w};
    }
    return {nullptr, nullptr};
}

}  // namespace

bool PageEntrance::isEntering(const QWidget *widget)
{
    const auto [stack, page] = pageEntranceStackOf(widget);
    return stack && page && stack->enteringPage() == page;
}

void PageEntrance::whenEntered(QWidget *widget, std::function<void()> fn)
{
    if (!widget || !fn)
        return;
    const auto [stack, page] = pageEntranceStackOf(widget);
    if (!stack || stack->enteringPage() != page) {
        fn();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(stack, &PageStack::transitionFinished, widget,
                                   [connection, fn = std::move(fn)](QWidget *) {
                                       // Disconnected before fn runs, so fn runs only once even if
                                       // it starts another transition on the same stack. The
                                       // shared pointer lets the lambda reach its own connection,
                                       // which exists only after connect returns.
                                       QObject::disconnect(*connection);
                                       fn();
                                   });
}
