/*
 * Lets a parent pick a child, request a code for it and see when it has been used. build() derives
 * the page from the members, so methods change members and then ask for a rebuild; AppState
 * notifications and a one-second ticker ask for one too. create() stores the code, its expiry, the
 * child it is for and the devices known before it. Each build runs noticePairing(), which compares
 * the device revision with the stored one and queues checkPairing() to look for a new device of
 * that child.
 */
#include "screens/parent/pair_code_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "paint/box_decoration.h"
#include "screens/parent/device_text.h"
#include "screens/parent/parent_go.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/busy_flag.h"
#include "ui/flow_layout.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "ui/task_guard.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/avatar.h"
#include "widgets/h3.h"
#include "widgets/para.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr int kPairChipGap = 10;
constexpr qreal kPairChipPadLeft = 5;
constexpr qreal kPairChipPadRight = 14;
constexpr qreal kPairChipPadY = 5;
constexpr int kPairChipInner = 8;
constexpr qreal kPairCodePad = 8;

TextStyle pairCodeStyle()
{
    TextStyle style = T::sans(T::Type::numeral, {.color = T::kText, .weight = 900});
    style.letterSpacing = 6;
    return style;
}

}  // namespace

// ---------------------------------------------------------------------------
// PairChildChip

PairChildChip::PairChildChip(Props props, QWidget *parent)
    : TapArea(parent)
    , m_props(std::move(props))
    , m_avatar(new Avatar({.emoji = {}, .size = kAvatar}))
    , m_name(new TextBlock(
          {.text = {}, .style = T::sans(T::Type::body, {.color = T::kText, .weight = 800}), .maxLines = 1}))
{
    // With fixed policies the layout takes sizeHint() as it is, so build() has to call
    // updateGeometry() after the name changes.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(qRound(kPairChipPadLeft), qRound(kPairChipPadY), qRound(kPairChipPadRight),
                            qRound(kPairChipPadY));
    row->setSpacing(kPairChipInner);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    requestBuild();
}

void PairChildChip::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void PairChildChip::build()
{
    m_avatar->setProps({.emoji = m_props.emoji, .size = kAvatar});
    m_name->setText(m_props.nickname);
    setAction(m_props.onTap, m_props.nickname + (m_props.chosen ? QStringLiteral("，已选") : QString()));
    updateGeometry();
    markNeedsPaint();
}

QSize PairChildChip::sizeHint() const
{
    // Has to agree with the margins and spacing of the row: the width is 5 + 34 + 8 + 14 = 61 plus
    // the name, the height 10 plus the taller of avatar and name, so 44 for a name no taller than
    // 34.
    const QSize name = m_name->sizeHint();
    const int height = std::max(qCeil(kAvatar), name.height()) + qCeil(2 * kPairChipPadY);
    return QSize(qCeil(kPairChipPadLeft + kAvatar + kPairChipInner + kPairChipPadRight) + name.width(), height);
}

void PairChildChip::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const BoxDecoration pill{.color = m_props.chosen ? AdultPalette::kHighlight : AdultPalette::kCard,
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = 2,
                             .radius = box.height() / 2};
    pill.paint(painter, box);
    paintPressAndFocus(painter, box, box.height() / 2);
}

// ---------------------------------------------------------------------------
// PairCodeText

PairCodeText::PairCodeText(QWidget *parent)
    : TapArea(parent)
    , m_text(new TextBlock({.text = {}, .style = pairCodeStyle(), .alignment = Qt::AlignHCenter, .maxLines = 1}, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PairCodeText::setCode(const QString &code, std::function<void()> onTap)
{
    const QString shown = PairCodeScreen::spaced(code);
    m_text->setText(shown);
    setAction(std::move(onTap), QStringLiteral("绑定码 ") + shown + QStringLiteral("，点按复制"));
    updateGeometry();
    markNeedsPaint();
}

QString PairCodeText::shownText() const
{
    return m_text->text();
}

QSize PairCodeText::sizeHint() const
{
    const QSize text = m_text->sizeHint();
    return QSize(text.width() + qCeil(2 * kPairCodePad), text.height() + qCeil(2 * kPairCodePad));
}

void PairCodeText::resizeEvent(QResizeEvent *event)
{
    TapArea::resizeEvent(event);
    // No layout manages the text, so it is placed here, inset by the same 8 pixels on each side
    // that sizeHint() adds.
    m_text->setGeometry(
        rect().adjusted(qRound(kPairCodePad), qRound(kPairCodePad), -qRound(kPairCodePad), -qRound(kPairCodePad)));
}

void PairCodeText::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    paintPressAndFocus(painter, QRectF(rect()), 14);
}

// ---------------------------------------------------------------------------
// PairCodeScreen

PairCodeScreen::PairCodeScreen(QWidget *parent)
    : Widget(parent)
    , m_chipsHolder(new QWidget)
    , m_create(new AdultButton({.label = QStringLiteral("生成绑定码"), .kind = AdultButtonKind::primary}))
    , m_codeText(new PairCodeText)
    , m_countdown(new TextBlock({.text = {},
                                 .style = T::sans(T::Type::caption, {.color = T::kMuted, .height = 1.5, .weight = 500}),
                                 .alignment = Qt::AlignHCenter}))
{
    auto *flow = new FlowLayout(m_chipsHolder);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(kPairChipGap);
    flow->setRunSpacing(kPairChipGap);

    auto *chooseCard = new AdultCard({.children = {new H3(QStringLiteral("1. 这台新设备给谁用")), m_chipsHolder}});
    auto *codeCard = new AdultCard(
        {.children = {new H3(QStringLiteral("2. 生成绑定码")), m_create, m_codeText, m_countdown}});
    // Has to follow the making of the card, as a layout can align only a widget that it already
    // holds.
    codeCard->column()->setAlignment(m_codeText, Qt::AlignHCenter);
    auto *howCard = new AdultCard(
        {.children = {
             new H3(QStringLiteral("3. 在孩子的设备上")),
             new Para(
                 QStringLiteral("安装并打开Pelloria → 在登录页点「孩子的设备？用绑定码登录」→ 输入上面的 6 位数字。")),
             new Soft(QStringLiteral("绑定后那台设备只有儿童模式，只能看到这个孩子；作品和进度会和这里实时同步。")),
         }});
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("添加孩子的设备"),
        .onBack = [this] { parentGo(this, QString(Routes::devices)); },
        .children = {chooseCard, codeCard, howCard},
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

PairCodeScreen::~PairCodeScreen()
{
    m_ticker.cancel();
    // A code copied here leaves the clipboard with the page, unless something else was copied since.
    if (m_copied) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard && clipboard->text() == *m_copied)
            clipboard->clear();
    }
}

AppState *PairCodeScreen::state() const
{
    return parentAppState(this);
}

void PairCodeScreen::watch()
{
    AppState *app = state();
    // Runs at each build, so m_watched keeps the same AppState from being connected twice, which
    // would multiply the rebuild requests.
    if (app && m_watched != app) {
        m_watched = app;
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    }
}

std::optional<QString> PairCodeScreen::effectiveChild() const
{
    if (m_chosen)
        return m_chosen;
    const AppState *app = state();
    const Child *active = app ? app->activeChild() : nullptr;
    if (!active)
        return std::nullopt;
    return active->id;
}

qint64 PairCodeScreen::secondsLeft() const
{
    if (!m_expiry)
        return 0;
    // The division truncates toward zero: 1999 ms left gives 1, and anything from 999 ms left to
    // 999 ms past gives 0, so the result turns negative only a full second after the expiry.
    return (m_expiry->toMSecsSinceEpoch() - Clock::instance().now().toMSecsSinceEpoch()) / 1000;
}

QString PairCodeScreen::countdownText(qint64 secondsLeft)
{
    const qint64 left = std::max<qint64>(0, secondsLeft);
    // 299 gives "4:59" and 65 gives "1:05"; there are no hours, so 3600 gives "60:00".
    return QString::number(left / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(left % 60, 2, 10, QLatin1Char('0'))
           + QStringLiteral(" 内有效 · 只能用一次");
}

QString PairCodeScreen::spaced(const QString &code)
{
    QString out;
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        out += code.at(i);
    }
    return out;
}

void PairCodeScreen::choose(const QString &childId)
{
    m_chosen = childId;
    // A code belongs to the child it was requested for, so a new choice drops it and the create
    // button comes back. A pairing check still waiting for its reply then gives up as well.
    m_code.reset();
    requestBuild();
}

void PairCodeScreen::copyCode()
{
    if (!m_code)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(*m_code);
        m_copied = *m_code;
    }
    adultToast(this, QStringLiteral("已复制绑定码"));
}

QCoro::Task<> PairCodeScreen::create()
{
    // Read once, before any wait, so a chip tapped meanwhile does not change whom this code is
    // requested for.
    const std::optional<QString> child = effectiveChild();
    AppState *app = state();
    if (m_creating || !child || !app)
        co_return;
    // The page can be destroyed during either wait, so members may be touched only after this
    // pointer has been tested again.
    QPointer<PairCodeScreen> self(this);
    BusyFlag busy(this, m_creating, [this] { requestBuild(); });
    // The devices the account has now, so that the new one can be told apart.
    auto listing = app->listDevices();
    // Listed before the code exists, so a device bound with the code cannot already be among them.
    // If this call or the next one throws, the members for the code are still unchanged and the
    // former code stays.
    const QList<QJsonObject> before = co_await std::move(listing);
    if (!self)
        co_return;
    auto creating = app->createPairCode(*child);
    const AppState::PairCode made = co_await std::move(creating);
    if (!self)
        co_return;
    AppState *now = state();
    m_code = made.code;
    m_expiry = made.expiresAt;
    m_codeChild = *child;
    m_devicesBefore.clear();
    for (const QJsonObject &device : before)
        m_devicesBefore.insert(deviceId(device));
    // Read after the code was made, so only later changes of the devices count as a possible
    // pairing.
    m_revisionAtCreation = now ? now->devicesRevision() : 0;
    m_ticker.cancel();
    // A tick only asks for a rebuild. build() works out the remaining time from the clock, so late
    // ticks add up to no error, and the create button returns at expiry without a timer of its
    // own.
    m_ticker = Clock::instance().repeating(kTickMs, this, [this] { requestBuild(); });
    requestBuild();
}

void PairCodeScreen::noticePairing()
{
    AppState *app = state();
    if (!app || !m_code || !m_revisionAtCreation || app->devicesRevision() == *m_revisionAtCreation)
        return;
    // Only a change while the code can still be used may come from it.
    if (secondsLeft() < 0) {
        // Ends the wait for this code. In the first second after the expiry secondsLeft() is still
        // 0, so a change noticed then is looked at.
        m_revisionAtCreation.reset();
        return;
    }
    // Recorded before the check starts; otherwise each further build, such as the one at the next
    // tick, would see the same difference and start another check.
    m_revisionAtCreation = app->devicesRevision();
    if (m_checking)
        return;
    // This runs inside build(), and the check can show a toast and leave the page, so it is queued
    // to start from the event loop once the build has returned.
    QMetaObject::invokeMethod(
        this, [this] { TaskGuard::launch(this, checkPairing(), {.toast = ToastStyle::adult}); }, Qt::QueuedConnection);
}

QCoro::Task<> PairCodeScreen::checkPairing()
{
    AppState *app = state();
    if (!app || m_checking)
        co_return;
    QPointer<PairCodeScreen> self(this);
    BusyFlag checking(this, m_checking);
    // Copied before the wait, because create() may replace both members meanwhile and the reply
    // has to be judged against the code that prompted the check.
    const QString child = m_codeChild;
    const QSet<QString> before = m_devicesBefore;
    QList<QJsonObject> devices;
    try {
        auto listing = app->listDevices();
        devices = co_await std::move(listing);
    } catch (const ApiError &) {
        // Not known yet; the next change of the devices asks again.
        co_return;
    }
    // During the wait the page may have gone, choose() may have dropped the code, or a new code
    // may have been made for another child; the reply then no longer matters.
    if (!self || !m_code || !m_revisionAtCreation || child != m_codeChild)
        co_return;
    for (const QJsonObject &device : std::as_const(devices)) {
        const bool fresh = !before.contains(deviceId(device));
        // All three have to hold: not known before the code, a child's device, and bound to the
        // child of this code. A new device for another child leaves the page open.
        if (fresh && isChildDevice(device) && device.value(QLatin1String("childId")).toString() == child) {
            // Ends the wait, so builds that still run before the page is gone do not announce the
            // device again.
            m_revisionAtCreation.reset();
            adultToast(this, QStringLiteral("孩子的设备已绑定"));
            parentGo(this, QString(Routes::devices));
            co_return;
        }
    }
}

void PairCodeScreen::build()
{
    watch();
    AppState *app = state();
    noticePairing();

    const QList<Child> children = app ? app->children() : QList<Child>{};
    const std::optional<QString> effective = effectiveChild();
    QString key;
    // U+001F separates the fields and U+001E ends each child, so the neighbouring texts "ab", "c"
    // and "a", "bc" give different keys.
    for (const Child &child : children)
        key += child.id + u'\x1f' + child.nickname + u'\x1f' + child.avatar + u'\x1e';
    // The chips are made again only when the children changed, so focus stays on a chosen chip.
    if (key != m_chipsKey) {
        m_chipsKey = key;
        qDeleteAll(m_chips);
        m_chips.clear();
        for (int i = 0; i < children.size(); ++i) {
            auto *chip = new PairChildChip({});
            m_chipsHolder->layout()->addWidget(chip);
            m_chips << chip;
        }
    }
    // Runs at each build because the choice can change while the key does not. The index stays in
    // range, since an equal key means an equal number of children.
    for (int i = 0; i < children.size(); ++i) {
        const Child &child = children.at(i);
        const QString id = child.id;
        m_chips.at(i)->setProps({.emoji = child.avatar,
                                 .nickname = child.nickname,
                                 .chosen = effective && *effective == id,
                                 .onTap = [this, id] { choose(id); }});
    }

    const qint64 left = secondsLeft();
    // A whole second has to be left, so the countdown ends at "0:01".
    const bool showCode = m_code && left >= 1;
    m_create->setVisible(!showCode);
    m_codeText->setVisible(showCode);
    m_countdown->setVisible(showCode);
    if (showCode) {
        m_codeText->setCode(*m_code, [this] { copyCode(); });
        m_countdown->setText(countdownText(left));
    } else {
        std::function<void()> onCreate;
        if (effective && !m_creating)
            onCreate = [this] { TaskGuard::launch(this, create(), {.toast = ToastStyle::adult}); };
        // A code still present in this branch has run out, which selects the other label.
        m_create->setProps({.label = m_code ? QStringLiteral("绑定码已过期，重新生成") : QStringLiteral("生成绑定码"),
                            .kind = AdultButtonKind::primary,
                            .onTap = std::move(onCreate)});
    }
}
