/*
 * Signs a device in with a six-digit code typed on a keypad and slows down repeated wrong codes.
 * Each key press runs digit(), which collects the code, and the sixth digit sends it through
 * AppState. build() then redraws the dots, the message line and the keypad from the members. The
 * count of wrong codes and the end of the current wait are static data shared by every instance,
 * while the visible countdown belongs to the page. The constructor therefore restarts that
 * countdown from the stored end time.
 */
#include "screens/onboarding/pair_login_screen.h"

#include "base/clock.h"
#include "data/api_error.h"
#include "data/app_state.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/busy_flag.h"
#include "ui/haptics.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/seconds_countdown.h"
#include "ui/task_guard.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/para.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_pad.h"
#include "widgets/text_block.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Wrong codes in a row on this device, and until when the keypad waits. Kept
// for the whole run, so leaving the page and coming back does not start over.
struct PairLoginWrongCodes
{
    int count = 0;
    // A point in time by Clock, not a duration, so a page opened later can work out what is left.
    qint64 waitUntilMs = 0;
};

PairLoginWrongCodes &pairLoginWrongCodes()
{
    static PairLoginWrongCodes counted;
    return counted;
}

// A refusal of the code itself, as opposed to no answer at all.
bool pairLoginRefused(const ApiError &error)
{
    // Only 4xx answers count towards the wait. A 503, for instance, shows its message and clears
    // the code but costs no try.
    return error.status() >= 400 && error.status() < 500;
}

QString pairLoginWaitText(int seconds)
{
    return QStringLiteral("错误次数太多，请 ") + QString::number(seconds) + QStringLiteral(" 秒后再试");
}

}  // namespace

PairLoginScreen::PairLoginScreen(QWidget *parent)
    : Widget(parent)
    , m_dots(new PinDots({.length = kLength}))
    , m_messageLine(new TextBlock({.style = T::sans(T::Type::small, {.color = T::kErrorOnLight, .weight = 600}),
                                   .alignment = Qt::AlignHCenter | Qt::AlignVCenter,
                                   .maxLines = 1}))
    , m_pad(new PinPad({}))
    , m_wait(new SecondsCountdown([this] { requestBuild(); }, this))
{
    m_messageLine->setFixedHeight(30);
    m_messageLine->setAccessibleName(QStringLiteral("提示"));
    auto *keys = new QWidget;
    auto *column = new QVBoxLayout(keys);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AdultScaffold::kGap);
    column->addWidget(m_dots, 0, Qt::AlignHCenter);
    column->addWidget(m_messageLine);
    column->addWidget(m_pad, 0, Qt::AlignHCenter);
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("用绑定码登录"),
        .onBack =
            [this] {
                if (Navigator *router = RootScope::navigatorOf(this))
                    router->go(QString(Routes::login));
            },
        .children = {new AdultCard({.children = {new Para(
                                        QStringLiteral("请家长在自己的设备上打开「家长模式 → 设备 → "
                                                       "添加孩子的设备」，生成 6 位绑定码，然后在这里输入。"))}}),
                     keys},
        .narrow = true,
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // A wait still running from an earlier visit goes on.
    const qint64 leftMs = pairLoginWrongCodes().waitUntilMs - Clock::instance().nowMs();
    // Rounded up to whole seconds, so the keypad does not open early: 1500 ms left gives 2
    // seconds, and 1 ms still gives 1.
    if (leftMs > 0)
        m_wait->start(int((leftMs + 999) / 1000));
    requestBuild();
}

PairLoginScreen::~PairLoginScreen() = default;

int PairLoginScreen::waitAfter(int wrongCodes)
{
    // With three free tries, the first and second wrong codes cost nothing and the third brings
    // the first wait.
    if (wrongCodes < kFreeTries)
        return 0;
    // The wait doubles with each further wrong code: 30 seconds after the third, then 60, 120 and
    // 240, and from the seventh on 300, since 480 is over the limit. Capping the doublings at 8
    // keeps the shift within an int however high the count goes.
    const int doublings = std::min(wrongCodes - kFreeTries, 8);
    return std::min(kFirstWaitSeconds << doublings, kLongestWaitSeconds);
}

void PairLoginScreen::resetWrongCodes()
{
    // Clears the count and the stored end time; a countdown already running on an open page goes
    // on.
    pairLoginWrongCodes() = {};
}

int PairLoginScreen::waitSeconds() const
{
    return m_wait->remaining();
}

void PairLoginScreen::startWait()
{
    const int seconds = waitAfter(pairLoginWrongCodes().count);
    if (seconds <= 0)
        return;
    // The end time is stored for later pages and the countdown is started for this one; both must
    // cover the same seconds.
    pairLoginWrongCodes().waitUntilMs = Clock::instance().nowMs() + qint64(seconds) * 1000;
    m_wait->start(seconds);
}

void PairLoginScreen::build()
{
    m_dots->setProps({.filled = int(m_code.size()), .length = kLength, .error = m_error});
    const int wait = m_wait->remaining();
    // The wait text takes precedence over the server's message, which is kept and shows again once
    // the countdown reaches zero.
    m_messageLine->setText(wait > 0 ? pairLoginWaitText(wait) : m_message.value_or(QString()));

    // Keys take 8 % of the height within 54 to 72: a height of 800 gives 64 with a gap of 12.8,
    // while 600 would give 48 and is raised to 54.
    const qreal key = std::clamp(media().size.height() * 0.08, 54.0, 72.0);
    m_pad->setProps({
        .onDigit =
            [this](const QString &value) { TaskGuard::launch(this, digit(value), {.toast = ToastStyle::adult}); },
        .onDelete = [this] { removeDigit(); },
        .keySize = key,
        .gap = 0.2 * key,
        .enabled = !m_busy && wait <= 0,
    });
}

void PairLoginScreen::removeDigit()
{
    if (m_code.isEmpty())
        return;
    m_code.chop(1);
    requestBuild();
}

QCoro::Task<> PairLoginScreen::digit(QString value)
{
    // Checked here as well as through the keypad's enabled flag, because digit() is public and a
    // seventh digit must not send the code twice.
    if (m_busy || m_wait->running() || m_code.size() >= kLength)
        co_return;
    if (value.size() != 1 || value.at(0) < QLatin1Char('0') || value.at(0) > QLatin1Char('9'))
        co_return;
    m_code += value;
    m_error = false;
    requestBuild();
    if (m_code.size() < kLength)
        co_return;

    AppState *app = RootScope::appStateOf(this);
    if (!app)
        co_return;
    // The page may be destroyed while the request runs, so self is tested after the wait before
    // any member is touched.
    QPointer<PairLoginScreen> self(this);
    BusyFlag busy(this, m_busy, [this] { requestBuild(); });
    try {
        auto pairing = app->pairWithCode(m_code);
        co_await std::move(pairing);
    } catch (const ApiError &error) {
        Haptics::mediumImpact();
        // Counted before the test of self: the count outlives the page, so leaving during the
        // request does not spare the try.
        if (pairLoginRefused(error))
            ++pairLoginWrongCodes().count;
        if (!self)
            co_return;
        m_error = true;
        m_message = error.message();
        m_code.clear();
        // Must follow the increment above, as startWait() takes the length of the wait from the
        // count.
        if (pairLoginRefused(error))
            startWait();
        requestBuild();
        co_return;
    }
    // A success ends the run of wrong codes, even when the page has gone in the meantime.
    pairLoginWrongCodes() = {};
    if (!self)
        co_return;
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(QString(Routes::childHome));
}
