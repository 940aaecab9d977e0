/*
 * Sizes and places the content of a modal dialog and keeps the keyboard inside it, on top of the
 * life cycle that ModalOverlay runs. open() enters the dialog into the overlay before it has
 * content, so placement and focus code must cope with a null m_content until setContent() runs.
 * The geometry is worked out afresh from the overlay's size, the content's hints and the motion's
 * value; placeContent() applies it on motion changes, resizes and layout requests.
 */
#include "ui/modal_dialog.h"

#include "ui/animation_controller.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"

#include <QApplication>
#include <QKeyEvent>

#include <cmath>

namespace {
// Decelerating entry, accelerating exit.
const Curve kDialogInCurve = Curve::easeOutCubic();
const Curve kDialogOutCurve = Curve::easeInCubic();
}  // namespace

// The base is initialised first and copies its two options before m_options takes the struct by
// move.
ModalDialog::ModalDialog(Options options)
    : ModalOverlay(options.barrierColor, options.dismissible, kEnterMs, kExitMs)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("modalDialog"));
    if (!m_options.animate) {
        motion()->setDuration(0);
        motion()->setReverseDuration(0);
    }
    Semantics::set(this, {.role = QAccessible::Dialog, .label = m_options.semanticLabel, .excludeChildren = false});
}

ModalDialog::~ModalDialog() = default;

ModalDialog *ModalDialog::open(QWidget *context, Options options)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        return nullptr;
    auto *dialog = new ModalDialog(std::move(options));
    dialog->enter(host);
    return dialog;
}

void ModalDialog::setContent(QWidget *content)
{
    replaceChildWidget(this, m_content, content);
    if (!content)
        return;
    placeContent();
    const QList<QWidget *> controls = focusables();
    if (!controls.isEmpty())
        controls.first()->setFocus(Qt::PopupFocusReason);
}

// On a 1000 by 600 overlay with margin 24 and maxWidth 640, the width is min(952, 640) = 640 and
// the height at most 552. The overlay's cap comes after the content's own height limits, so it
// wins in the returned size.
QSize ModalDialog::contentSize() const
{
    if (!m_content)
        return {};
    const int margin = std::max(m_options.margin, 0);
    int w = std::max(width() - 2 * margin, 0);
    if (m_options.maxWidth > 0)
        w = std::min(w, m_options.maxWidth);
    int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    h = std::clamp(h, m_content->minimumHeight(), m_content->maximumHeight());
    h = std::min(h, std::max(height() - 2 * margin, 0));
    return QSize(w, std::max(h, 0));
}

double ModalDialog::shown() const
{
    return std::clamp(motion()->curved(kDialogInCurve, kDialogOutCurve), 0.0, 1.0);
}

QRect ModalDialog::contentRect() const
{
    const QSize size = contentSize();
    // Pushes the content below its centred place: at shown() 0.25 it stands 18 pixels low.
    const int rise = int(std::round(kRise * (1.0 - shown())));
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2 + rise), size);
}

void ModalDialog::placeContent()
{
    if (m_content)
        m_content->setGeometry(contentRect());
}

void ModalDialog::resizeEvent(QResizeEvent *event)
{
    OverlayEntry::resizeEvent(event);
    placeContent();
}

bool ModalDialog::event(QEvent *event)
{
    // The content asks for a new size (updateGeometry()): its height for
    // the dialog's width may have changed once it built its parts.
    if (event->type() == QEvent::LayoutRequest)
        placeContent();
    return OverlayEntry::event(event);
}

void ModalDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (dismissible())
            dismiss();
        return;  // Escape never reaches the screens under a dialog
    }
    OverlayEntry::keyPressEvent(event);
}

QList<QWidget *> ModalDialog::focusables() const
{
    QList<QWidget *> out;
    if (!m_content)
        return out;
    // The content's own chain, in the order Tab would take.
    QWidget *start = m_content;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // start and skips widgets outside the content.
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (!m_content->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
            out.append(w);
    }
    return out;
}

bool ModalDialog::focusNextPrevChild(bool next)
{
    // Tab stays inside the dialog: the screens below are not reachable.
    const QList<QWidget *> controls = focusables();
    // Reports success even with no control to go to, so the focus stays where it is.
    if (controls.isEmpty())
        return true;
    // -1 when the focus is on none of them, as on the dialog itself; Tab then enters at the first
    // control and Backtab at the last. Otherwise the added count keeps Backtab from going
    // negative: from 0 of 3, (0 - 1 + 3) % 3 = 2.
    const int at = controls.indexOf(QApplication::focusWidget());
    int to = 0;
    if (at < 0)
        to = next ? 0 : int(controls.size()) - 1;
    else
        to = (at + (next ? 1 : -1) + int(controls.size())) % int(controls.size());
    controls.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
