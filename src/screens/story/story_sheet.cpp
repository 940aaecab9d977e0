/*
 * Fills the story panel with whatever the controller's current state calls for, and replaces child
 * widgets only when it must. Each build turns that state into a string key. A key unlike the last
 * one deletes the old content and makes new parts; after that, and also when the key is unchanged,
 * live values such as levels, time and choices are pushed into the parts that exist. A value read
 * only while the parts are made reaches the screen again only with a new key.
 */
#include "screens/story/story_sheet.h"

#include "data/app_state.h"
#include "screens/story/idea_card.h"
#include "screens/story/story_labels.h"
#include "screens/story/story_seed_choices.h"
#include "screens/story/story_sheet_parts.h"
#include "story/story_controller.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/task_guard.h"
#include "widgets/art_image.h"
#include "widgets/indeterminate.h"
#include "widgets/mascot.h"
#include "widgets/story_picture.h"
#include "widgets/story_theme_watch.h"
#include "widgets/text_block.h"
#include "widgets/wave_bars.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal kPanelArtOpacity = 0.11;

// What the lead picture of a Status shows for one row of the phase table.
enum class LeadKind { listening, transcribing, confirming, guide };

// The badge look that lead() picks along with a mascot. It is drawn only on a phone in landscape,
// where the badge takes the mascot's place.
struct PanelLead
{
    KI icon;
    QColor color;
};

bool panelTablet(DeviceLayout layout)
{
    return layout == DeviceLayout::tablet || layout == DeviceLayout::tabletPortrait;
}

// The enum's number will do, because keys are only compared with each other and the layout field
// is not read back out.
QString panelLayoutKey(DeviceLayout layout)
{
    return QString::number(int(layout));
}

// The icon of the guide row (ready, retry of an older child, safe, permission).
KI panelGuideIcon(const StorySessionController &c)
{
    switch (c.phase()) {
    case StoryPhase::retry:
        return KI::sound;
    case StoryPhase::safe:
        return KI::star;
    case StoryPhase::permission:
        return KI::lock;
    default:
        // Asked only in the default case, so retry, safe and permission keep their own icon while
        // the microphone coach shows.
        if (c.showMicCoach() && c.younger())
            return KI::mic;
        return c.isWrapPageNext() ? KI::moon : KI::brush;
    }
}

// Chosen from the icon rather than the phase: the moon shares lilac with the lock, while the
// microphone and the brush both fall to the default.
QColor panelGuideColor(KI icon)
{
    switch (icon) {
    case KI::sound:
        return T::kSky;
    case KI::star:
        return T::kBlush;
    case KI::lock:
    case KI::moon:
        return T::kLilac;
    default:
        return T::kSun;
    }
}

}  // namespace

StorySheet::StorySheet(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
    , m_theme(new StoryThemeWatch(this))
{
    Widget::setOverflowBoundary(this);
    // Only repaints, since paint() reads paper and art afresh from the watch; the parts are left
    // as they are.
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { markNeedsPaint(); });
    requestBuild();
}

StorySheet::~StorySheet() = default;

void StorySheet::setProps(Props props)
{
    m_props = props;
    requestBuild();
}

// Tests run from the most specific to the most general, and the guide key at the end takes what is
// left over. The text before the first '|' is the kind that selects a branch in makeContent(), so
// a new kind needs a change in both places.
QString StorySheet::keyFor() const
{
    const StorySessionController *c = m_props.controller;
    if (!c)
        return QStringLiteral("empty");
    const QString layout = panelLayoutKey(layoutOf(this));
    const StoryPhase phase = c->phase();
    // Asked before the phase, so the openings win even in a phase that would otherwise leave the
    // panel empty. The key has no layout field: a layout change keeps the seed widget, and
    // updateContent() refreshes it.
    if (c->showStorySeeds())
        return QStringLiteral("seeds");
    switch (phase) {
    // These phases leave a bare panel: makeContent() deletes the old parts and returns before
    // making new ones.
    case StoryPhase::revealed:
    case StoryPhase::redrawPrompt:
    case StoryPhase::review:
    case StoryPhase::moderating:
    case StoryPhase::drawing:
    case StoryPhase::completing:
        return QStringLiteral("empty");
    case StoryPhase::listening:
    case StoryPhase::namingVoice:
        // Levels, elapsed time and silence progress stay out of the key. With them in it, each
        // change would replace the bars and the ring and cut off their motion.
        return QStringLiteral("listening|") + stageLabel(*c) + u'|' + layout;
    case StoryPhase::transcribing:
        return QStringLiteral("transcribing|") + layout;
    default:
        break;
    }
    // A retry gets the idea cards only while picture ideas show; any other retry falls through to
    // the guide.
    if (phase == StoryPhase::ideas || (phase == StoryPhase::retry && c->showPictureIdeas())) {
        const QList<StoryIdea> ideas = c->ideaCards();
        if (ideas.isEmpty())
            return QStringLiteral("noideas|") + layout;
        QStringList titles;
        for (const StoryIdea &idea : ideas)
            titles << idea.emoji + idea.title;
        // U+001F stands between the titles, so the lists "ab", "c" and "a", "bc" give different
        // keys, where plain joining would give "abc" for both.
        return QStringLiteral("ideas|") + (c->younger() ? u'y' : u'o') + u'|' + titles.join(u'\x1f') + u'|' + layout;
    }
    if (phase == StoryPhase::naming) {
        // A title already pending wins over the options: the panel then shows that one title and
        // no choices.
        if (c->draft()->pendingTitle)
            return QStringLiteral("kept|") + *c->draft()->pendingTitle + u'|' + layout;
        // The cover is asked for only when the draft has pages; without pages its field stays
        // empty.
        return QStringLiteral("titles|") + c->titleOptions().join(u'\x1f') + u'|'
               + (c->draft()->pages.isEmpty() ? QString() : c->draft()->coverAsset()) + u'|' + layout;
    }
    if (phase == StoryPhase::failed || phase == StoryPhase::network) {
        // The controller's pending text comes first, then the draft's, then an empty string.
        // makeContent() works out the same chain, and the two must stay alike, or a changed
        // sentence would not bring a new line.
        const QString text = c->pendingText().value_or(c->draft()->pending.value_or(QString()));
        return QStringLiteral("failed|") + stageLabel(*c) + u'|' + text + u'|' + layout;
    }
    if (phase == StoryPhase::confirming)
        return QStringLiteral("confirming|") + c->pendingText().value_or(QString()) + u'|' + layout;
    const KI icon = panelGuideIcon(*c);
    const QString headline = c->showMicCoach() && c->younger() ? QStringLiteral("点话筒说") : stageLabel(*c);
    // The mood is in the key because the mascot gets it once, when it is made; updateContent()
    // does not touch the mascot. The headline is in second place, where makeContent() reads it
    // back.
    return QStringLiteral("guide|") + headline + u'|' + kiText(icon) + u'|' + moodName(c->mood()) + u'|' + layout;
}

// Makes the picture at the top of a status. The parameter is an int because LeadKind lives in this
// file's unnamed namespace, so the header can't name it. The controller must not be null;
// makeContent() returns early in that case, before any call to this.
QWidget *StorySheet::lead(int kindValue) const
{
    const auto kind = LeadKind(kindValue);
    StorySessionController *c = m_props.controller;
    const DeviceLayout layout = layoutOf(this);
    const bool tablet = panelTablet(layout);
    PanelLead badge{KI::mic, T::kBlush};
    Mascot::Props mascot;
    switch (kind) {
    case LeadKind::listening:
        badge = {KI::mic, T::kBlush};
        mascot = {.mood = Mood::listen, .width = tablet ? 112.0 : 88.0, .height = tablet ? 104.0 : 82.0};
        break;
    case LeadKind::transcribing:
        badge = {KI::sound, T::kSky};
        mascot = {.mood = Mood::think, .width = tablet ? 118.0 : 92.0, .height = tablet ? 110.0 : 86.0, .idle = true};
        break;
    case LeadKind::confirming:
        badge = {KI::text, T::kMint};
        // The tap handler holds the bare controller pointer, so the controller has to outlive the
        // mascot.
        mascot = {.mood = Mood::ask,
                  .onTap = [c] { c->replayPrompt(); },
                  .width = tablet ? 108.0 : 86.0,
                  .height = tablet ? 100.0 : 80.0,
                  .idle = true};
        break;
    case LeadKind::guide: {
        const KI icon = panelGuideIcon(*c);
        badge = {icon, panelGuideColor(icon)};
        mascot = {.mood = c->mood(),
                  .onTap = [c] { c->replayPrompt(); },
                  .width = tablet ? 132.0 : 104.0,
                  .height = tablet ? 122.0 : 96.0,
                  .idle = true};
        break;
    }
    }
    // The mascot props chosen above are dropped here, and m_mascot stays null.
    if (layout == DeviceLayout::phoneLandscape)
        return new StorySheetBadge({.icon = badge.icon, .color = badge.color});
    // Listening and transcribing leave onTap empty, so their mascots get no label here.
    if (mascot.onTap)
        mascot.label = QStringLiteral("重听") + c->app()->storyTheme().partner() + QStringLiteral("的话");
    auto *m = new Mascot(mascot);
    m->setFixedSize(QSizeF(mascot.width, mascot.height).toSize());
    // The method is const, so remembering the new mascot takes a cast. The QPointer clears itself
    // once the content holding the mascot is deleted.
    const_cast<StorySheet *>(this)->m_mascot = m;
    return m;
}

void StorySheet::makeContent(const QString &key)
{
    // The old parts go at once, not through deleteLater(). Deleting null does nothing, which
    // covers the first call, and m_content then clears itself, so the early return below leaves no
    // stale content behind.
    delete m_content.data();
    m_seeds = nullptr;
    m_choices = nullptr;
    m_waves = nullptr;
    m_elapsed = nullptr;
    m_silence = nullptr;
    m_confirm = nullptr;
    m_headline = nullptr;
    m_mascot = nullptr;
    // A key without a '|', such as "seeds", is taken whole.
    m_kind = key.section(u'|', 0, 0);
    StorySessionController *c = m_props.controller;
    if (!c || m_kind == QLatin1String("empty"))
        return;
    // Parts are made without a parent. StoryStatus puts them into its column, whose widget then
    // owns them, so deleting the content deletes them all.
    QWidget *content = nullptr;
    const DeviceLayout layout = layoutOf(this);
    const qreal screenW = std::max<qreal>(1, media().size.width());

    if (m_kind == QLatin1String("seeds")) {
        m_seeds = new StorySeedChoices({.controller = c});
        content = new StoryStatus(QList<QWidget *>{m_seeds.data()});
    } else if (m_kind == QLatin1String("listening")) {
        m_headline = storyHeadline(stageLabel(*c), this);
        // Takes 0.18 of the screen width up to a cap: 400 gives 72, and from about 612 on the
        // height stays at 110.
        const qreal barsH = layout == DeviceLayout::phoneLandscape ? 53 : std::min(0.18 * screenW, 110.0);
        m_waves = new WaveBars({.height = barsH});
        m_waves->setFixedHeight(int(std::ceil(barsH)));
        // Preferred carries no expand flag, so StoryStatus centres the bars instead of stretching
        // them. Their width is set in updateContent() and resizeEvent().
        m_waves->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The time, the silence ring and, in their own branch, the choices start from default
        // props; updateContent(), which build() calls right afterwards, fills them.
        m_elapsed = new TextBlock(
            {.style = T::sans(T::Type::subtitle, {.color = T::kText, .weight = 600}), .alignment = Qt::AlignHCenter});
        m_silence = new SilenceHint({});
        content = new StoryStatus(QList<QWidget *>{lead(int(LeadKind::listening)), m_headline.data(), m_waves.data(),
                                                   m_elapsed.data(), m_silence.data()});
    } else if (m_kind == QLatin1String("transcribing")) {
        m_headline = storyHeadline(QStringLiteral("在想"), this);
        auto *line = new TextBlock({.text = QStringLiteral("正在识别你说的话"),
                                    .style = T::sans(T::Type::subtitleLarge, {.color = T::kMuted, .weight = 400}),
                                    .alignment = Qt::AlignHCenter});
        auto *progress = new Indeterminate({.label = QStringLiteral("正在识别")});
        content = new StoryStatus(
            QList<QWidget *>{lead(int(LeadKind::transcribing)), m_headline.data(), line, progress});
    } else if (m_kind == QLatin1String("noideas")) {
        m_headline = storyHeadline(QStringLiteral("点话筒，自己说一个"), this);
        content = new StoryStatus(
            QList<QWidget *>{new StorySheetBadge({.icon = KI::sound, .color = T::kMint}), m_headline.data()});
    } else if (m_kind == QLatin1String("ideas") || m_kind == QLatin1String("titles")) {
        m_choices = new StoryChoices({});
        content = new StoryStatus(QList<QWidget *>{m_choices.data()});
    } else if (m_kind == QLatin1String("kept")) {
        m_headline = storyHeadline(QStringLiteral("书名还在"), this);
        content = new StoryStatus(
            QList<QWidget *>{new StorySheetBadge({.icon = KI::book, .color = T::kLilac}), m_headline.data(),
                             storyTranscriptLine(QStringLiteral("《") + c->draft()->pendingTitle.value_or(QString())
                                                     + QStringLiteral("》"),
                                                 this)});
    } else if (m_kind == QLatin1String("failed")) {
        // One kind serves both failed and network, so the phase is read again to choose between
        // brush and wifi.
        const bool failed = c->phase() == StoryPhase::failed;
        m_headline = storyHeadline(stageLabel(*c), this);
        const QString text = c->pendingText().value_or(c->draft()->pending.value_or(QString()));
        content = new StoryStatus(QList<QWidget *>{new StorySheetBadge({.icon = failed ? KI::brush : KI::wifi,
                                                                        .color = failed ? T::kBlush : T::kSky}),
                                                   m_headline.data(), storyTranscriptLine(text, this)});
    } else if (m_kind == QLatin1String("confirming")) {
        m_headline = storyHeadline(QStringLiteral("听到的话"), this);
        m_confirm = new ConfirmListen({.controller = c});
        content = new StoryStatus(QList<QWidget *>{lead(int(LeadKind::confirming)), m_headline.data(),
                                                   storyTranscriptLine(c->pendingText().value_or(QString()), this),
                                                   m_confirm.data()});
    } else {
        // Read back from the key, so the text shown is the text that was compared. A headline
        // containing '|' would be cut off there.
        m_headline = storyHeadline(key.section(u'|', 1, 1), this);
        content = new StoryStatus(QList<QWidget *>{lead(int(LeadKind::guide)), m_headline.data()});
    }
    m_content = content;
    content->setParent(this);
    // The sheet has no layout of its own, so the content is sized by hand, here and in
    // resizeEvent().
    content->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    content->show();
}

// Works on whichever parts makeContent() left non-null, so the kind matters only for telling
// titles from ideas.
void StorySheet::updateContent()
{
    StorySessionController *c = m_props.controller;
    if (!c)
        return;
    if (m_seeds)
        m_seeds->setProps({.controller = c});
    if (m_waves) {
        QList<qreal> levels;
        for (double level : c->levelHistory())
            levels << level;
        // The props go over as a whole, so the height worked out in makeContent() is read back and
        // passed on; left out, it would fall to its default.
        m_waves->setProps({.levels = levels, .height = m_waves->props().height});
        // A sheet 500 wide gets bars 390 wide. resizeEvent() uses the same share, so the two have
        // to change together.
        m_waves->setFixedWidth(int(0.78 * std::max(1, width())));
    }
    if (m_elapsed)
        m_elapsed->setText(mmss(std::chrono::milliseconds(c->recordElapsedMs())));
    if (m_silence)
        m_silence->setProps({.progress = c->silenceProgress()});
    if (m_confirm)
        m_confirm->setProps({.controller = c});
    if (m_choices) {
        const bool titles = m_kind == QLatin1String("titles");
        QList<StoryChoices::Item> items;
        if (titles) {
            const QStringList options = c->titleOptions();
            // The first title carries the moon and each later one the star; ideas bring their own
            // emoji.
            for (qsizetype i = 0; i < options.size(); ++i)
                items.append({i == 0 ? QStringLiteral("☾") : QStringLiteral("✦"), options[i]});
        } else {
            for (const StoryIdea &idea : c->ideaCards())
                items.append({idea.emoji, idea.title});
        }
        const bool younger = c->younger();
        std::optional<QString> cover;
        if (titles && !c->draft()->pages.isEmpty())
            cover = c->draft()->coverAsset();
        // A picked title starts a task tied to this sheet and is ignored once the sheet is gone,
        // while a picked idea goes straight to the controller. The highlighted entry is not part
        // of the key, so it can move from card to card without new cards being made.
        m_choices->setProps({
            .title = titles ? QStringLiteral("选一个书名")
                            : (younger ? QStringLiteral("点一张图") : QStringLiteral("选个点子")),
            .items = items,
            .onPick = titles
                          ? std::function<void(const QString &)>([c, self = QPointer<QWidget>(this)](const QString &t) {
                                if (self)
                                    TaskGuard::launch(self, c->chooseTitle(t));
                            })
                          : std::function<void(const QString &)>([c](const QString &t) { c->pickIdea(t); }),
            .large = titles || younger,
            .cover = cover,
            .highlighted = titles ? c->readingTitle() : c->readingIdea(),
        });
    }
}

void StorySheet::build()
{
    const QString key = keyFor();
    // m_key starts out empty and keyFor() never returns an empty string, so the first build always
    // gets past this test.
    if (key != m_key) {
        m_key = key;
        makeContent(key);
    }
    updateContent();
    markNeedsPaint();
}

void StorySheet::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    if (m_waves)
        m_waves->setFixedWidth(int(0.78 * std::max(1, width())));
    // A layout change may change the content (badge or guide).
    requestBuild();
}

void StorySheet::paint(QPainter &painter)
{
    const StoryTheme theme = m_theme->theme();
    painter.fillRect(rect(), theme.paper());
    // Shared by all sheets, and loaded again only when the art key changes. The key is stored
    // before the load, so an image that comes back null is not tried again until another key
    // arrives; until then the panel shows plain paper.
    static QString s_key;
    static QImage s_art;
    if (theme.artKey() != s_key) {
        s_key = theme.artKey();
        s_art = storyAssetImage(s_key);
    }
    if (s_art.isNull())
        return;
    // Set after the fill, so the paper keeps its full strength and only the art is thinned.
    painter.setOpacity(kPanelArtOpacity);
    storyDrawCover(painter, QRectF(rect()), s_art);
}
