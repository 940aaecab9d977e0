#pragma once

#include "ui/delayed_busy.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class AdultButton;
class AdultScaffold;

// The body of a confirmation page of the parent area: a sub-page (no tab bar)
// titled `title` whose back button runs onCancel, holding a card with the
// question (`heading`) and a paragraph (`body`), a danger button labelled
// `confirmLabel` and an outline "取消" button that runs onCancel.
//
// The danger button runs onConfirm under the task guard: an ApiError shows as
// an adult toast and the page stays; the button is disabled while the action
// runs, so a second tap cannot send a second request. onConfirm navigates
// itself on success and must re-check its own widget after each co_await.
//
//     new Confirm({.title = u"删除作品"_s, .heading = …, .body = …,
//                  .confirmLabel = u"确认删除作品"_s,
//                  .onConfirm = [this] { return remove(); },     // QCoro::Task<>
//                  .onCancel = [this] { go(back); }}, this);
class Confirm : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString title;
        QString heading;
        QString body;
        QString confirmLabel;
        std::function<QCoro::Task<>()> onConfirm;
        std::function<void()> onCancel;
    };

    explicit Confirm(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // Runs the confirm action as the danger button does (nothing while it runs).
    void confirm();
    [[nodiscard]] bool busy() const { return m_busy; }

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] AdultButton *confirmButton() const { return m_confirm; }
    [[nodiscard]] AdultButton *cancelButton() const { return m_cancel; }

protected:
    void build() override;

private:
    void cancel();

    Props m_props;
    bool m_busy = false;
    DelayedBusy m_wait{this, [this] { requestBuild(); }};  // shown on the danger button
    AdultScaffold *m_scaffold;
    class H3 *m_heading;
    class Para *m_body;
    AdultButton *m_confirm;
    AdultButton *m_cancel;
};

// A page of the parent area that is one confirmation and nothing else (the
// delete pages). The subclass fills the confirmation in build() from its
// props and the application state.
class ConfirmPage : public Widget
{
    Q_OBJECT
public:
    [[nodiscard]] Confirm *confirm() const { return m_confirm; }

protected:
    explicit ConfirmPage(QWidget *parent = nullptr);

private:
    Confirm *m_confirm;
};
