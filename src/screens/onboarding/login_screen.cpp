/*
 * Lays out the parent sign-in page and runs its two requests, one for an SMS code and one for the
 * sign-in itself. The constructor makes the widgets once; arrange() moves the same widgets between
 * layouts when the device layout changes, and build() rewrites their props from the current state.
 * Typing, ticking a box, a countdown tick, a theme change or a change of the busy flags asks for
 * another build(), which decides whether the two buttons can be tapped. sendCode() and login() are
 * coroutines, so after waiting they check that the screen still exists before they touch it.
 */
#include "screens/onboarding/login_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "platform/secure_store.h"
#include "screens/onboarding/login_parts.h"
#include "screens/onboarding/onboarding_look.h"
#include "theme/story_theme.h"
#include "theme/tokens.h"
#include "ui/busy_flag.h"
#include "ui/kid_toast.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/seconds_countdown.h"
#include "ui/semantics.h"
#include "ui/task_guard.h"
#include "widgets/adult_card.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/kid_check.h"
#include "widgets/kid_field.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/scroll_look.h"
#include "widgets/story_theme_watch.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Space above each field for its tag in the normal card; build() lowers it to 9 in a low window.
constexpr int kLoginTagRoom = 10;
// Windows lower than this get the packed card.
constexpr qreal kLoginLowHeight = 760;
// Used both where the button is made and in build(): setProps() is given a whole new set of props,
// so the two places must agree or the button would change size at the first build.
constexpr qreal kLoginSendFont = T::Type::bodyLarge;
constexpr QMarginsF kLoginSendPadding{12, 6, 12, 6};
const QString kLoginDemoCodeHint = QStringLiteral("演示模式：任意 4–6 位数字即可");
const QString kLoginPairLabel = QStringLiteral("孩子的设备？用绑定码登录");
const QString kLoginPairCaption = QStringLiteral("家长在自己的设备上生成 6 位绑定码");
const QString kLoginLabel = QStringLiteral("登录并继续");
const QString kLoginPleaLong = QStringLiteral("请家长帮我填一下，马上就能讲故事啦！");
const QString kLoginPleaShort = QStringLiteral("请家长帮我填一下～");
// Shown when the sign-in worked but its token could not be kept.
const QString kLoginTokenNotStored = QStringLiteral("登录信息无法保存到系统钥匙串，请确认钥匙串可用后再试。");

// A sign-in that the server accepted but whose token the secure store did
// not keep is no sign-in: the person is told why.
std::optional<QString> loginFailureText(std::exception_ptr error)
{
    // An exception_ptr does not show its type, so the error is thrown again here just to be sorted
    // by the catch clauses. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreError &) {
        return kLoginTokenNotStored;
    } catch (...) {
        // For other errors this function has no text of its own and leaves the wording to the code
        // that called it.
        return std::nullopt;
    }
}

// At 0 or below the button offers a code; with 42 seconds left it reads "42 秒后重试".
QString sendCodeLabel(int secondsLeft)
{
    return secondsLeft < 1 ? QStringLiteral("获取验证码") : QString::number(secondsLeft) + QStringLiteral(" 秒后重试");
}

// What one arrangement of the page looks like.
struct LoginArrangement
{
    qreal titleSize;
    qreal sloganSize;
    // Diameter of the disc, wider and taller than the mascot in each arrangement: 430 around 330 ×
    // 306, 330 around 250 × 232, 160 around 124 × 116.
    qreal glow;
    QSizeF mascot;
    // Points at one of the file's constant strings, which outlive the screen, so build() can
    // dereference it at any time. It must not be null.
    const QString *plea;
    qreal cardMax;
    qreal sideMargin;
};

// Upright tablets and phones on their side share the middle sizes after the switch, which also
// serve as the fallback. arrange() and build() both read this table: the first takes the card
// width and side margins, the second the sizes that go into props.
LoginArrangement loginArrangementFor(DeviceLayout layout)
{
    switch (layout) {
    case DeviceLayout::tablet:
        return {T::Type::brandLarge, T::Type::headline, 430, {330, 306}, &kLoginPleaLong, 470, 0};
    case DeviceLayout::phone:
        return {T::Type::brandSmall, T::Type::body, 160, {124, 116}, &kLoginPleaShort, 520, 0};
    case DeviceLayout::tabletPortrait:
    case DeviceLayout::phoneLandscape:
        break;
    }
    return {T::Type::brand, T::Type::title, 330, {250, 232}, &kLoginPleaLong, 520, 36};
}

TextBlock *loginText(const QString &value, TextStyle style, Qt::Alignment alignment = Qt::AlignLeft,
                     bool heading = false)
{
    auto *block = new TextBlock({.text = value, .style = style, .alignment = alignment, .heading = heading});
    // The vertical policy makes the height hint a minimum, so a crowded column cannot squeeze the
    // text and cut off lines.
    block->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return block;
}

// A transparent scrolling area whose content is at least as tall as the view.
QScrollArea *loginScroll(QWidget *content)
{
    // Made without a parent: the caller must put it into a layout, which then takes it over. The
    // content passes to the scroll area at setWidget().
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the view and stretch to its height, which gives the
    // stretches in the columns room to centre the form.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyScrollLook(scroll, ScrollLook::kid);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->setWidget(content);
    // setWidget() makes the content opaque; the scene shows through instead.
    content->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

// The order matters: makeLinks() reads the theme through m_theme, and arrange() moves the card and
// the links, so these must exist before it runs. The countdown only asks for a rebuild; the label
// is worked out in build().
LoginScreen::LoginScreen(QWidget *parent)
    : Widget(parent)
    , m_countdown(new SecondsCountdown([this] { requestBuild(); }, this))
    , m_theme(new StoryThemeWatch(this))
{
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });

    m_content = new QWidget;
    m_brand = new signin::Brand({}, m_content);
    // Starts with the tablet size and without a parent, because the glow takes ownership of it.
    // build() sets the size that fits the real layout.
    m_mascot = new Mascot({.mood = Mood::wave, .width = 330, .height = 306, .greet = true, .idle = true});
    m_glow = new signin::Glow({.diameter = 430, .child = m_mascot}, m_content);
    Semantics::set(m_glow, {.role = QAccessible::Graphic, .excludeChildren = false});
    // Nothing speaks the plea: the bubble has no replay.
    m_bubble = new GuideBubble({.text = kLoginPleaLong, .replay = false}, m_content);
    makeCard();
    makeLinks();

    m_scene = new KidScene({.child = m_content, .bg = SceneBg::home, .maxTextScale = 2.0}, this);
    // Puts the parts into a layout before the first build(). If the layout differs by then,
    // build() calls arrange() again and the parts move.
    arrange(layoutOf(this));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scene);
    requestBuild();
}

LoginScreen::~LoginScreen() = default;

// Makes the card and its fields once, so typed text and focus belong to widgets that outlive a
// rebuild. The two buttons get no tap handler here; build() adds one when the form allows it.
void LoginScreen::makeCard()
{
    auto *card = new AdultCard({.padding = QMarginsF(20, 20, 20, 22)}, m_content);
    card->column()->setSpacing(14);
    // The card is opaque: what its fields and check boxes paint past their
    // boxes stays inside it.
    Widget::setOverflowBoundary(card);
    m_card = card;

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    m_lock = new signin::RoundGlyph({.icon = KI::lock, .color = OnboardingLook::kLockBadge, .diameter = 54});
    headerRow->addWidget(m_lock, 0, Qt::AlignVCenter);
    auto *titles = new QWidget;
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    m_cardTitle = loginText(QStringLiteral("家长登录"), T::fun(T::Type::headline, {.color = OnboardingLook::kCardText}),
                            Qt::AlignLeft, true);
    titleColumn->addWidget(m_cardTitle);
    titleColumn->addWidget(loginText(QStringLiteral("用手机号收一个验证码就可以"),
                                     T::sans(T::Type::small, {.color = OnboardingLook::kCardMuted, .weight = 600})));
    headerRow->addWidget(titles, 1);
    card->addChild(header);

    // Why this device was signed out when nobody here chose it (the sign-in
    // ran out, or a parent signed it out from another device).
    m_signOutNote = loginText(QString(), T::sans(T::Type::body, {.color = OnboardingLook::kNotice, .weight = 700}));
    // Empty and hidden until build() finds a sign-out notice in the app state.
    m_signOutNote->hide();
    card->addChild(m_signOutNote);

    // Shared by both fields and owned by the screen. It restricts the characters only: the empty
    // text passes and "12a" does not. Lengths are held by maxLength and checked in valid().
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // The tag of each field stands over its top edge: room above it.
    m_tagRoom[0] = new QSpacerItem(0, kLoginTagRoom, QSizePolicy::Minimum, QSizePolicy::Fixed);
    card->column()->addSpacerItem(m_tagRoom[0]);
    m_phoneField = new KidField({
        .label = QStringLiteral("手机号"),
        .icon = KI::device,
        .keyboardType = Qt::ImhDialableCharactersOnly,
        .validator = digits,
        .maxLength = kPhoneLength,
        .onChanged = [this](const QString &) { requestBuild(); },
        .hint = QStringLiteral("11 位手机号"),
        .autofillHints = {QStringLiteral("telephoneNumber")},
    });
    card->addChild(m_phoneField);
    m_tagRoom[1] = new QSpacerItem(0, kLoginTagRoom, QSizePolicy::Minimum, QSizePolicy::Fixed);
    card->column()->addSpacerItem(m_tagRoom[1]);

    // The usual home of the send button, inside the code field. placeSendButton() finds it again
    // through the field's trailing prop and needs its layout.
    auto *trailing = new QWidget;
    auto *trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    m_sendButton = new KidButton({.label = QStringLiteral("获取验证码"),
                                  .kind = KidButtonKind::cream,
                                  .fontSize = kLoginSendFont,
                                  .padding = kLoginSendPadding,
                                  .compact = true});
    trailingRow->addWidget(m_sendButton);
    m_codeField = new KidField({
        .label = QStringLiteral("验证码"),
        .icon = KI::star,
        .keyboardType = Qt::ImhDigitsOnly,
        .validator = digits,
        .maxLength = kMaxCode,
        .onChanged = [this](const QString &) { requestBuild(); },
        .hint = QStringLiteral("4–6 位数字"),
        .trailing = trailing,
    });
    card->addChild(m_codeField);
    // With large text the button stands under the field, right-aligned, 12 below.
    m_sendBelowRow = new QWidget;
    auto *belowRow = new QHBoxLayout(m_sendBelowRow);
    // Since AdultCard::kGap already counts towards the distance of 12, the margin adds only the
    // difference.
    belowRow->setContentsMargins(0, 12 - AdultCard::kGap, 0, 0);
    // Must come before the button, which placeSendButton() appends later: the stretch takes the
    // free width and pushes it to the right.
    belowRow->addStretch(1);
    m_sendBelowRow->hide();
    card->addChild(m_sendBelowRow);

    // Enter in either field signs in once the form is complete.
    for (KidField *field : {m_phoneField, m_codeField})
        connect(field->lineEdit(), &QLineEdit::returnPressed, this, [this] {
            // The key press does not pass through the login button, so the test that decides about
            // the button's handler is repeated here.
            if (valid() && !m_busy)
                TaskGuard::launch(this, login(), {.message = loginFailureText});
        });

    m_termsCheck = new KidCheck({
        .label = QStringLiteral("我已阅读并同意用户协议与儿童个人信息保护规则"),
        .onChanged =
            [this](bool on) {
                // The flag on the screen is what valid() reads, and build() hands it back to the
                // check box as its value. Without this line the next build would undo the tick.
                m_terms = on;
                requestBuild();
            },
    });
    m_voiceCheck = new KidCheck({
        .label = QStringLiteral("我单独同意采集孩子语音，用于生成故事"),
        .onChanged =
            [this](bool on) {
                m_voice = on;
                requestBuild();
            },
    });
    card->addChild(m_termsCheck);
    card->addChild(m_voiceCheck);

    m_loginButton = new KidButton({.label = kLoginLabel, .icon = KI::tick, .fullWidth = true});
    card->addChild(m_loginButton);
}

// Makes the links below the card once. Whether the pairing link exists is settled here from the
// mode at that moment; later builds do not add or remove it.
void LoginScreen::makeLinks()
{
    m_links = new QWidget(m_content);
    auto *column = new QVBoxLayout(m_links);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    AppState *state = appState();
    // Without an app state the page counts as a demo, so the pairing link is left out.
    const bool demo = !state || state->demoMode();
    if (!demo) {
        m_pairButton = new KidButton({
            .label = kLoginPairLabel,
            .icon = KI::device,
            .kind = KidButtonKind::quiet,
            .onTap = [this] { navigate(Routes::pairLogin); },
            .semanticLabel = kLoginPairLabel + QStringLiteral("。") + kLoginPairCaption,
            .compact = true,
        });
        column->addWidget(m_pairButton, 0, Qt::AlignHCenter);
        m_pairCaption = loginText(kLoginPairCaption, T::sans(T::Type::caption, {.weight = 600}), Qt::AlignHCenter);
        column->addWidget(m_pairCaption);
    }
    // Laid out with its text from the start: the column is as wide as its
    // widest line when first shown.
    m_aiNotice = loginText(aiNoticeText(), T::sans(T::Type::caption, {.weight = 600}), Qt::AlignHCenter);
    column->addWidget(m_aiNotice);

    std::optional<QString> filing;
    if (state)
        filing = state->config().appFilingNumber();
    // A missing filing number and an empty one are treated alike: both show the placeholder text.
    const QString number = filing && !filing->isEmpty() ? *filing : QStringLiteral("待填正式备案号");
    m_filingButton = new KidButton({
        .label = QStringLiteral("App 备案号\n") + number,
        .kind = KidButtonKind::quiet,
        .onTap = [this] { navigate(Routes::about, true); },
        .fontSize = T::Type::caption,
        .compact = true,
    });
    column->addWidget(m_filingButton, 0, Qt::AlignHCenter);
}

// Can return null, so makeLinks(), build(), sendCode() and login() test the result before using
// it.
AppState *LoginScreen::appState() const
{
    return RootScope::appStateOf(this);
}

QLineEdit *LoginScreen::phoneEdit() const
{
    return m_phoneField->lineEdit();
}

QLineEdit *LoginScreen::codeEdit() const
{
    return m_codeField->lineEdit();
}

int LoginScreen::countdown() const
{
    return m_countdown->remaining();
}

// The phone number must have exactly kPhoneLength characters, while the code needs at least
// kMinCode; its upper limit comes from the field's maxLength. Both consents are required. The
// texts are read straight from the edits, so the answer is current even before a rebuild.
bool LoginScreen::valid() const
{
    return m_terms && m_voice && phoneEdit()->text().size() == kPhoneLength && codeEdit()->text().size() >= kMinCode;
}

// Independent of the consents and the code field: a code can be requested before either box is
// ticked.
bool LoginScreen::codeReady() const
{
    return phoneEdit()->text().size() == kPhoneLength && countdown() < 1 && !m_sending;
}

void LoginScreen::setBottomInset(qreal inset)
{
    // qFuzzyCompare() compares relative to the size of its arguments and is useless near zero.
    // Adding 1 to both sides mends that: 0 and 1e-14 become 1 and 1.00000000000001, which count as
    // equal and cause no rebuild.
    if (qFuzzyCompare(inset + 1, m_bottomInset + 1))
        return;
    m_bottomInset = inset;
    requestBuild();
}

// Moves the shared parts into a fresh arrangement and throws the old one away, so the fields keep
// their contents when the window is turned or resized.
void LoginScreen::arrange(DeviceLayout layout)
{
    // The second test lets the first call through even when the requested layout equals the
    // starting value of m_arranged.
    if (m_arranged == layout && m_arrangement)
        return;
    m_arranged = layout;
    // Take the shared parts out of the old arrangement before it goes.
    for (QWidget *part : {static_cast<QWidget *>(m_brand), static_cast<QWidget *>(m_glow),
                          static_cast<QWidget *>(m_bubble), m_card, m_links})
        part->setParent(m_content);
    // On the first call this deletes nothing. Later it takes the old scroll area and columns with
    // it, so the plain pointers into them are cleared next; build() relies on m_rightColumn being
    // null outside the tablet arrangement.
    delete m_arrangement.data();
    m_scroll = nullptr;
    m_rightColumn = nullptr;

    const LoginArrangement look = loginArrangementFor(layout);
    auto *arrangement = new QWidget(m_content);
    m_arrangement = arrangement;
    // The layout of m_content is kept from one arrangement to the next, as a widget can hold only
    // one. The cast holds because this line is what installs it, as a QVBoxLayout.
    auto *fill = m_content->layout() ? static_cast<QVBoxLayout *>(m_content->layout()) : new QVBoxLayout(m_content);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(arrangement);

    if (layout == DeviceLayout::tablet) {
        // Left 11 parts: brand, guide and bubble; right 9 parts: the card
        // (at most 470 wide), 20 of space and the links, scrolling.
        auto *row = new QHBoxLayout(arrangement);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        auto *left = new QWidget;
        auto *leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(0, 0, 0, 0);
        leftColumn->setSpacing(0);
        leftColumn->addStretch(1);
        leftColumn->addWidget(m_brand, 0, Qt::AlignHCenter);
        leftColumn->addWidget(m_glow, 0, Qt::AlignHCenter);
        leftColumn->addWidget(m_bubble);
        leftColumn->addStretch(1);
        // Stretch 11 against 9 below: in a row 1024 wide, 24 go to the spacing and the remaining
        // 1000 split into 550 and 450, as long as the minimum widths allow it.
        row->addWidget(left, 11);

        auto *right = new QWidget;
        auto *rightColumn = new QVBoxLayout(right);
        m_rightColumn = rightColumn;
        rightColumn->setContentsMargins(0, 12, 0, 12);
        rightColumn->setSpacing(0);
        rightColumn->addStretch(1);
        m_card->setMaximumWidth(int(look.cardMax));
        rightColumn->addWidget(m_card, 0, Qt::AlignHCenter);
        // Must stay directly after the card: build() finds this spacer as the item following the
        // card and shrinks it in a low window.
        rightColumn->addSpacing(20);
        rightColumn->addWidget(m_links, 0, Qt::AlignHCenter);
        rightColumn->addStretch(1);
        m_scroll = loginScroll(right);
        row->addWidget(m_scroll, 9);
    } else {
        auto *column = new QWidget;
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(int(look.sideMargin), 11, int(look.sideMargin), 11);
        stack->setSpacing(0);
        // Together with the stretch at the end this centres the stack when the view is taller than
        // the form; otherwise both shrink to nothing and the page scrolls.
        stack->addStretch(1);
        if (layout == DeviceLayout::phone) {
            // The guide left of the brand, 26 apart.
            auto *top = new QWidget;
            auto *topRow = new QHBoxLayout(top);
            topRow->setContentsMargins(0, 0, 0, 0);
            topRow->setSpacing(26);
            topRow->addStretch(1);
            topRow->addWidget(m_glow, 0, Qt::AlignVCenter);
            topRow->addWidget(m_brand, 0, Qt::AlignVCenter);
            topRow->addStretch(1);
            stack->addWidget(top);
        } else {
            stack->addWidget(m_brand, 0, Qt::AlignHCenter);
            stack->addSpacing(12);
            stack->addWidget(m_glow, 0, Qt::AlignHCenter);
        }
        stack->addWidget(m_bubble);
        // When compact the bubble is hidden and only this space is left.
        stack->addSpacing(26);
        m_card->setMaximumWidth(int(look.cardMax));
        stack->addWidget(m_card, 0, Qt::AlignHCenter);
        stack->addSpacing(18);
        stack->addWidget(m_links, 0, Qt::AlignHCenter);
        stack->addStretch(1);
        m_scroll = loginScroll(column);
        auto *one = new QVBoxLayout(arrangement);
        one->setContentsMargins(0, 0, 0, 0);
        one->addWidget(m_scroll);
    }
    // Qt hides a widget that gets a new parent, so the moved parts have to be shown again. The
    // glow is left out because build() sets its visibility, and it also corrects that of the
    // bubble.
    for (QWidget *part : {static_cast<QWidget *>(m_brand), static_cast<QWidget *>(m_bubble), m_card, m_links})
        part->show();
    arrangement->show();
}

// Moves the one send button between the inside of the code field and the row below it. An
// unchanged place returns early, so ordinary rebuilds do not reparent the button.
void LoginScreen::placeSendButton(bool below)
{
    if (below == m_sendBelow)
        return;
    m_sendBelow = below;
    QWidget *target = below ? m_sendBelowRow : m_codeField->props().trailing;
    // addWidget() gives the button a new parent, which takes it out of its old row and hides it;
    // hence the show() that follows.
    target->layout()->addWidget(m_sendButton);
    m_sendButton->show();
    m_sendBelowRow->setVisible(below);
    m_codeField->updateGeometry();
}

// Brings the widgets in line with the state. It can run often, so it changes existing widgets and
// creates new ones only through arrange(), when the layout differs.
void LoginScreen::build()
{
    const DeviceLayout layout = layoutOf(this);
    // Has to come first: the spacing code below works on the right column, which arrange() may
    // just have replaced.
    arrange(layout);
    const LoginArrangement look = loginArrangementFor(layout);
    const bool phone = layout == DeviceLayout::phone;

    m_brand->setProps({.titleSize = look.titleSize, .sloganSize = look.sloganSize});
    m_glow->setDiameter(look.glow);
    // Starts from the current props so that mood, greeting and idle motion survive; only the size
    // changes.
    Mascot::Props mascot = m_mascot->props();
    mascot.width = look.mascot.width();
    mascot.height = look.mascot.height();
    m_mascot->setProps(mascot);
    m_glow->setVisible(!compact());
    m_bubble->setProps({.text = *look.plea, .replay = false});
    m_bubble->setVisible(!compact());
    m_lock->setProps({.icon = KI::lock, .color = OnboardingLook::kLockBadge, .diameter = phone ? 44.0 : 54.0});

    // A low window packs the card and the links closer, so that the whole
    // form and its notes stand in it without scrolling.
    // (The one-column arrangements scroll as a whole and keep their spacing.)
    const bool low = layout == DeviceLayout::tablet && media().size.height() < kLoginLowHeight;
    // m_card is held as a plain QWidget; the cast is valid because makeCard() stores an AdultCard
    // in it.
    QVBoxLayout *cardColumn = static_cast<AdultCard *>(m_card)->column();
    cardColumn->setSpacing(low ? 4 : 14);
    // The card's padding (its border inside it) stays 20 at the sides.
    const QMargins cardPadding = cardColumn->contentsMargins();
    cardColumn->setContentsMargins(cardPadding.left(), low ? 14 : 22, cardPadding.right(), low ? 14 : 24);
    for (QSpacerItem *room : m_tagRoom)
        room->changeSize(0, low ? 9 : kLoginTagRoom, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_links->layout()->setSpacing(low ? 2 : 8);
    // Set only by the tablet arrangement, the same one in which low can be true.
    if (m_rightColumn) {
        m_rightColumn->setContentsMargins(0, low ? 0 : 12, 0, low ? 0 : 12);
        m_rightColumn->itemAt(m_rightColumn->indexOf(m_card) + 1)
            ->spacerItem()
            ->changeSize(0, low ? 6 : 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    // Changing the size of a spacer does not make its layout calculate again, so the new tag room
    // would not show without this.
    static_cast<AdultCard *>(m_card)->column()->invalidate();

    // The comparison is strict: a text scale of exactly kLargeTextScale still leaves the button
    // inside the field.
    placeSendButton(media().textScale * 15 > 15 * kLargeTextScale);
    const int left = countdown();
    // Compared before setProps() below replaces the old label; afterwards the two would always
    // match.
    const bool relabel = m_sendButton->props().label != sendCodeLabel(left);
    // An empty handler leaves the button without an action while the number is incomplete, a
    // request is under way or the countdown runs. With 30 seconds left, for example, it shows "30
    // 秒后重试" and has no tap action.
    m_sendButton->setProps({
        .label = sendCodeLabel(left),
        .kind = KidButtonKind::cream,
        .onTap = codeReady() ? std::function<void()>([this] { TaskGuard::launch(this, sendCode()); })
                             : std::function<void()>(),
        // Small enough to leave the field's hint whole beside it.
        .fontSize = kLoginSendFont,
        .padding = kLoginSendPadding,
        .compact = true,
    });
    // The field makes room for the button's new width.
    if (relabel && !m_sendBelow)
        m_codeField->setProps(m_codeField->props());

    // Label and callback are read back and passed on, because a set of props without them would
    // clear both.
    m_termsCheck->setProps(
        {.value = m_terms, .label = m_termsCheck->props().label, .onChanged = m_termsCheck->props().onChanged});
    m_voiceCheck->setProps(
        {.value = m_voice, .label = m_voiceCheck->props().label, .onChanged = m_voiceCheck->props().onChanged});

    // While the request runs, the visible label changes and the handler is dropped, but the
    // semantic label stays the same.
    KidButton::Props loginProps{
        .label = m_busy ? QStringLiteral("正在登录…") : kLoginLabel,
        .onTap = valid() && !m_busy ? std::function<void()>(
                     [this] { TaskGuard::launch(this, login(), {.message = loginFailureText}); })
                                    : std::function<void()>(),
        .semanticLabel = kLoginLabel,
        .fullWidth = true,
    };
    // During the sign-in the icon keeps the default of the props, so the tick appears only when
    // the button is not busy.
    if (!m_busy)
        loginProps.icon = KI::tick;
    m_loginButton->setProps(loginProps);

    // The partner's name comes from the theme, and a theme change asks for a build, so the notice
    // follows it here.
    m_aiNotice->setText(aiNoticeText());

    const AppState *state = appState();
    const std::optional<QString> notice = state ? state->signOutNotice() : std::nullopt;
    if (notice)
        m_signOutNote->setText(*notice);
    // Without a notice only the visibility changes; the old text stays in the hidden block.
    m_signOutNote->setVisible(notice.has_value());
}

QString LoginScreen::aiNoticeText() const
{
    return m_theme->theme().partner() + QStringLiteral("是 AI 故事向导，非真人。");
}

// Does nothing when no navigator is found. By default it calls go(); push() is used when asked
// for, as the filing button does.
void LoginScreen::navigate(const QString &location, bool push)
{
    Navigator *router = RootScope::navigatorOf(this);
    if (!router)
        return;
    if (push)
        router->push(location);
    else
        router->go(location);
}

// Asks for a code, then shows a toast and starts the wait before the next one. If the request
// throws, both are skipped, so no wait begins and another try is possible at once.
QCoro::Task<> LoginScreen::sendCode()
{
    QPointer<LoginScreen> self(this);
    AppState *state = appState();
    // One code request at a time, and none while the wait runs.
    if (!state || !codeReady())
        co_return;
    // Copied before the wait, since the field can be edited while the coroutine is suspended.
    const QString phone = phoneEdit()->text();
    {
        // The flag makes codeReady() false for the length of this block, which turns away a second
        // request. The block ends before the toast, so the flag covers the request alone.
        BusyFlag sending(this, m_sending, [this] { requestBuild(); });
        auto request = state->requestSms(phone);
        co_await std::move(request);
    }
    // The screen may have been destroyed during the wait; from here on its members are used again.
    if (!self)
        co_return;
    showKidToast(this, state->demoMode() ? kLoginDemoCodeHint : QStringLiteral("验证码已发送"));
    // Starts only after success. From then on codeReady() stays false until less than one second
    // remains.
    m_countdown->start(kResendSeconds);
}

// Signs in and picks the next page: setting a PIN comes first if there is none, even when children
// exist; then the child's home if there are children, otherwise adding a child.
QCoro::Task<> LoginScreen::login()
{
    QPointer<LoginScreen> self(this);
    AppState *state = appState();
    // Checked again although the callers did so, because the state can change between the launch
    // and this point. A second start during a running request ends here.
    if (!state || m_busy || !valid())
        co_return;
    // The app state is read again after the wait and could be gone by then, so it is guarded
    // separately from the screen.
    QPointer<AppState> stateGuard(state);
    const QString phone = phoneEdit()->text();
    const QString code = codeEdit()->text();
    {
        // Cleared on every way out, before a failure goes on to the guard.
        BusyFlag busy(this, m_busy, [this] { requestBuild(); });
        auto request = state->loginWithCode(phone, code);
        co_await std::move(request);
    }
    if (!self || !stateGuard)
        co_return;
    // A PIN status that was never learned is no reason to ask for a new PIN.
    if (state->hasPin() == std::optional<bool>(false))
        navigate(Routes::onboardingPin);
    else if (!state->children().isEmpty())
        navigate(Routes::childHome);
    else
        navigate(Routes::onboardingChild);
}
