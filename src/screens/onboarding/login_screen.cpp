#include "screens/onboarding/login_screen.h"

#include "app/router.h"
#include "core/layout.h"
#include "data/api_error.h"
#include "data/app_state.h"
#include "platform/clock.h"
#include "screens/onboarding/consent_check.h"
#include "theme/story_theme.h"
#include "ui/busy_flag.h"
#include "ui/kid_toast.h"
#include "ui/task_guard.h"
#include "ui/root_scope.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_card.h"
#include "widgets/adult_field.h"
#include "widgets/kid_button.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kInk(0x2A, 0x1B, 0x38);
const QColor kCream(0xFF, 0xF4, 0xDC);
const QColor kMuted(0x6E, 0x5E, 0x7E);

const QString kDemoCodeHint = QStringLiteral("演示模式：任意 4–6 位数字即可");
const QString kPairLabel = QStringLiteral("孩子的设备？用绑定码登录");
const QString kPairCaption = QStringLiteral("家长在自己的设备上生成 6 位绑定码");
const QString kLoginLabel = QStringLiteral("登录并继续");

TextBlock *text(const QString &value, qreal size, QColor color, int weight = 400, bool heading = false,
                Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *block = new TextBlock({.text = value,
                                 .style = TextStyle{.size = size, .color = color, .weight = weight},
                                 .alignment = alignment,
                                 .heading = heading});
    block->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return block;
}

}  // namespace

LoginScreen::LoginScreen(QWidget *parent)
    : Widget(parent)
    , m_phone(new TextEditingController({}, this))
    , m_code(new TextEditingController({}, this))
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(0);
    column->addStretch(1);

    auto *brand = new QWidget;
    auto *brandColumn = new QVBoxLayout(brand);
    brandColumn->setContentsMargins(0, 0, 0, 0);
    brandColumn->setSpacing(6);
    m_title = text(QStringLiteral("Pelloria"), 38, kCream, 900, true, Qt::AlignHCenter);
    m_slogan = text(QStringLiteral("孩子讲故事，AI 来画"), 15, kCream, 600, false, Qt::AlignHCenter);
    brandColumn->addWidget(m_title);
    brandColumn->addWidget(m_slogan);
    column->addWidget(brand, 0, Qt::AlignHCenter);

    // The guide's plea to the parent; hidden while a keyboard covers the screen.
    m_guide = text(QStringLiteral("请家长帮我填一下，马上就能讲故事啦！"), 16, kInk, 700, false, Qt::AlignHCenter);
    m_guide->setAccessibleName(QStringLiteral("请家长帮我填一下，马上就能讲故事啦！"));
    column->addSpacing(12);
    column->addWidget(m_guide, 0, Qt::AlignHCenter);
    column->addSpacing(26);

    auto *card = new AdultCard({.padding = QMarginsF(20, 20, 20, 20)});
    card->setMaximumWidth(520);
    makeCard(card);
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addSpacing(18);

    auto *links = new QWidget;
    makeLinks(links);
    column->addWidget(links, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(body);

    requestBuild();
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::makeCard(QWidget *cardWidget)
{
    auto *card = static_cast<AdultCard *>(cardWidget);

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(2);
    headerColumn->addWidget(text(QStringLiteral("家长登录"), 22, kInk, 900, true));
    headerColumn->addWidget(text(QStringLiteral("用手机号收一个验证码就可以"), 14, kMuted));
    card->addChild(header);

    m_phoneField = new AdultField({
        .label = QStringLiteral("手机号"),
        .controller = m_phone,
        .keyboardType = TextInputType::phone,
        .hint = QStringLiteral("11 位手机号"),
        .inputFormatters = {TextInputFormatters::digitsOnly(), TextInputFormatters::lengthLimit(kPhoneLength)},
        .onChanged = [this](const QString &) { requestBuild(); },
    });
    card->addChild(m_phoneField);

    auto *codeRow = new QWidget;
    auto *codeLayout = new QHBoxLayout(codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(10);
    m_codeField = new AdultField({
        .label = QStringLiteral("验证码"),
        .controller = m_code,
        .keyboardType = TextInputType::number,
        .hint = QStringLiteral("4–6 位数字"),
        .inputFormatters = {TextInputFormatters::digitsOnly(), TextInputFormatters::lengthLimit(kMaxCode)},
        .onChanged = [this](const QString &) { requestBuild(); },
    });
    codeLayout->addWidget(m_codeField, 1);
    m_sendButton = new KidButton({.label = QStringLiteral("获取验证码"), .kind = KidButtonKind::cream, .compact = true});
    codeLayout->addWidget(m_sendButton, 0, Qt::AlignBottom);
    card->addChild(codeRow);

    m_termsCheck = new ConsentCheck({
        .label = QStringLiteral("我已阅读并同意用户协议与儿童个人信息保护规则"),
        .onChanged = [this](bool on) {
            m_terms = on;
            requestBuild();
        },
    });
    m_voiceCheck = new ConsentCheck({
        .label = QStringLiteral("我单独同意采集孩子语音，用于生成故事"),
        .onChanged = [this](bool on) {
            m_voice = on;
            requestBuild();
        },
    });
    card->addChild(m_termsCheck);
    card->addChild(m_voiceCheck);

    m_loginButton = new KidButton({.label = kLoginLabel, .icon = KI::tick, .fullWidth = true});
    card->addChild(m_loginButton);
}

void LoginScreen::makeLinks(QWidget *links)
{
    auto *column = new QVBoxLayout(links);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    AppState *state = appState();
    const bool demo = !state || state->demoMode();
    if (!demo) {
        m_pairButton = new KidButton({
            .label = kPairLabel,
            .icon = KI::device,
            .kind = KidButtonKind::quiet,
            .onTap = [this] { navigate(QStringLiteral("/onboarding/pair")); },
            .semanticLabel = kPairLabel + QStringLiteral("。") + kPairCaption,
            .compact = true,
        });
        column->addWidget(m_pairButton, 0, Qt::AlignHCenter);
        m_pairCaption = text(kPairCaption, 13, kInk, 400, false, Qt::AlignHCenter);
        column->addWidget(m_pairCaption, 0, Qt::AlignHCenter);
    }
    const QString partner = state ? state->storyTheme().partner() : StoryTheme().partner();
    m_aiNotice = text(partner + QStringLiteral("是 AI 故事向导，非真人。"), 13, kInk, 600, false, Qt::AlignHCenter);
    column->addWidget(m_aiNotice, 0, Qt::AlignHCenter);

    std::optional<QString> filing;
    if (state)
        filing = state->config().appFilingNumber();
    const QString number = filing && !filing->isEmpty() ? *filing : QStringLiteral("待填正式备案号");
    m_filingButton = new KidButton({
        .label = QStringLiteral("App 备案号\n") + number,
        .kind = KidButtonKind::quiet,
        .onTap = [this] { navigate(QStringLiteral("/parent/settings/about"), true); },
        .fontSize = 13,
        .compact = true,
    });
    column->addWidget(m_filingButton, 0, Qt::AlignHCenter);
}

AppState *LoginScreen::appState() const
{
    return RootScope::appStateOf(this);
}

bool LoginScreen::valid() const
{
    return m_terms && m_voice && m_phone->text().size() == kPhoneLength && m_code->text().size() >= kMinCode;
}

bool LoginScreen::codeReady() const
{
    return m_phone->text().size() == kPhoneLength && m_countdown < 1;
}

void LoginScreen::setBottomInset(qreal inset)
{
    if (qFuzzyCompare(inset + 1, m_bottomInset + 1))
        return;
    m_bottomInset = inset;
    requestBuild();
}

void LoginScreen::build()
{
    const DeviceLayout layout = layoutOf(this);
    const bool phone = layout == DeviceLayout::phone;
    const QString plea = phone ? QStringLiteral("请家长帮我填一下～") : QStringLiteral("请家长帮我填一下，马上就能讲故事啦！");
    m_guide->setText(plea);
    m_guide->setAccessibleName(plea);
    m_guide->setVisible(!compact());
    // Title and slogan sizes of the brand for each arrangement.
    const qreal titleSize = phone ? 38 : layout == DeviceLayout::tablet ? 58 : 52;
    const qreal sloganSize = phone ? 15 : layout == DeviceLayout::tablet ? 22 : 20;
    TextBlock::Props title = m_title->props();
    title.style.size = titleSize;
    m_title->setProps(title);
    TextBlock::Props slogan = m_slogan->props();
    slogan.style.size = sloganSize;
    m_slogan->setProps(slogan);

    m_sendButton->setProps({
        .label = m_countdown < 1 ? QStringLiteral("获取验证码") : QString::number(m_countdown) + QStringLiteral(" 秒后重试"),
        .kind = KidButtonKind::cream,
        .onTap = codeReady() ? std::function<void()>([this] { TaskGuard::launch(this, sendCode()); }) : std::function<void()>(),
        .compact = true,
    });

    auto termsProps = m_termsCheck->props();
    termsProps.checked = m_terms;
    m_termsCheck->setProps(termsProps);
    auto voiceProps = m_voiceCheck->props();
    voiceProps.checked = m_voice;
    m_voiceCheck->setProps(voiceProps);

    KidButton::Props loginProps{
        .label = m_busy ? QStringLiteral("正在登录…") : kLoginLabel,
        .onTap = valid() && !m_busy ? std::function<void()>([this] { TaskGuard::launch(this, login()); }) : std::function<void()>(),
        .semanticLabel = kLoginLabel,
        .fullWidth = true,
    };
    if (!m_busy)
        loginProps.icon = KI::tick;
    m_loginButton->setProps(loginProps);
}

void LoginScreen::paint(QPainter &painter)
{
    // The "home" scene's evening sky until the kid scene draws it.
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x3B, 0x2A, 0x6B));
    sky.setColorAt(1, QColor(0xF3, 0x9C, 0x7A));
    painter.fillRect(rect(), sky);
}

void LoginScreen::navigate(const QString &location, bool push)
{
    Router *router = RootScope::routerOf(this);
    if (!router)
        return;
    if (push)
        router->push(location);
    else
        router->go(location);
}

void LoginScreen::toast(const QString &text)
{
    showKidToast(this, text);
}

QCoro::Task<> LoginScreen::sendCode()
{
    QPointer<LoginScreen> self(this);
    AppState *state = appState();
    if (!state)
        co_return;
    const QString phone = m_phone->text();
    try {
        auto request = state->requestSms(phone);
        co_await std::move(request);
    } catch (const ApiError &error) {
        if (self)
            toast(error.message());
        co_return;
    }
    if (!self)
        co_return;
    toast(state->demoMode() ? kDemoCodeHint : QStringLiteral("验证码已发送"));
    m_countdown = kResendSeconds;
    requestBuild();
    while (m_countdown > 0) {
        auto wait = Clock::instance().delay(1000);
        co_await std::move(wait);
        if (!self)
            co_return;
        --m_countdown;
        requestBuild();
    }
}

void LoginScreen::mediaChanged()
{
    requestBuild();
}

QCoro::Task<> LoginScreen::login()
{
    QPointer<LoginScreen> self(this);
    AppState *state = appState();
    if (!state || m_busy || !valid())
        co_return;
    QPointer<AppState> stateGuard(state);
    const QString phone = m_phone->text();
    const QString code = m_code->text();
    {
        // Cleared on every way out, before any other failure goes on.
        BusyFlag busy(this, m_busy, [this] { requestBuild(); });
        try {
            auto request = state->loginWithCode(phone, code);
            co_await std::move(request);
        } catch (const ApiError &error) {
            if (self)
                toast(error.message());
            co_return;
        }
    }
    if (!self || !stateGuard)
        co_return;
    // A PIN status that was never learned is no reason to ask for a new PIN.
    if (state->hasPin() == std::optional<bool>(false))
        navigate(QStringLiteral("/onboarding/pin"));
    else if (!state->children().isEmpty())
        navigate(QStringLiteral("/child/home"));
    else
        navigate(QStringLiteral("/onboarding/child"));
}
