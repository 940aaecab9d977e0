/*
 * Draws the lock disc and finds the navigator and the application state from a widget's place in
 * the tree, so that callers need to pass only themselves. Either lookup may find nothing; the
 * helpers then do nothing or answer false.
 */
#include "screens/pin/pin_screen_parts.h"

#include "data/app_state.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "widgets/kid_icon.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// Lavender disc behind the lock; hidden from assistive technology (the
// paragraph beside it says what it is about).
class LockDisc : public QWidget
{
public:
    explicit LockDisc(int size)
    {
        setFixedSize(size, size);
        setAccessibleName(QString());
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The icon grows with the disc: 28 at size 64, 14 at size 32.
        layout->addWidget(new KidIcon({.icon = KI::lock, .size = 28.0 * size / 64, .color = T::kInk}), 0,
                          Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KidPalette::kPinLockDisc);
        painter.drawEllipse(rect());
    }
};

}  // namespace

QWidget *pinLockDisc(int size)
{
    // Has no parent yet; the caller must put it in a layout or under a parent.
    return new LockDisc(size);
}

void pinScreenGo(const QWidget *context, const QString &location, const QVariant &extra)
{
    if (Navigator *router = RootScope::navigatorOf(context))
        router->go(location, extra);
}

bool pinScreenHasChildren(const QWidget *context)
{
    const AppState *state = RootScope::appStateOf(context);
    return state && !state->children().isEmpty();
}
