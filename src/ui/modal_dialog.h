#pragma once

#include "theme/tokens.h"
#include "ui/modal_overlay.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <any>
#include <functional>
#include <optional>

// A centred modal dialog in the window's overlay: a dimming barrier over
// everything and the content in the middle, rising a little as it fades in.
// It closes with a result (close()) or without one (dismiss(): a tap on the
// barrier or Escape when dismissible, or the window going away). The
// awaiting coroutine resumes once the dialog has left the overlay, so
// whatever the caller does next happens with the dialog gone. Nothing here
// runs a nested event loop.
//
// The content is sized to its height for the offered width (or its size
// hint), at most maxWidth wide and within `margin` of every edge; content
// taller than that gets the capped height and should scroll itself. While
// open, Tab and Backtab cycle among the content's controls only, and the
// keyboard focus goes back where it was when the dialog closes. Under reduce
// motion (or with animate off) it appears and goes at once.
//
//     std::optional<Choice> picked = co_await showModalDialog<Choice>(this,
//         [](DialogHandle<Choice> dialog) { return buildPicker(dialog); },
//         {.maxWidth = 640});
//     if (!guard) co_return;          // re-check the widget after the await
class ModalDialog : public ModalOverlay
{
    Q_OBJECT
public:
    static constexpr int kEnterMs = 220;
    static constexpr int kExitMs = 160;
    // How far the content rises while it comes in.
    static constexpr qreal kRise = 24;

    struct Options
    {
        // Dimming over the screens; black at 54 %.
        QColor barrierColor = T::kBarrier;
        // A tap on the barrier or Escape dismisses.
        bool dismissible = true;
        // Width cap (0: the overlay's width less the margins).
        int maxWidth = 0;
        // Least distance between the content and the overlay's edges.
        int margin = 24;
        // Fade and rise in and out (never under reduce motion).
        bool animate = true;
        // Announced as the dialog's name.
        QString semanticLabel;
    };

    explicit ModalDialog(Options options);
    ~ModalDialog() override;

    // Shows a dialog in the context window's overlay; nullptr without one.
    static ModalDialog *open(QWidget *context, Options options);

    // Takes ownership of the content and focuses its first control.
    void setContent(QWidget *content);
    [[nodiscard]] QWidget *content() const { return m_content; }

    // The content's rectangle in overlay coordinates at this moment.
    [[nodiscard]] QRect contentRect() const;
    // How far in it is: 0 gone, 1 fully shown.
    [[nodiscard]] double shown() const;

protected:
    [[nodiscard]] QRect panelRect() const override { return contentRect(); }
    void placeContent() override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    [[nodiscard]] QSize contentSize() const;
    [[nodiscard]] QList<QWidget *> focusables() const;

    Options m_options;
    QPointer<QWidget> m_content;
};

// Closes its dialog with a value of type R. Copies refer to the same dialog;
// after the dialog is gone the calls do nothing.
template<class R>
class DialogHandle
{
public:
    explicit DialogHandle(ModalDialog *dialog)
        : m_dialog(dialog)
    {}
    void close(R value) const
    {
        if (m_dialog)
            m_dialog->close(std::any(std::move(value)));
    }
    void dismiss() const
    {
        if (m_dialog)
            m_dialog->dismiss();
    }
    [[nodiscard]] ModalDialog *dialog() const { return m_dialog; }

private:
    QPointer<ModalDialog> m_dialog;
};

// Shows a centred modal dialog whose content `build` makes, and yields the
// value it was closed with, or std::nullopt when it was dismissed (or there
// is no window to show it in).
template<class R>
QCoro::Task<std::optional<R>> showModalDialog(QWidget *context, std::function<QWidget *(DialogHandle<R>)> build,
                                              ModalDialog::Options options = {})
{
    ModalDialog *dialog = ModalDialog::open(context, options);
    if (!dialog)
        co_return std::nullopt;
    dialog->setContent(build(DialogHandle<R>(dialog)));
    std::any result = co_await dialog->closed();
    if (!result.has_value())
        co_return std::nullopt;
    if (auto *value = std::any_cast<R>(&result))
        co_return std::move(*value);
    co_return std::nullopt;
}
