/*
 * Has a new PIN typed twice and hands it to onComplete when both entries match. Each digit goes
 * through digit, which fills m_entry and, once it is full, waits briefly before judging it. The
 * first pass moves the entry to m_first and sets m_confirming; the second compares the two. A
 * mismatch or an ApiError from onComplete goes through startOver, back to the first pass.
 */
#include "screens/pin/pin_create.h"

#include "base/clock.h"
#include "data/api_error.h"
#include "data/app_state.h"
#include "theme/adult_palette.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/busy_flag.h"
#include "ui/haptics.h"
#include "ui/task_guard.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_pad.h"
#include "widgets/text_block.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {
const QString kFirstPassHint = QStringLiteral("不要用生日或 1234 这类太好猜的");
}  // namespace

PinCreate::PinCreate(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_title(new TextBlock({.text = m_props.title,
                             .style = TextStyle{.size = T::Type::title, .color = T::kText, .weight = 800},
                             .alignment = Qt::AlignHCenter,
                             .heading = true},
                            this))
    , m_dots(new PinDots({.length = kLength}, this))
    , m_messageLine(
          new TextBlock({.style = TextStyle{.size = T::Type::small, .color = KidPalette::kPinHint, .weight = 600},
                         .alignment = Qt::AlignHCenter | Qt::AlignVCenter},
                        this))
    , m_pad(new PinPad({}, this))
{
    // A fixed height keeps the keypad in place when the message is empty.
    m_messageLine->setFixedHeight(30);
    m_messageLine->setAccessibleName(QStringLiteral("提示"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(m_title);
    column->addWidget(m_dots, 0, Qt::AlignHCenter);
    column->addWidget(m_messageLine);
    column->addWidget(m_pad, 0, Qt::AlignHCenter);
    requestBuild();
}

PinCreate::~PinCreate() = default;

bool PinCreate::event(QEvent *event)
{
    // The keypad's size depends on the window's height: known once the page
    // stands in its window, and needed before its first layout and paint.
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        ensureBuilt();
    return Widget::event(event);
}

QString PinCreate::shownTitle() const
{
    return m_confirming ? QStringLiteral("再输一次，确认密码") : m_props.title;
}

// A set message takes precedence over the hint of the first pass; the confirming pass shows
// nothing by default.
QString PinCreate::shownMessage() const
{
    if (m_message)
        return *m_message;
    return m_confirming ? QString() : kFirstPassHint;
}

void PinCreate::build()
{
    m_title->setText(shownTitle());
    m_dots->setProps({.filled = int(m_entry.size()), .length = kLength, .error = m_error});
    TextBlock::Props line = m_messageLine->props();
    line.text = shownMessage();
    line.style.color = m_error ? T::kErrorOnLight : KidPalette::kPinHint;
    m_messageLine->setProps(line);

    const qreal screenHeight = media().size.height();
    // Keys take 8.5% of the window height within 56 to 74: a height of 800 gives 68 and a gap of
    // 13.6, while 600 gives 51, raised to 56.
    const qreal key = std::clamp(screenHeight * 0.085, 56.0, 74.0);
    m_pad->setProps({
        .onDigit =
            [this](const QString &value) { TaskGuard::launch(this, digit(value), {.toast = ToastStyle::adult}); },
        .onDelete = [this] { removeDigit(); },
        .keySize = key,
        .gap = 0.2 * key,
        .enabled = !m_busy,
    });
}

void PinCreate::removeDigit()
{
    if (m_busy || m_entry.isEmpty())
        return;
    m_entry.chop(1);
    requestBuild();
}

// Both entries are dropped, so the PIN must be typed twice again. The caller requests the build.
void PinCreate::startOver(const QString &message)
{
    m_error = true;
    m_message = message;
    m_entry.clear();
    m_first.clear();
    m_confirming = false;
}

QCoro::Task<> PinCreate::digit(QString value)
{
    if (m_busy || m_entry.size() >= kLength)
        co_return;
    // isDigit also accepts digits of other scripts, such as the full-width "３"; the upper bound
    // leaves just 0 to 9.
    if (value.size() != 1 || !value.at(0).isDigit() || value.at(0).unicode() > '9')
        co_return;
    m_entry += value;
    // Only the error look is cleared here. The message text stays until a first entry is accepted
    // or another message replaces it.
    m_error = false;
    requestBuild();
    if (m_entry.size() < kLength)
        co_return;

    // During the wait the widget may be destroyed or a digit removed. An entry that is no longer
    // full is not judged.
    QPointer<PinCreate> self(this);
    auto wait = Clock::instance().delay(kJudgeDelayMs);
    co_await std::move(wait);
    if (!self || m_entry.size() != kLength)
        co_return;

    if (!m_confirming) {
        // The PIN rules apply to the first entry only, since the second must equal it. A rejected
        // entry keeps the user in the first pass.
        if (const std::optional<QString> problem = AppState::pinProblem(m_entry)) {
            m_error = true;
            m_message = *problem;
            m_entry.clear();
            requestBuild();
            Haptics::mediumImpact();
            co_return;
        }
        m_first = m_entry;
        m_entry.clear();
        m_confirming = true;
        m_message.reset();
        requestBuild();
        co_return;
    }

    if (m_entry != m_first) {
        Haptics::mediumImpact();
        startOver(QStringLiteral("两次不一样，请重新设置"));
        requestBuild();
        co_return;
    }

    const QString pin = m_entry;
    // Tied to m_busy, which makes digit and removeDigit return early and disables the pad in
    // build.
    BusyFlag busy(this, m_busy, [this] { requestBuild(); });
    try {
        if (m_props.onComplete) {
            auto done = m_props.onComplete(pin);
            co_await std::move(done);
        }
    } catch (const ApiError &error) {
        // The widget may have gone while onComplete ran, for example through navigation.
        // Exceptions other than ApiError pass on to the TaskGuard launch in build.
        if (self) {
            startOver(error.message());
            requestBuild();
        }
    }
}
