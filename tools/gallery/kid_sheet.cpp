// The widgets of the child side placed on sheets, rendered as the screens show them.
#include "kid_sheet.h"

#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/media_scope.h"
#include "widgets/book_cover_turn.h"
#include "widgets/kid_widgets.h"
#include "widgets/round_button.h"
#include "widgets/story_actions.h"
#include "widgets/story_book_cover.h"
#include "widgets/story_illustration.h"
#include "widgets/story_stage.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>

namespace {

// A caption that paints its text itself. Its box is a fixed 600 by 16 and does not follow the
// text, so a longer caption needs a larger box.
class Label : public Widget
{
public:
    Label(const QString &text, QWidget *parent)
        : Widget(parent)
        , m_text(text)
    {
        resize(600, 16);
    }

protected:
    void paint(QPainter &p) override
    {
        TextPainter tp(
            {.text = m_text, .style = T::sans(11, {.color = QColor(0xB8, 0xAE, 0xC8), .height = 1.2, .weight = 500})});
        // The text must be laid out before it can be painted. The painter is made anew for each
        // paint, so nothing has to be kept in step with the text.
        tp.layout();
        tp.paint(p, {0, 0});
    }

private:
    QString m_text;
};

// Only a move is needed, as the label sizes itself in its constructor. It is built later, with the
// other widgets, in settle().
void label(QWidget *host, const QString &text, QPoint at)
{
    auto *l = new Label(text, host);
    l->move(at);
}

// Makes a book with just enough data for a cover. The pages are blank and only their number
// counts. The title doubles as the id, so two books with the same title also share an id.
BookPtr book(const QString &title, int pages, bool finished = false)
{
    auto b = std::make_shared<Book>();
    b->id = title;
    b->title = title;
    b->life = finished ? BookLifecycle::finished : BookLifecycle::draft;
    for (int i = 0; i < pages; ++i)
        b->pages << StoryPage{};
    b->cover = QStringLiteral("nook");
    return b;
}

// Builds the whole widget tree under the host. Building a widget can create new children, which
// are not in the list already fetched, so the search is repeated: each of the four rounds can
// reach a level deeper. Content nested more deeply may need more rounds.
void settle(QWidget *host)
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        for (Widget *w : host->findChildren<Widget *>())
            w->ensureBuilt();
    }
}

// Shows, settles and paints the host, in that order, over a night-coloured image. At scale 2 a
// host of 1100 by 980 becomes 2200 by 1960 pixels, while drawing stays in logical coordinates.
QImage render(QWidget *host, qreal scale)
{
    // Shown last, so every child placed before shows with it.
    host->show();
    // Comes after show(), so that the layout and resize events caused by showing are handled
    // before anything is painted.
    settle(host);
    QImage img((QSizeF(host->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(T::kNight);
    QPainter p(&img);
    // The host's own background is left out, which keeps the fill above visible around the
    // widgets.
    host->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Returns a host without a parent, so the caller owns it; the sheets hold it in a unique_ptr,
// which also deletes every widget placed on it.
QWidget *makeHost(QSize size)
{
    auto *host = new QWidget;
    // Lets show() run its full course, with layouts and visible children, without a window
    // appearing on the screen.
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->resize(size);
    // Widgets are told a screen of 1024 by 768 whatever the size of the sheet, so making a sheet
    // taller does not alter their layout.
    MediaScope::attach(host)->setSize(QSizeF(1024, 768));
    return host;
}

}  // namespace

// Places everything at fixed coordinates, and render() at the end builds and paints it. A new
// widget must be given h, or a widget already on h, as its parent, or it will be missing from the
// image.
QImage kidPanelsSheet(qreal scale)
{
    std::unique_ptr<QWidget> host(makeHost({1100, 980}));
    QWidget *h = host.get();

    label(h, QStringLiteral("KidPanel (gradient and colour) / KidCheck off, on / OutlinedTitle"), {24, 10});
    // Created without a parent because it is handed to the panel below as its content.
    auto *check1 = new KidCheck({.value = false, .label = QStringLiteral("我已阅读并同意"), .onChanged = [](bool) {}});
    auto *panel = new KidPanel({.child = check1, .title = QStringLiteral("我的书")}, h);
    // The width is chosen and the height follows from it, so the panel fits its title and content
    // if either changes.
    panel->setGeometry(24, 36, 320, panel->heightForWidth(320));
    auto *check2 = new KidCheck({.value = true, .label = QStringLiteral("记住这台设备"), .onChanged = [](bool) {}}, h);
    check2->setGeometry(370, 40, 260, 48);
    auto *title = new OutlinedTitle({.text = QStringLiteral("我的故事书"), .size = 34}, h);
    title->setGeometry(660, 36, 300, title->heightForWidth(300));

    label(h, QStringLiteral("KidField rest / focused-look / Chip2 / AiLabel / Avatar 48 and 32 / CollectibleIcon"),
          {24, 170});
    auto *field = new KidField({.label = QStringLiteral("手机号"), .hint = QStringLiteral("请输入手机号")}, h);
    field->setGeometry(24, 210, 360, 64);
    auto *chip = new Chip2({.text = QStringLiteral("第 3 页")}, h);
    chip->setGeometry(QRect(QPoint(420, 220), chip->sizeHint()));
    auto *ai = new AiLabel({.text = QStringLiteral("内容由 AI 生成")}, h);
    ai->setGeometry(QRect(QPoint(520, 220), ai->sizeHint()));
    auto *avatar = new Avatar({.emoji = QStringLiteral("🐰"), .size = 48}, h);
    avatar->move(700, 212);
    auto *avatarSmall = new Avatar({.emoji = QStringLiteral("🦊"), .size = 32}, h);
    avatarSmall->move(760, 220);
    int x = 810;
    for (const Collectible &c : Collectible::all()) {
        auto *icon = new CollectibleIcon({.collectible = c, .size = 20, .color = QColor(0xFF, 0xD8, 0x6B)}, h);
        icon->move(x, 222);
        // Icons of 20 every 24 pixels leave a gap of 4.
        x += 24;
    }

    label(h,
          QStringLiteral(
              "BookCover: draft empty / 3 pages synced / latest badge pending / copy badge newer / finished"),
          {24, 300});
    // Each entry varies the page count, the badge, the sync state or the lifecycle. Fields not
    // named keep their defaults, so the first cover shows a draft with neither pages nor a badge.
    const QList<BookCover::Props> covers{
        {.book = book(QStringLiteral("小熊"), 0)},
        {.book = book(QStringLiteral("月亮船去旅行"), 3), .sync = DraftCoverSync::synced},
        {.book = book(QStringLiteral("森林"), 2),
         .draftBadge = BookCover::DraftBadge{DraftCoverRole::latest, QStringLiteral("讲到第 2 页")},
         .sync = DraftCoverSync::pending},
        {.book = book(QStringLiteral("森林"), 2),
         .draftBadge = BookCover::DraftBadge{DraftCoverRole::copy, QStringLiteral("讲到第 1 页")},
         .sync = DraftCoverSync::newer},
        {.book = book(QString(), 5, true)},
    };
    for (qsizetype i = 0; i < covers.size(); ++i) {
        auto *cover = new BookCover(covers.at(i), h);
        // A step of 200 leaves 20 between covers. The fifth starts at 824 and ends at 1004, so a
        // sixth would run past the sheet's 1100.
        cover->setGeometry(24 + int(i) * 200, 330, 180, 240);
    }

    label(h, QStringLiteral("KidModal"), {24, 600});
    // The modal is sized to fill its parent, so it gets a frame of its own here; directly on the
    // sheet it would cover the other samples.
    auto *modalHost = new QWidget(h);
    modalHost->setGeometry(24, 620, 700, 340);
    auto *m1 = new OutlinedTitle({.text = QStringLiteral("要休息一下吗？"), .size = 28});
    auto *m2 = new KidCheck({.value = true, .label = QStringLiteral("明天再来"), .onChanged = [](bool) {}});
    auto *modal = new KidModal({.children = {m1, m2}}, modalHost);
    modal->setGeometry(modalHost->rect());
    return render(h, scale);
}

// Works in two passes: widgets are placed and rendered first, then the badges and ambience, which
// are paint calls and not widgets, are drawn onto the finished image. The space from 708 down is
// kept free of widgets for the second pass, apart from the caption.
QImage kidSceneSheet(qreal scale)
{
    std::unique_ptr<QWidget> host(makeHost({1100, 1000}));
    QWidget *h = host.get();
    label(h, QStringLiteral("KidScene home / story / plain (bedtime) with KidHeader, GuideBubble and Mascot"),
          {24, 10});
    const QList<SceneBg> bgs{SceneBg::home, SceneBg::story, SceneBg::plain};
    for (qsizetype i = 0; i < bgs.size(); ++i) {
        auto *content = new QWidget;
        // The padding of 12 on either side leaves 316 of the scene's 340 for the content, which is
        // the width given to the header and the bubble below. Change these together.
        auto *scene = new KidScene({.child = content, .bg = bgs.at(i), .padding = QMarginsF(12, 8, 12, 8)}, h);
        scene->setGeometry(24 + int(i) * 355, 36, 340, 420);
        auto *header = new KidHeader({.onBack = [] {}, .title = QStringLiteral("书架")}, content);
        header->setGeometry(0, 0, 316, 68);
        auto *mascot = new Mascot(
            {.mood = i == 0 ? Mood::wave : (i == 1 ? Mood::think : Mood::rest), .width = 150, .height = 150}, content);
        mascot->move(80, 90);
        // Only the middle scene has a speaking guide, next to the thinking mascot.
        auto *bubble = new GuideBubble(
            {.text = QStringLiteral("今天想讲什么故事呀？"), .onTap = [] {}, .speaking = i == 1}, content);
        bubble->setGeometry(0, 290, 316, bubble->heightForWidth(316));
    }
    label(h, QStringLiteral("Mascot moods (bedtime) and partner badges"), {24, 480});
    const QList<Mood> moods{Mood::wave,     Mood::ask,   Mood::listen, Mood::think,
                            Mood::surprise, Mood::cheer, Mood::retry,  Mood::rest};
    for (qsizetype i = 0; i < moods.size(); ++i) {
        auto *m = new Mascot({.mood = moods.at(i), .width = 110, .height = 110}, h);
        m->move(24 + int(i) * 130, 520);
        // These label boxes are 600 wide but only 130 apart, so they overlap. That does no harm
        // because a label paints nothing but its text.
        label(h, QLatin1String(moodName(moods.at(i))), {24 + int(i) * 130 + 40, 640});
    }
    label(h, QStringLiteral("partner badges at width 120 (drawn over a lilac disc)"), {24, 680});
    // Ambience frozen half way.
    label(h, QStringLiteral("StoryThemeAmbience at t = 0.5 for the four themes"), {24, 780});
    QImage img = render(h, scale);
    // The image carries the scale as its pixel ratio, so this painter uses the same logical
    // coordinates as the widgets above.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < moods.size(); ++i) {
        // A mood may have no badge. Its place then stays empty, as the position comes from the
        // index and the others do not move up.
        if (const auto badge = partnerMoodBadge(moods.at(i), StoryTheme::clouds, 120))
            badge->paint(p, QPointF(24 + i * 130 + 8, 708));
    }
    const QList<StoryTheme> themes = StoryTheme::values();
    for (qsizetype i = 0; i < themes.size(); ++i) {
        const QRectF r(24 + i * 265, 800, 250, 180);
        p.fillRect(r, themes.at(i).base());
        p.save();
        // paintBurst() gets a size but no position, so the origin is moved to the tile first. The
        // save and restore around it keep the shifts from adding up from one tile to the next.
        p.translate(r.topLeft());
        // The moment is passed in as a number, so half way can be drawn without running an
        // animation.
        StoryThemeAmbience::paintBurst(p, r.size(), themes.at(i), false, 0.5);
        p.restore();
    }
    return img;
}

// Parts are made from the inside out: caption, buttons and status go into the dock, and the dock
// and picture into the stage. Only the stage is given the sheet as parent.
QImage storyStageSheet(qreal scale)
{
    std::unique_ptr<QWidget> host(makeHost({1100, 760}));
    QWidget *h = host.get();
    label(h, QStringLiteral("StoryStage with StoryIllustration and a StoryDock (caption, actions, status)"), {24, 10});
    auto *picture = new StoryIllustration({.url = QStringLiteral("night-wash"), .motion = false});
    // The first clause of the text, with its comma, is 8 characters long, which is the number
    // given for the highlight.
    auto *caption = new StoryCaption(
        {.text = QStringLiteral("小熊坐上月亮船，慢慢地飞过了安静的森林。"), .highlighted = 8});
    auto *back = new RoundButton({.icon = KI::back, .label = QStringLiteral("返回"), .onTap = [] {}, .size = 48});
    auto *menu = new StoryDockMenu({.items = {{QStringLiteral("重画"), [] {}}}});
    auto *status = new StoryDockStatus({.pageLabel = QStringLiteral("第 3 页"), .showAi = true});
    auto *dock = new StoryDock({.back = back, .content = caption, .actions = menu, .status = status});
    auto *stage = new StoryStage({.stage = picture, .dock = dock}, h);
    stage->setGeometry(24, 36, 640, 480);

    label(h, QStringLiteral("StoryBookCover 216 wide / 120 wide"), {700, 10});
    auto *cover = new StoryBookCover({.title = QStringLiteral("月亮船去旅行"),
                                      .coverUrl = QStringLiteral("nook"),
                                      .author = QStringLiteral("小米")},
                                     h);
    cover->setGeometry(700, 40, 216, 300);
    auto *small = new StoryBookCover({.title = QStringLiteral("小熊"),
                                      .coverUrl = QStringLiteral("night-wash"),
                                      .author = QStringLiteral("小米")},
                                     h);
    // Keeps the proportions of the large cover: 300 / 216 is about 1.389, and 120 times that
    // rounds to 167.
    small->setGeometry(940, 40, 120, 167);

    label(h, QStringLiteral("BookCoverTurn at 0.3 and 0.7"), {24, 530});
    for (int i = 0; i < 2; ++i) {
        auto *animation = new AnimationController(h, 1000);
        // The controller is never started. Setting its value by hand holds each turn at one
        // moment, so the two pictures do not depend on timing.
        animation->setValue(i == 0 ? 0.3 : 0.7);
        auto *turn = new BookCoverTurn({.animation = animation,
                                        .hingeKey = QStringLiteral("gallery-hinge"),
                                        .title = QStringLiteral("月亮船"),
                                        .coverUrl = QStringLiteral("nook"),
                                        .author = QStringLiteral("小米")},
                                       h);
        turn->setGeometry(24 + i * 340, 550, 320, 200);
    }
    return render(h, scale);
}
