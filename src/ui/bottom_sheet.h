#pragma once

#include "theme/tokens.h"
#include "ui/modal_overlay.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <any>
#include <coroutine>
#include <functional>
#include <optional>

// A modal bottom sheet in the window's overlay: a dimming barrier over
// everything and the content rising from the bottom edge. It closes with a
// result (close()) or without one (dismiss(): a tap on the barrier, Escape,
// dragging the sheet down past half its height, or the window going away).
// The awaiting coroutine resumes once the sheet has slid out and left the
// overlay, so whatever the caller does next happens with the sheet gone.
// Nothing here runs a nested event loop.
//
//     std::optional<int> picked = co_await showModalBottomSheet<int>(this,
//         [](SheetHandle<int> sheet) { return buildChoices(sheet); });
//     if (!guard) co_return;          // re-check the widget after the await
class BottomSheet : public ModalOverlay
{
    Q_OBJECT
public:
    static constexpr int kEnterMs = 250;
    static constexpr int kExitMs = 200;

    struct Options
    {
        // Dimming over the screens; black at 54 %.
        QColor barrierColor = T::kBarrier;
        // A tap on the barrier or Escape dismisses.
        bool dismissible = true;
        // Dragging the sheet down dismisses.
        bool enableDrag = true;
        // Height cap as a fraction of the overlay height; without
        // scrollControlled the cap is also at most 9/16.
        double maxHeightFactor = 1.0;
        bool scrollControlled = false;
        // Width cap (0: full width).
        int maxWidth = 0;
    };

    explicit BottomSheet(Options options);
    ~BottomSheet() override;

    // Shows a sheet in the context window's overlay.
    static BottomSheet *open(QWidget *context, Options options);

    // Takes ownership of the content.
    void setContent(QWidget *content);
    [[nodiscard]] QWidget *content() const { return m_content; }

    // The content's rectangle in overlay coordinates at this moment.
    [[nodiscard]] QRect sheetRect() const;

    using Outcome = ModalOutcome;
    using Awaiter = ModalOutcome::Awaiter;

protected:
    [[nodiscard]] QRect panelRect() const override { return sheetRect(); }
    void placeContent() override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    [[nodiscard]] QSize contentSize() const;

    Options m_options;
    QPointer<QWidget> m_content;
    bool m_dragging = false;
    double m_dragStartY = 0;
    double m_dragOffset = 0;
};

// Closes its sheet with a value of type R.
template<class R>
class SheetHandle
{
public:
    explicit SheetHandle(BottomSheet *sheet)
        : m_sheet(sheet)
    {}
    void close(R value) const
    {
        if (m_sheet)
            m_sheet->close(std::any(std::move(value)));
    }
    void dismiss() const
    {
        if (m_sheet)
            m_sheet->dismiss();
    }
    [[nodiscard]] BottomSheet *sheet() const { return m_sheet; }

private:
    QPointer<BottomSheet> m_sheet;
};

// Shows a modal bottom sheet whose content `build` makes, and yields the
// value it was closed with, or std::nullopt when it was dismissed.
template<class R>
QCoro::Task<std::optional<R>> showModalBottomSheet(QWidget *context, std::function<QWidget *(SheetHandle<R>)> build,
                                                   BottomSheet::Options options = {})
{
    BottomSheet *sheet = BottomSheet::open(context, options);
    if (!sheet)
        co_return std::nullopt;
    sheet->setContent(build(SheetHandle<R>(sheet)));
    std::any result = co_await sheet->closed();
    if (!result.has_value())
        co_return std::nullopt;
    if (auto *value = std::any_cast<R>(&result))
        co_return std::move(*value);
    co_return std::nullopt;
}
