/*
 * Runs the PIN gate on a coroutine and a rebuild cycle. The constructor makes the widgets once;
 * later changes go into the m_ fields and requestBuild(), and build() derives what is shown from
 * them. Keypad taps reach digit() and removeDigit(), and the fourth digit launches submit(), which
 * asks AppState and either records a refusal or moves on through success() and go(). Since
 * submit() and learnPinStatus() suspend, they hold QPointers and check them before touching the
 * screen again.
 */
#include "screens/gate/gate_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "platform/system_settings.h"
#include "screens/pin/pin_screen_parts.h"
#include "theme/tokens.h"
#include "ui/busy_flag.h"
#include "ui/haptics.h"
#include "ui/kid_toast.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/kid_button.h"
#include "widgets/kid_header_page.h"
#include "widgets/outlined_title.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_pad.h"
#include "widgets/text_block.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace {

const QString kGateOffline = QStringLiteral("需要联网才能进入家长模式");
const QString kGateHome = QString(Routes::childHome);
const QString kGateOverview = QString(Routes::parentOverview);
const QString kGateCloseAccount = QString(Routes::accountClose);

// Heights that keySizeFor() takes off the window before it divides the rest among the keys; the
// minimum and maximum below then bound the result.
constexpr qreal kGateHeaderHeight = 68;
constexpr qreal kGateLandscapeReserve = 24;
constexpr qreal kGatePortraitReserve = 330;
constexpr qreal kGateVerticalPadding = 36;
constexpr qreal kGateMinKey = 50;
constexpr qreal kGateMaxKey = 82;
constexpr int kGatePadGapBelow = 22;

}  // namespace

const QString GateScreen::kCheckingText = QStringLiteral("正在核对密码…");
const QString GateScreen::kConnectingText = QStringLiteral("正在连接…");

namespace {

TaskGuard::Options gateGuardOptions()
{
    return {.toast = ToastStyle::kid, .whenOffline = kGateOffline};
}

// A square window counts as portrait, because the width must be strictly greater.
bool gateLandscape(QSizeF window)
{
    return window.width() > window.height();
}

}  // namespace

// Builds the widget tree once. Equal stretches above and below centre the row, and the row's
// direction is provisional until build() sets it from the window size.
GateScreen::GateScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("GateScreen"));

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addStretch(1);
    auto *row = new QWidget;
    m_arrangement = new QBoxLayout(QBoxLayout::TopToBottom, row);
    m_arrangement->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(row);
    bodyColumn->addStretch(1);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(14);
    m_discHolder = new QWidget;
    auto *discRow = new QHBoxLayout(m_discHolder);
    discRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_discHolder, 0, Qt::AlignHCenter);
    m_title = new OutlinedTitle({.text = QStringLiteral("请家长输入密码"), .size = T::Type::display, .maxLines = 2});
    column->addWidget(m_title);
    m_noPinText = new TextBlock({.text = QStringLiteral("请家长先用手机验证码设置一个 4 位家长密码"),
                                 .style = T::sans(T::Type::bodyLarge),
                                 .alignment = Qt::AlignHCenter});
    column->addWidget(m_noPinText);
    m_setupButton = new KidButton({.label = QStringLiteral("去设置"), .icon = KI::lock});
    column->addWidget(m_setupButton, 0, Qt::AlignHCenter);
    m_dots = new PinDots({.length = kPinLength, .onDark = true});
    column->addWidget(m_dots, 0, Qt::AlignHCenter);
    m_status = new TextBlock({.style = T::sans(T::Type::bodyLarge), .alignment = Qt::AlignHCenter, .liveRegion = true});
    column->addWidget(m_status);
    m_forgotButton = new KidButton({.label = QStringLiteral("忘记密码"),
                                    .kind = KidButtonKind::quiet,
                                    .onTap = [this] { go(forgotTarget()); },
                                    .compact = true});
    column->addWidget(m_forgotButton, 0, Qt::AlignHCenter);
    m_arrangement->addWidget(content, 1, Qt::AlignVCenter);

    m_padColumn = new QWidget;
    auto *padRow = new QHBoxLayout(m_padColumn);
    padRow->setContentsMargins(0, 0, 0, 0);
    m_pad = new PinPad({
        .onDigit = [this](const QString &d) { digit(d); },
        .onDelete = [this] { removeDigit(); },
    });
    padRow->addWidget(m_pad, 0, Qt::AlignCenter);
    m_arrangement->addWidget(m_padColumn, 1, Qt::AlignVCenter);

    const KidHeaderPage page = KidHeaderPage::frame(
        this, {.onBack = [this] { go(kGateHome); }, .backLabel = QStringLiteral("取消，回到儿童模式")}, body);
    m_scene = page.scene;
    m_header = page.header;

    AppState *state = appState();
    // Demo mode skips the question to the server. Whatever exception ends it, the message is the
    // same kGateOffline text; the keypad stays in view because an unknown PIN status is not
    // treated as "no PIN".
    if (state && !state->demoMode())
        TaskGuard::launch(this, learnPinStatus(),
                          {.toast = ToastStyle::kid, .busy = m_learning.callback(), .message = [](std::exception_ptr) {
                               return std::optional<QString>(kGateOffline);
                           }});
    // A state change can alter noPinView(), so each notification rebuilds. Passing this as the
    // context ends the connection together with the screen.
    if (state)
        connect(state, &AppState::notified, this, [this] { requestBuild(); });
    requestBuild();
}

GateScreen::~GateScreen() = default;

// Swaps only the destination and "then": digits entered, wrong tries and a lock carry over.
void GateScreen::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

AppState *GateScreen::appState() const
{
    return RootScope::appStateOf(this);
}

void GateScreen::go(const QString &location)
{
    if (Navigator *navigator = RootScope::navigatorOf(this))
        navigator->go(location);
}

// hasPin() has three answers: unset (not known yet), true and false. Only a definite false
// switches to the setup view, so the keypad shows while the answer is still unknown.
bool GateScreen::noPinView() const
{
    const AppState *state = appState();
    return state && state->hasPin() == std::optional<bool>(false);
}

QString GateScreen::statusText(int lockSeconds, bool error, int wrongCount, const QString &destination)
{
    // The lock is tested first because submit() sets m_error along with it. 60 seconds gives 1
    // minute, 61 gives 2.
    if (lockSeconds >= 1) {
        // Whole minutes, rounded up; a wait near the largest int stays a
        // number of minutes (adding the rounding first would overflow).
        const int minutes = lockSeconds / 60 + (lockSeconds % 60 != 0 ? 1 : 0);
        return QStringLiteral("输错次数太多，请 ") + QString::number(minutes) + QStringLiteral(" 分钟后再试");
    }
    // wrongCount already includes the try just refused: after the first wrong PIN, 3 - 1 leaves 2.
    if (error)
        return QStringLiteral("密码不对，还可以试 ") + QString::number(kTries - wrongCount) + QStringLiteral(" 次");
    if (destination == QLatin1String("listen"))
        return QStringLiteral("开启这一轮听故事，请把设备交给家长");
    return QStringLiteral("孩子请把手机交给爸爸妈妈");
}

// Picks the location without side effects. For "parent" and unknown destinations, "then" counts
// only if it starts with "/parent"; anything else falls through to the overview.
QString GateScreen::successLocation(const QString &destination, const std::optional<QString> &then)
{
    if (destination == QLatin1String("extend") || destination == QLatin1String("mic-settings"))
        return kGateHome;
    if (destination == QLatin1String("listen"))
        return QString(Routes::listen);
    if (destination == QLatin1String("reverify"))
        return then.value_or(kGateCloseAccount);
    if (then && then->startsWith(QLatin1String("/parent")))
        return *then;
    return kGateOverview;
}

// Packs the place to continue at into the reset location's "then" query. Only the exact
// destination "parent" keeps its own "then"; every other one continues at the child home.
QString GateScreen::forgotTarget() const
{
    const QString next = m_props.destination == QLatin1String("parent") ? m_props.then.value_or(kGateOverview)
                                                                        : kGateHome;
    return RouteLocation::build(Routes::pinReset, {{QStringLiteral("then"), next}});
}

// A quarter of the height left over, clamped to 50..82. A 360x640 window gives (640 - 68 - 330 -
// 36) / 4 = 51.5; 844x390 is landscape and gives (390 - 68 - 24 - 36) / 4 = 65.5; 390x844 gives
// 102.5, cut to 82.
qreal GateScreen::keySizeFor(QSizeF window)
{
    const qreal reserve = gateLandscape(window) ? kGateLandscapeReserve : kGatePortraitReserve;
    const qreal size = (window.height() - kGateHeaderHeight - reserve - kGateVerticalPadding) / 4;
    return std::clamp(size, kGateMinKey, kGateMaxKey);
}

void GateScreen::build()
{
    const QSizeF window = media().size;
    const bool landscape = gateLandscape(window);
    const bool noPin = noPinView();

    const int discSize = layoutOf(this) == DeviceLayout::phoneLandscape ? 52 : 64;
    // The disc is replaced only when its size changes, not on each rebuild. m_discSize starts at
    // 0, so the first build always makes one.
    if (discSize != m_discSize) {
        m_discSize = discSize;
        delete m_disc;
        m_disc = pinLockDisc(discSize);
        m_discHolder->layout()->addWidget(m_disc);
    }

    // Starts from the current props so that the size and line limit set in the constructor survive
    // the text change.
    OutlinedTitle::Props title = m_title->props();
    title.text = noPin ? QStringLiteral("还没有家长密码") : QStringLiteral("请家长输入密码");
    m_title->setProps(title);

    m_noPinText->setVisible(noPin);
    m_setupButton->setVisible(noPin);
    // The tap handler is first attached here. "&" is right for the extra parameter because
    // forgotTarget() has already put a "then" query in the location.
    m_setupButton->setProps({.label = QStringLiteral("去设置"), .icon = KI::lock, .onTap = [this] {
                                 go(forgotTarget() + QStringLiteral("&mode=setup"));
                             }});

    m_dots->setVisible(!noPin);
    m_dots->setProps({.filled = int(m_entered.size()), .length = kPinLength, .error = m_error, .onDark = true});
    m_status->setVisible(!noPin);
    // Decides the colour and the priority of the texts: a running check replaces any status, while
    // the connecting text gives way to an error or a lock.
    const bool showError = m_error || m_lockSeconds >= 1;
    // A wait on the server that lasts is told in the status line.
    QString status = statusText(m_lockSeconds, m_error, m_wrongCount, m_props.destination);
    if (m_checking.shown())
        status = kCheckingText;
    else if (m_learning.shown() && !showError)
        status = kConnectingText;
    m_status->setProps({.text = status,
                        .style = T::sans(T::Type::bodyLarge, {.color = showError ? T::kErrorOnDark : T::kCream}),
                        .alignment = Qt::AlignHCenter,
                        .liveRegion = true});
    m_forgotButton->setVisible(!noPin);

    m_padColumn->setVisible(!noPin);
    const bool locked = m_lockSeconds >= 1;
    // The keyboard moves on from a locked keypad (the pad or one of its keys)
    // to what still works, as a Tab would: its ring shows where it went when
    // the keyboard is in use.
    const QWidget *focused = QApplication::focusWidget();
    // Must run before the setProps() below disables the pad, while the focus is still inside it
    // and can be handed on deliberately.
    if (locked && focused && (focused == m_pad || m_pad->isAncestorOf(focused)))
        m_forgotButton->setFocus(Qt::TabFocusReason);
    const qreal key = keySizeFor(window);
    m_pad->setProps({
        .onDigit = [this](const QString &d) { digit(d); },
        .onDelete = [this] { removeDigit(); },
        .keySize = key,
        .gap = 0.2 * key,
        .enabled = !m_busy && !locked,
        .locked = locked,
    });

    // Landscape puts the texts and the pad side by side with equal stretch and no gap; portrait
    // stacks them.
    m_arrangement->setDirection(landscape ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_arrangement->setSpacing(landscape ? 0 : kGatePadGapBelow);
}

// Expects one character in d: submission needs a length of exactly 4, so two characters added to
// three would pass it by. A new digit also clears the error, which means m_error is set only while
// the entry is empty.
void GateScreen::digit(const QString &d)
{
    if (m_busy || m_entered.size() >= kPinLength || m_lockSeconds >= 1)
        return;
    m_entered += d;
    m_error = false;
    requestBuild();
    if (m_entered.size() == kPinLength)
        TaskGuard::launch(this, submit(), gateGuardOptions());
}

// Refused during a check, so the dots keep matching the PIN that was sent.
void GateScreen::removeDigit()
{
    if (m_busy || m_entered.isEmpty() || m_lockSeconds >= 1)
        return;
    m_entered.chop(1);
    requestBuild();
}

QCoro::Task<> GateScreen::submit()
{
    AppState *state = appState();
    // submit() is public, so it repeats the checks instead of relying on digit().
    if (m_busy || !state || m_entered.size() != kPinLength)
        co_return;
    QPointer<GateScreen> self(this);
    QPointer<AppState> stateGuard(state);
    const QString pin = m_entered;
    BusyFlag busy(this, m_busy, [this] {
        m_checking.set(m_busy);
        requestBuild();
    });
    std::optional<AppState::PinRefusal> refusal;
    try {
        refusal = co_await state->gateByPin(pin);
    } catch (const ApiError &) {
        // The guard shows the message; the entry starts again.
        if (self) {
            m_entered.clear();
            requestBuild();
        }
        throw;
    }
    // Either object may have been destroyed during the wait; its QPointer is then null and nothing
    // more may be touched.
    if (!self || !stateGuard)
        co_return;
    if (refusal) {
        Haptics::mediumImpact();
        ++m_wrongCount;
        // An empty refusal means the PIN was accepted. A lock is handled before the tries are
        // counted, so a third wrong PIN that brings a lock stays on this screen; without one, the
        // third leads home.
        if (refusal->lockSeconds >= 1) {
            m_lockSeconds = refusal->lockSeconds;
            m_error = true;
            m_entered.clear();
        } else if (m_wrongCount < kTries) {
            m_error = true;
            m_entered.clear();
        } else {
            showKidToast(this, QStringLiteral("密码不对，先回到儿童模式"));
            go(kGateHome);
        }
        requestBuild();
        co_return;
    }
    // "listen" needs a session opened on the state before the page is shown, so it bypasses
    // success(), which would only navigate.
    if (m_props.destination != QLatin1String("listen")) {
        success();
        co_return;
    }
    std::optional<ListenSession> session;
    try {
        // The raw state pointer is still valid here: nothing has suspended since stateGuard was
        // checked.
        session = co_await state->openListenSession();
    } catch (const ApiError &) {
        if (self) {
            m_entered.clear();
            requestBuild();
        }
        throw;
    }
    if (!self) {
        // Nobody is left to listen: the session is given back at once.
        if (stateGuard)
            TaskGuard::launch(nullptr, stateGuard->closeListenSession(*session));
        co_return;
    }
    go(QString(Routes::listen));
}

// Acts first and navigates last, so a grant is already in place when the next page opens.
void GateScreen::success()
{
    AppState *state = appState();
    const QString &destination = m_props.destination;
    if (destination == QLatin1String("extend")) {
        if (state)
            state->grantExtension();
    } else if (destination == QLatin1String("mic-settings")) {
        if (state && state->demoMode())
            state->setDemoMicPermission(true);
        else
            (void)SystemSettings::instance().openMicrophoneSettings();  // a failure changes nothing here
    } else if (destination == QLatin1String("reverify")) {
        // The account-closing page asks the state for this check; nothing in
        // a location can stand in for it.
        if (state)
            state->grantReverification();
    }
    go(successLocation(destination, m_props.then));
}

// The result is kept in AppState, not returned; the rebuild reads it through noPinView().
QCoro::Task<> GateScreen::learnPinStatus()
{
    AppState *state = appState();
    if (!state)
        co_return;
    QPointer<GateScreen> self(this);
    co_await state->refreshPinStatus();
    if (self)
        requestBuild();
}
