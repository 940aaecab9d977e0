/*
 * Shows a bedtime screen: a resting guide over a speech bubble, with one button home and one to
 * the parent gate. The constructor creates the widgets once and wires their taps; each build then
 * only resizes the guide to the height the window leaves over. The line in the bubble is also
 * spoken after the first show and again on a tap of guide or bubble. Leaving goes through one
 * navigation helper, shared by the header's back button and both buttons.
 */
#include "screens/child/rest_screen.h"

#include "story/services.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/kid_header.h"
#include "widgets/kid_header_page.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"

#include <QVBoxLayout>
#include <QtMath>

namespace {
constexpr int kRestGap = 14;
constexpr int kRestSide = 16;
constexpr int kRestTop = 8;
constexpr int kRestBottom = 16;
constexpr qreal kRestMinGuide = 40;
constexpr qreal kRestBubbleMaxWidth = 520;
const QString kRestHome = QString(Routes::childHome);
}  // namespace

const QString RestScreen::kLine = QStringLiteral("今天的故事时间到了，晚安。");

RestScreen::RestScreen(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("RestScreen"));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(kRestSide, kRestTop, kRestSide, kRestBottom);
    column->setSpacing(kRestGap);
    column->addStretch(1);
    m_mascot = new Mascot({.mood = Mood::rest, .onTap = [this] { speak(); }, .greet = false, .idle = true});
    column->addWidget(m_mascot, 0, Qt::AlignHCenter);
    m_bubble = new GuideBubble({.text = kLine, .onTap = [this] { speak(); }});
    m_bubble->setMaximumWidth(int(kRestBubbleMaxWidth));
    column->addWidget(m_bubble, 0, Qt::AlignHCenter);
    m_home = new KidButton(
        {.label = QStringLiteral("回首页"), .icon = KI::back, .kind = KidButtonKind::cream, .onTap = [this] {
             go(kRestHome);
         }});
    column->addWidget(m_home, 0, Qt::AlignHCenter);
    m_askParent = new KidButton(
        {.label = QStringLiteral("请家长帮忙"), .icon = KI::lock, .kind = KidButtonKind::quiet, .onTap = [this] {
             go(RouteLocation::build(Routes::gate, {{QStringLiteral("destination"), QStringLiteral("extend")}}));
         }});
    column->addWidget(m_askParent, 0, Qt::AlignHCenter);
    column->addStretch(1);

    const KidHeaderPage page =
        KidHeaderPage::frame(this, {.onBack = [this] { go(kRestHome); }, .title = QStringLiteral("休息时间")}, body);
    // build() uses the scene and header without null checks, so both are set before a build is
    // requested.
    m_scene = page.scene;
    m_header = page.header;
    requestBuild();
}

RestScreen::~RestScreen() = default;

QSizeF RestScreen::guideSizeFor(QSizeF window)
{
    switch (layoutFor(window)) {
    case DeviceLayout::phone:
        return {200, 190};
    case DeviceLayout::phoneLandscape:
        return {260, 120};
    case DeviceLayout::tablet:
    case DeviceLayout::tabletPortrait:
        break;
    }
    return {260, 250};
}

void RestScreen::build()
{
    // The guide gives way in a low window, so that both buttons stay in
    // reach without scrolling.
    const QSizeF window = media().size;
    const QSizeF wanted = guideSizeFor(window);
    const QMarginsF padding = m_scene->contentPadding();
    // The bubble's height depends on its width, so this repeats the column's side margins: 400
    // wide without padding gives 400 - 32 = 368.
    const qreal width = window.width() - padding.left() - padding.right() - 2 * kRestSide;
    m_header->ensureBuilt();
    for (KidButton *button : {m_home, m_askParent})
        button->ensureBuilt();
    // Everything in the column but the guide; four stacked widgets leave three gaps. A change to
    // the column's contents, margins or spacing must be matched here.
    const qreal others = m_header->sizeHint().height() + kRestTop + kRestBottom + 3 * kRestGap
                         + m_bubble->heightForWidth(int(std::min(kRestBubbleMaxWidth, width)))
                         + m_home->sizeHint().height() + m_askParent->sizeHint().height()
                         + qCeil(m_askParent->metrics().depth);
    const qreal room = window.height() - padding.top() - padding.bottom() - others;
    // Taking the smaller value as the lower bound keeps it from exceeding the upper one, which
    // std::clamp requires. With 260 by 250 wanted and 125 of room, the guide becomes 130 by 125;
    // with negative room it stays 40 high.
    const qreal h = std::clamp(room, std::min(kRestMinGuide, wanted.height()), wanted.height());
    const QSizeF guide(wanted.width() * h / wanted.height(), h);
    // Starting from the current props keeps the mood and tap handler while the size changes.
    Mascot::Props mascot = m_mascot->props();
    mascot.width = guide.width();
    mascot.height = guide.height();
    m_mascot->setProps(mascot);
    m_mascot->setFixedSize(guide.toSize());
}

void RestScreen::afterFirstShow()
{
    speak();
}

// Without services or a narrator this does nothing, and the line remains readable in the bubble.
void RestScreen::speak()
{
    Services *services = RootScope::servicesOf(this);
    if (!services || !services->narrator())
        return;
    // The narrator handles its own failures; the guard only keeps the loop safe.
    TaskGuard::launch(this, services->narrator()->speak(kLine));
}

void RestScreen::go(const QString &location)
{
    if (Navigator *navigator = RootScope::navigatorOf(this))
        navigator->go(location);
}
