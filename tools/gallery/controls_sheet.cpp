// Child-side buttons, the PIN pad and the parent-area kit, rendered from live widgets.
#include "controls_sheet.h"

#include "config/release_config.h"
#include "data/app_state.h"
#include "data/child.h"
#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "widgets/adult_widgets.h"
#include "widgets/kid_buttons.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_pad.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace {

// Puts a small line of text on the sheet at a point in the host's own logical pixels. The host
// becomes the label's parent and deletes it. The colour can be changed for light backgrounds, as
// the default is a pale lilac meant for the night-coloured sheet.
void caption(QWidget *host, const QString &text, QPoint at, const QColor &color = QColor(0xB8, 0xAE, 0xC8))
{
    auto *label = new TextBlock({.text = text, .style = T::sans(12, {.color = color, .height = 1.2, .weight = 500})},
                                host);
    // No layout manages the label, so the order matters: build it, ask the finished label for its
    // size, then set size and position by hand.
    label->ensureBuilt();
    label->resize(label->sizeHint());
    label->move(at);
}

// Builds, sizes and positions a widget that already has its parent, then hands the same pointer
// back, so a caller can read the final width or send events to it. Without a size the widget gets
// its own size hint.
template<class W>
W *placed(W *w, QPoint at, std::optional<QSize> size = std::nullopt)
{
    w->ensureBuilt();
    w->resize(size.value_or(w->sizeHint()));
    w->move(at);
    return w;
}

// Turns the filled host into an image of its logical size times the scale: a host of 1180 by 1120
// at scale 2 gives 2360 by 2240 pixels. All widgets must be placed before the call, because
// children added to a parent that is already visible stay hidden until shown themselves.
QImage render(QWidget &host, qreal scale, const QColor &background)
{
    host.show();
    // Nested layouts settle over several turns of the event loop.
    for (int i = 0; i < 12; ++i)
        QCoreApplication::processEvents();
    QImage img((QSizeF(host.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so the widgets go on drawing in logical coordinates and the larger
    // image only adds sharpness.
    img.setDevicePixelRatio(scale);
    img.fill(background);
    // DrawChildren alone leaves out the host's own window background, so the colour filled in
    // above shows between the widgets.
    host.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    host.hide();
    return img;
}

// An application state whose active child follows `theme` (nothing is saved).
std::unique_ptr<AppState> themedState(StoryTheme theme)
{
    auto state = std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr);
    Child child;
    child.id = QStringLiteral("gallery");
    child.nickname = QStringLiteral("小米");
    // The child has to be in the list before the theme is set, since the theme is to apply to that
    // child.
    state->children() << child;
    // Setting the theme is a coroutine. Waiting here runs an event loop until it has finished, so
    // the caller gets a state that already has the theme.
    QCoro::waitFor(state->setStoryTheme(theme));
    return state;
}

}  // namespace

// Builds the sheet from top to bottom with y as a running offset: each section writes its caption,
// places its widgets and moves y past them. A section that grows needs a larger step in y and, at
// the end, a taller host.
QImage kidControlsSheet(qreal scale)
{
    QWidget host;
    host.resize(1180, 1120);
    // The screen size told to the widgets is separate from the size of the sheet: they see 1180 by
    // 820 although the host is 1120 high, so a longer sheet does not change how they lay
    // themselves out.
    MediaScope::attach(&host)->setSize(QSizeF(1180, 820));

    caption(&host,
            QStringLiteral(
                "KidButton per story theme: primary / cream / quiet / disabled primary; the last one pressed"),
            {24, 10});
    // The rows hold only raw pointers to these states and are painted in the render at the end.
    // Growing the vector moves the owning pointers and not the states, so pointers given to
    // earlier rows stay valid.
    std::vector<std::unique_ptr<AppState>> states;
    int y = 36;
    for (const StoryTheme &theme : StoryTheme::values()) {
        states.push_back(themedState(theme));
        auto *row = new QWidget(&host);
        row->setGeometry(0, y, 1180, 100);
        // Each row has its own scope, which lets several themes stand on one sheet. It is attached
        // before the buttons are created, because placed() builds them at once.
        RootScope::attach(row)->setAppState(states.back().get());
        caption(row, theme.name(), {24, 30});
        int x = 110;
        for (KidButtonKind kind : {KidButtonKind::primary, KidButtonKind::cream, KidButtonKind::quiet}) {
            auto *b = placed(
                new KidButton({.label = QStringLiteral("开始讲故事"), .icon = KI::mic, .kind = kind, .onTap = [] {}},
                              row),
                {x, 8});
            // Button widths depend on label and icon, so the next position comes from the real
            // width plus a gap of 30.
            x += b->width() + 30;
        }
        // No onTap is given, and that is what makes this button the disabled one.
        auto *off = placed(new KidButton({.label = QStringLiteral("下一步"), .kind = KidButtonKind::primary}, row),
                           {x, 8});
        x += off->width() + 30;
        auto *down = placed(
            new KidButton({.label = QStringLiteral("按下"), .kind = KidButtonKind::primary, .onTap = [] {}}, row),
            {x, 8});
        // Only a press is sent and no release, so the button is still held down when the sheet is
        // rendered. The point (20, 20) is inside the button, and its global position is worked out
        // from the same point.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), down->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event can live on the stack. A posted event
        // would have to be on the heap.
        QCoreApplication::sendEvent(down, &press);
        y += 100;
    }

    caption(&host,
            QStringLiteral("compact, phone layout, long label cut at two lines, full width, glow ring mid-pulse"),
            {24, y + 4});
    y += 30;
    {
        auto *phone = new QWidget(&host);
        phone->setGeometry(0, y, 1180, 150);
        // The strip is 1180 wide so that the buttons fit side by side, but its scope reports 390
        // by 844, which gives them the phone layout.
        MediaScope::attach(phone)->setSize(QSizeF(390, 844));
        placed(new KidButton({.label = QStringLiteral("好的"),
                              .icon = KI::tick,
                              .kind = KidButtonKind::primary,
                              .onTap = [] {},
                              .compact = true},
                             phone),
               {24, 8});
        placed(new KidButton({.label = QStringLiteral("再听一遍"),
                              .icon = KI::speaker,
                              .kind = KidButtonKind::cream,
                              .onTap = [] {}},
                             phone),
               {150, 8});
        auto *longOne = new KidButton({.label = QStringLiteral("我们一起去森林里找那只会唱歌的小狐狸吧，然后回家睡觉"),
                                       .kind = KidButtonKind::quiet,
                                       .onTap = [] {}},
                                      phone);
        // The height for a width of 220 is an argument of placed() and so is worked out before
        // placed() builds the widget. That is why it is built here first.
        longOne->ensureBuilt();
        placed(longOne, {350, 8}, QSize(220, longOne->heightForWidth(220)));
        // No layout is there to stretch the button, so the width it should fill is given as a
        // fixed size.
        placed(new KidButton(
                   {.label = QStringLiteral("完成"), .kind = KidButtonKind::primary, .onTap = [] {}, .fullWidth = true},
                   phone),
               {620, 8}, QSize(260, 64));
        auto *glow = placed(new KidButton({.label = QStringLiteral("看这里"),
                                           .kind = KidButtonKind::primary,
                                           .onTap = [] {},
                                           .glow = true},
                                          phone),
                            {950, 40});
        Q_UNUSED(glow);
    }
    y += 150;

    caption(&host, QStringLiteral("RoundButton 44 / 48 / 64, selected, disabled"), {24, y});
    y += 26;
    int x = 24;
    // Each entry is size, selected and enabled. An unset selected means a plain button, while
    // false and true are the two states of a toggle. Unset and false both show the outlined heart,
    // so only the fourth entry shows the filled one.
    for (auto [size, selected, enabled] :
         QList<std::tuple<qreal, std::optional<bool>, bool>>{{44, std::nullopt, true},
                                                             {48, false, true},
                                                             {64, std::nullopt, true},
                                                             {64, true, true},
                                                             {48, std::nullopt, false}}) {
        // Disabled is expressed by an empty function. A lambda that does nothing would still count
        // as a handler.
        auto *b = placed(new RoundButton({.icon = selected.value_or(false) ? KI::heartFilled : KI::heart,
                                          .label = QStringLiteral("喜欢"),
                                          .onTap = enabled ? std::function<void()>([] {}) : std::function<void()>(),
                                          .size = size,
                                          .selected = selected},
                                         &host),
                         {x, y});
        x += b->width() + 30;
    }
    y += 100;

    caption(&host, QStringLiteral("PinPad 64 (gap 12.8), disabled key set beside; PinDots light, on dark, error"),
            {24, y});
    y += 26;
    // Both pads keep the gap at a fifth of the key size: 64 gives 12.8 here and 52 gives 10.4 for
    // the disabled pad.
    placed(new PinPad({.onDigit = [](const QString &) {}, .onDelete = [] {}, .keySize = 64, .gap = 12.8}, &host),
           {24, y});
    placed(new PinPad({.keySize = 52, .gap = 10.4, .enabled = false}, &host), {300, y});
    placed(new PinDots({.filled = 2, .length = 4}, &host), {560, y + 10});
    auto *dark = new QWidget(&host);
    dark->setGeometry(540, y + 50, 300, 50);
    // A plain child widget does not paint its palette's window colour unless this is on, so the
    // colour set below would have no effect without it.
    dark->setAutoFillBackground(true);
    QPalette pal = dark->palette();
    pal.setColor(QPalette::Window, T::kNight);
    dark->setPalette(pal);
    placed(new PinDots({.filled = 3, .length = 6, .onDark = true}, dark), {20, 14});
    auto *wrong = placed(new PinDots({.filled = 4, .length = 4}, &host), {560, y + 120});
    // The error arrives as a change to dots that are already built. The props are passed as a
    // whole, so filled and length are repeated; left out, they would fall back to their defaults.
    wrong->setProps({.filled = 4, .length = 4, .error = true});
    return render(host, scale, T::kNight);
}

// Shows two pages side by side, each 640 wide with 20 between them: 0 to 640 and 660 to 1300, the
// width of the host. Only the scaffolds are given the host as parent; the cards, rows and fields
// are passed in through the props.
QImage adultKitSheet(qreal scale)
{
    QWidget host;
    host.resize(1300, 900);
    MediaScope::attach(&host)->setSize(QSizeF(1300, 900));

    // The tab page has a tab and a refresh action, which here finishes at once, where the sub-page
    // has a back action. The last menu row and the last button have no onTap, so the sheet also
    // shows both without an action.
    auto *tabPage = new AdultScaffold(
        {.title = QStringLiteral("概览"),
         .onRefresh = []() -> QCoro::Task<> { co_return; },
         .children =
             {new AdultCard(
                  {.children = {new H3(QStringLiteral("今天")),
                                new Para(QStringLiteral("小米今天讲了 2 个故事，共用时 25 分钟。")),
                                new Soft(QStringLiteral("数据每 30 秒更新一次")),
                                new Details(
                                    {.rows = {{QStringLiteral("本周作品"), QStringLiteral("4 本")},
                                              {QStringLiteral("累计时长"), QStringLiteral("3 小时 12 分")}}})}}),
              new RowGroup(
                  {.rows = {{.title = QStringLiteral("作品管理"), .subtitle = QStringLiteral("12 本"), .onTap = [] {}},
                            {.title = QStringLiteral("分享与导出"), .onTap = [] {}},
                            {.title = QStringLiteral("隐私"),
                             .subtitle = QStringLiteral("数据与权限"),
                             .icon = KI::lock}}}),
              new AdultButton({.label = QStringLiteral("保存设置"), .kind = AdultButtonKind::primary, .onTap = [] {}}),
              new AdultButton({.label = QStringLiteral("导出 PDF"),
                               .kind = AdultButtonKind::outline,
                               .onTap = [] {},
                               .icon = KI::book}),
              new AdultButton({.label = QStringLiteral("删除作品"), .kind = AdultButtonKind::danger, .onTap = [] {}}),
              new AdultButton({.label = QStringLiteral("不可用"), .kind = AdultButtonKind::primary})},
         .tab = QStringLiteral("overview")},
        &host);
    tabPage->setGeometry(0, 0, 640, 900);

    // The fields get pointers to these controllers, so the host owns them and they last as long as
    // the page. The second one starts without text, which leaves its field's hint visible.
    auto *nameController = new TextEditingController(QStringLiteral("乐乐"), &host);
    auto *noteController = new TextEditingController(QString(), &host);
    // The selected value is the key of an option and not its visible text: "standard" picks the
    // entry shown as 标准. The picture's source is on the local machine, so drawing the sheet asks
    // nothing of an outside server.
    auto *subPage = new AdultScaffold(
        {.title = QStringLiteral("孩子资料"),
         .onBack = [] {},
         .children =
             {new AdultCard(
                  {.children = {new AdultField({.label = QStringLiteral("孩子昵称"), .controller = nameController}),
                                new H3(QStringLiteral("年龄段")), new AgeOptions({.value = AgeBucket::older}),
                                new H3(QStringLiteral("选择头像")),
                                new AvatarOptions({.value = QStringLiteral("🦊")}),
                                new AdultField({.label = QStringLiteral("说明"),
                                                .controller = noteController,
                                                .maxLines = 3,
                                                .hint = QStringLiteral("描述遇到的问题")})}}),
              new AdultCard({.children = {new SettingToggle({.title = QStringLiteral("按键声音"),
                                                             .subtitle = QStringLiteral("点按时播放音效"),
                                                             .value = true}),
                                          new SettingToggle({.title = QStringLiteral("显示文字"),
                                                             .subtitle = QStringLiteral("绘本页面显示故事文字"),
                                                             .value = false}),
                                          new SelectRow({.label = QStringLiteral("内容等级"),
                                                         .value = QStringLiteral("standard"),
                                                         .options = {{QStringLiteral("gentle"), QStringLiteral("温和")},
                                                                     {QStringLiteral("standard"),
                                                                      QStringLiteral("标准")}}}),
                                          new AdultAiLabel({.text = QStringLiteral("内容由 AI 生成")}),
                                          new AdultArt({.src = QStringLiteral("http://127.0.0.1:1/cover.webp"),
                                                        .height = 62,
                                                        .radius = 9})}})},
         .narrow = true},
        &host);
    subPage->setGeometry(660, 0, 640, 900);
    return render(host, scale, AdultPalette::kPage);
}
