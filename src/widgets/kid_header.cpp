/*
 * Lays out a fixed-height row with a back button on the left, caller-supplied actions on the right
 * and an optional title in a centred band. build() passes the props on to the back button and
 * title, then place() positions everything; a resize runs place() alone.
 */
#include "widgets/kid_header.h"

#include "theme/tokens.h"
#include "ui/keyboard_navigation.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "widgets/outlined_title.h"
#include "widgets/preferred_size.h"
#include "widgets/round_button.h"

#include <QtMath>

KidHeader::KidHeader(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_back(new RoundButton({.icon = KI::back, .label = m_props.backLabel, .onTap = m_props.onBack, .size = kBackSize},
                             this))
    , m_title(new OutlinedTitle({}, this))
{
    KeyboardNavigation::markBackControl(m_back);
    for (QWidget *action : m_props.actions) {
        action->setParent(this);
        m_actions << action;
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(kHeight));
    requestBuild();
}

// Actions missing from the new list are deleted, while those in both lists survive. The deletion
// must come before the clear, which drops the old pointers. The list is then refilled in the new
// order.
void KidHeader::setProps(Props props)
{
    for (const auto &old : m_actions) {
        if (old && !props.actions.contains(old.data()))
            delete old.data();
    }
    m_actions.clear();
    for (QWidget *action : props.actions) {
        action->setParent(this);
        action->show();
        m_actions << action;
    }
    m_props = std::move(props);
    requestBuild();
}

qreal KidHeader::titleSize() const
{
    switch (layoutOf(this)) {
    case DeviceLayout::phone:
        return T::Type::headlineLarge;
    case DeviceLayout::phoneLandscape:
        return T::Type::heading;
    default:
        return T::Type::banner;
    }
}

QRectF KidHeader::titleBand() const
{
    const qreal windowWidth = media().size.width() > 0 ? media().size.width() : width();
    // The same inset on both sides keeps the title centred whatever the actions take up. On a
    // phone window 400 wide, a header 360 wide gets 76 − 20 = 56, leaving a band of 248.
    const qreal inset = windowWidth * (layoutOf(this) == DeviceLayout::phone ? 0.19 : 0.14) - 20;
    return QRectF(inset, 0, std::max<qreal>(0, width() - 2 * inset), height());
}

QSize KidHeader::sizeHint() const
{
    return {600, int(kHeight)};
}

void KidHeader::build()
{
    m_back->setProps({.icon = KI::back, .label = m_props.backLabel, .onTap = m_props.onBack, .size = kBackSize});
    m_title->setVisible(m_props.title.has_value());
    if (m_props.title) {
        m_title->setProps({.text = *m_props.title, .size = titleSize(), .maxLines = 1});
        // place() asks the title for its height just below, so its new text and size must be built
        // first.
        m_title->ensureBuilt();
        Semantics::set(m_title, {.role = QAccessible::StaticText, .label = *m_props.title, .heading = true});
    }
    place();
}

void KidHeader::place()
{
    const QSize back = m_back->sizeHint();
    m_back->setGeometry(0, qRound((height() - back.height()) / 2.0), back.width(), back.height());
    qreal right = width();
    // Runs backwards so that the last action sits at the right edge and earlier ones line up to
    // its left. An action that no longer exists takes neither width nor gap.
    for (auto it = m_actions.crbegin(); it != m_actions.crend(); ++it) {
        QWidget *action = *it;
        if (!action)
            continue;
        const QSize hint = preferredSize(action);
        right -= hint.width();
        action->setGeometry(qRound(right), qRound((height() - hint.height()) / 2.0), hint.width(), hint.height());
        right -= kActionGap;
    }
    if (m_props.title) {
        const QRectF band = titleBand();
        const int h = m_title->heightForWidth(qFloor(band.width()));
        m_title->setGeometry(QRectF(band.left(), (height() - h) / 2.0, band.width(), h).toRect());
        // Keeps the title beneath the buttons where its band overlaps them, so they stay visible
        // and clickable.
        m_title->lower();
    }
}

void KidHeader::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}
