/*
 * Turns a text-message code and a new PIN into one reset request, then opens the destination. The
 * code step and the PIN entry share the screen: m_verified decides in build() which one shows.
 * send() asks for the code and starts the resend wait; next() either saves a carried PIN directly
 * or opens the PIN entry, whose onComplete ends in save(). Both coroutines hold a QPointer to the
 * screen, since it can be deleted while they are suspended.
 */
#include "screens/pin/pin_reset_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "screens/pin/pin_create.h"
#include "screens/pin/pin_screen_parts.h"
#include "ui/busy_flag.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/seconds_countdown.h"
#include "ui/snack_bar.h"
#include "ui/task_guard.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_field.h"
#include "widgets/adult_scaffold.h"
#include "widgets/para.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kDefaultDestination = Routes::parentOverview;

// An error without a code compares unequal to both values, so it does not count as a rejected
// code.
bool codeRejected(const ApiError &error)
{
    const std::optional<QString> &code = error.code();
    return code == std::optional<QString>(QStringLiteral("code_wrong"))
           || code == std::optional<QString>(QStringLiteral("code_expired"));
}

}  // namespace

PinResetScreen::PinResetScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_code(new TextEditingController({}, this))
    , m_countdown(new SecondsCountdown([this] { requestBuild(); }, this))
{
    m_intro = new Para(QString());
    m_codeField = new AdultField({
        .label = QStringLiteral("验证码"),
        .controller = m_code,
        .keyboardType = TextInputType::number,
        .hint = QStringLiteral("先获取验证码"),
        .inputFormatters = {TextInputFormatters::digitsOnly(), TextInputFormatters::lengthLimit(kMaxCode)},
        .onChanged = [this](const QString &) { requestBuild(); },
    });
    m_sendButton = new AdultButton({.label = QStringLiteral("获取验证码"), .kind = AdultButtonKind::outline});
    m_sendButton->setFixedWidth(130);

    auto *codeRow = new QWidget;
    auto *row = new QHBoxLayout(codeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_codeField, 1);
    row->addWidget(m_sendButton, 0, Qt::AlignBottom);
    auto *card = new AdultCard({.children = {m_intro, codeRow}});

    m_nextButton = new AdultButton({.label = QStringLiteral("下一步")});
    m_codeStep = new QWidget;
    auto *step = new QVBoxLayout(m_codeStep);
    step->setContentsMargins(0, 0, 0, 0);
    step->setSpacing(AdultScaffold::kGap);
    step->addWidget(card);
    step->addWidget(m_nextButton);

    m_scaffold = new AdultScaffold({.children = {m_codeStep}, .narrow = true});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

PinResetScreen::~PinResetScreen() = default;

void PinResetScreen::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QString PinResetScreen::destination() const
{
    // A missing then becomes an empty string, which fails the "/" test below and so gives the
    // default as well.
    const QString then = m_props.then.value_or(QString());
    // A location from the route text could name anything; only a path of this
    // application ("/…", not "//host") is opened.
    if (!then.startsWith(QLatin1Char('/')) || then.startsWith(QLatin1String("//")) || then.contains(QLatin1Char('\\')))
        return kDefaultDestination;
    return then;
}

void PinResetScreen::build()
{
    const bool setup = m_props.setup;
    m_scaffold->setProps({
        .title = setup ? QStringLiteral("设置家长密码") : QStringLiteral("找回家长密码"),
        .onBack = [this, setup] { pinScreenGo(this, setup ? Routes::login : Routes::childHome); },
        .narrow = true,
    });

    // The entry is created once and kept across rebuilds, so the rebuilds that save() requests do
    // not reset it. The last argument of save() is true because PinCreate shows a refusal itself.
    if (m_verified) {
        m_codeStep->hide();
        if (!m_pinCreate) {
            m_pinCreate = new PinCreate({
                .onComplete = [this](QString pin) { return save(m_code->text(), std::move(pin), destination(), true); },
                .title = QStringLiteral("设置新的家长密码"),
            });
            m_scaffold->addChild(m_pinCreate);
        }
        m_pinCreate->show();
        return;
    }
    if (m_pinCreate) {
        // A fresh entry next time the code step is passed.
        m_pinCreate->hide();
        m_pinCreate->deleteLater();
        m_pinCreate = nullptr;
    }
    m_codeStep->show();

    m_intro->setText(setup ? QStringLiteral("为了确认是家长本人，先用登录手机号收一条验证码。")
                           : QStringLiteral("用登录手机号收一条验证码，验证后设置新的家长密码。"));
    // Starts from the field's present props, so the controller, formatters and onChanged given in
    // the constructor stay in place and only the hint changes.
    AdultField::Props field = m_codeField->props();
    field.hint = m_maskedPhone ? QStringLiteral("发到 ") + *m_maskedPhone : QStringLiteral("先获取验证码");
    m_codeField->setProps(field);

    // With 60 seconds remaining the button reads "60 秒" and has no handler; it gets one again once
    // the count is below 1 and no request runs.
    m_sendButton->setProps({
        .label = countdown() < 1 ? QStringLiteral("获取验证码") : QString::number(countdown()) + QStringLiteral(" 秒"),
        .kind = AdultButtonKind::outline,
        .onTap = countdown() < 1 && !m_sending
                     ? std::function<void()>([this] { TaskGuard::launch(this, send(), {.toast = ToastStyle::adult}); })
                     : std::function<void()>(),
    });

    // Three digits leave the button without a handler, four give it one; the field's onChanged
    // requests the rebuild that re-evaluates this.
    const bool ready = m_code->text().size() >= kMinCode && !m_busy;
    m_nextButton->setProps({
        .label = m_props.carriedPin ? QStringLiteral("验证并保存密码") : QStringLiteral("下一步"),
        .onTap = ready ? std::function<void()>([this] { next(); }) : std::function<void()>(),
    });
}

// The server is not asked about the code here. m_verified only means that the code step was
// passed; the code goes out together with the PIN in save().
void PinResetScreen::next()
{
    if (m_props.carriedPin) {
        TaskGuard::launch(this, save(m_code->text(), *m_props.carriedPin, destination()), {.toast = ToastStyle::adult});
        return;
    }
    m_verified = true;
    requestBuild();
}

QCoro::Task<> PinResetScreen::send()
{
    QPointer<PinResetScreen> self(this);
    AppState *state = RootScope::appStateOf(this);
    // One code request at a time, and none while the wait runs.
    if (!state || m_sending || countdown() > 0)
        co_return;
    QString masked;
    {
        BusyFlag sending(this, m_sending, [this] { requestBuild(); });
        auto request = state->sendPinResetSms();
        masked = co_await std::move(request);
    }
    if (!self)
        co_return;
    m_maskedPhone = masked;
    m_countdown->start(kResendSeconds);
    adultToast(this, state->demoMode() ? QStringLiteral("演示模式：任意 4–6 位数字即可")
                                       : QStringLiteral("验证码已发送到 ") + masked);
}

// The destination is held by value, so it stays what it was at launch even if setProps() runs
// meanwhile. A call while m_busy is set returns without a request. With rethrowErrors an ApiError
// is left to the caller to show; otherwise it ends here as a toast.
QCoro::Task<> PinResetScreen::save(QString code, QString pin, QString destination, bool rethrowErrors)
{
    QPointer<PinResetScreen> self(this);
    AppState *state = RootScope::appStateOf(this);
    if (!state || m_busy)
        co_return;
    m_busy = true;
    requestBuild();
    try {
        auto reset = state->resetPin(code, pin);
        co_await std::move(reset);
    } catch (const ApiError &error) {
        if (self) {
            m_busy = false;
            // A wrong or expired code leads back to the code step, where build() discards the PIN
            // entry; other refusals leave the step as it is.
            if (codeRejected(error))
                m_verified = false;
            requestBuild();
        }
        if (rethrowErrors)
            throw;
        if (self)
            adultToast(this, error.message());
        co_return;
    } catch (...) {
        // Without this reset the next button would stay without a handler and later calls of
        // save() would return early.
        if (self) {
            m_busy = false;
            requestBuild();
        }
        throw;
    }
    if (!self)
        co_return;
    m_busy = false;
    requestBuild();
    adultToast(this, m_props.setup ? QStringLiteral("家长密码已设置") : QStringLiteral("家长密码已更新"));
    // Access is closed before navigating. This is a plain prefix test, so a route such as
    // "/children" matches "/child" too.
    if (destination.startsWith(QLatin1String("/onboarding")) || destination.startsWith(QLatin1String("/child")))
        state->closeParentAccess();
    pinScreenGo(this, destination);
}

int PinResetScreen::countdown() const
{
    return m_countdown->remaining();
}
