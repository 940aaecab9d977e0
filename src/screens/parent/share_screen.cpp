/*
 * Shows one book's sharing page and runs the requests and exports behind its buttons. The
 * constructor makes the widget tree once; from then on the setters, the coroutines and the
 * application state's notifications change members and ask for a build, and build() copies those
 * members into the widgets. The first build that finds the book also starts the listing of its
 * links. The coroutines run on while the page may close, so each holds a QPointer to the screen
 * and tests it after a wait before touching a member.
 */
#include "screens/parent/share_screen.h"

#include "core/book_exporter.h"
#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "screens/parent/poster_preview.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/busy_flag.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "ui/task_guard.h"
#include "widgets/adult_ai_label.h"
#include "widgets/adult_art.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_divider.h"
#include "widgets/adult_scaffold.h"
#include "widgets/adult_text_button.h"
#include "widgets/h3.h"
#include "widgets/selectable_text.h"
#include "widgets/setting_toggle.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Used both when the cover is made and in build(), which passes the cover's properties anew, so
// the picture keeps its size from the first build on.
constexpr qreal kShareCoverHeight = 135;
constexpr qreal kShareCoverRadius = 10;
constexpr int kShareKeepsakeGap = 8;

TextStyle shareAddressStyle()
{
    return T::sans(T::Type::small, {.color = T::kText, .weight = 600});
}

// Puts text on the system clipboard, and does nothing when the platform offers none.
void shareCopy(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

}  // namespace

// Members are initialised in the order the class declares them, so m_hideName already holds its
// default of true when the switch reads it here. The scaffold is missing from the list because it
// needs the cards, which are put together in the body.
ShareScreen::ShareScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_cover(new AdultArt({.height = kShareCoverHeight, .radius = kShareCoverRadius}))
    , m_title(new H3(QString()))
    , m_author(new Soft(QString()))
    // Made with the switch's first value, so it does not slide in when the page opens.
    , m_toggle(new SettingToggle({.title = QStringLiteral("隐藏孩子姓名"),
                                  .subtitle = QStringLiteral("分享链接、海报与 PDF 默认使用无署名版本"),
                                  .value = m_hideName}))
    , m_create(new AdultButton({.label = QStringLiteral("生成并复制分享链接"), .kind = AdultButtonKind::primary}))
    , m_link(new SelectableText(shareAddressStyle()))
    , m_divider(new AdultDivider)
    , m_caption(new Soft(QString()))
    , m_list(new QWidget)
    , m_poster(new AdultButton({.label = QStringLiteral("生成长图海报"), .kind = AdultButtonKind::outline}))
    , m_pdf(new AdultButton({.label = QStringLiteral("导出可打印 PDF"), .kind = AdultButtonKind::outline}))
    , m_exportLine(new Soft(QString()))
    , m_exportPath(new SelectableText(shareAddressStyle()))
    , m_gone(new Soft(QStringLiteral("作品已删除。")))
{
    m_link->setAccessibleName(QStringLiteral("分享链接地址"));
    m_exportPath->setAccessibleName(QStringLiteral("文件路径"));
    auto *bookCard = new AdultCard({.children = {m_cover, m_title, m_author}});
    auto *aiLabel = new AdultAiLabel({.text = QStringLiteral("内容由 AI 生成")});
    bookCard->addChild(aiLabel);
    // The alignment is looked up by widget among the column's items, so it can only be set after
    // addChild(). Without it the label would be stretched across the card.
    bookCard->column()->setAlignment(aiLabel, Qt::AlignLeft);

    // buildShares() fetches this layout back from m_list and casts it to QVBoxLayout without a
    // check, so the type here and the cast there must change together.
    auto *listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(AdultCard::kGap);
    auto *linksCard = new AdultCard(
        {.children = {new H3(QStringLiteral("在线只读链接")),
                      new Soft(QStringLiteral("链接带有效期，且随时可以在下方一键收回，不含孩子原始录音。")), m_create,
                      m_link, m_divider, m_caption, m_list}});

    auto *keepsakeRow = new QWidget;
    auto *keepsakeLine = new QHBoxLayout(keepsakeRow);
    keepsakeLine->setContentsMargins(0, 0, 0, 0);
    keepsakeLine->setSpacing(kShareKeepsakeGap);
    // Equal stretch factors split the row evenly, whatever the length of the two labels.
    keepsakeLine->addWidget(m_poster, 1);
    keepsakeLine->addWidget(m_pdf, 1);
    auto *keepsakeCard = new AdultCard(
        {.children = {new H3(QStringLiteral("留念导出（本地生成，支持离线）")),
                      new Soft(QStringLiteral("适合发家庭群保存，或打印装订成孩子的成长纪念册。")), keepsakeRow,
                      m_exportLine, m_exportPath}});

    auto *toggleCard = new AdultCard({.children = {m_toggle}});
    // The cards that build() hides together when the book is missing. m_gone stays out of the list
    // because it shows in exactly the opposite case.
    m_cards = {bookCard, toggleCard, linksCard, keepsakeCard};
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("分享与导出"),
        .onBack = [this] { parentGo(this, Routes::work(m_props.id)); },
        .children = {m_gone, bookCard, toggleCard, linksCard, keepsakeCard},
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

ShareScreen::~ShareScreen() = default;

// Another id drops the links and export lines of the previous book, and clearing m_loaded makes
// the next build list the new book's links. The ids have to be compared before the move overwrites
// m_props. The choice to hide the name carries over from one book to the next.
void ShareScreen::setProps(Props props)
{
    if (props.id != m_props.id) {
        m_loaded = false;
        m_shares.clear();
        m_lastLink.reset();
        m_lastExportPath.reset();
        m_lastExportLabel.reset();
    }
    m_props = std::move(props);
    requestBuild();
}

// Finds the application state and, the first time it is seen, connects its notifications to a
// build. Qt would add another connection on each connect(), so m_watched limits it to one for
// repeated calls with the same state. The const_cast lets const readers such as book() set this up
// as well.
AppState *ShareScreen::state() const
{
    AppState *app = parentAppState(this);
    if (app && m_watched != app) {
        auto *self = const_cast<ShareScreen *>(this);
        self->m_watched = app;
        connect(app, &AppState::notified, self, [self] { self->requestBuild(); });
    }
    return app;
}

// Looks the book up afresh on each call instead of keeping it, so a change in the application
// state shows at the next build. Null without an application state.
BookPtr ShareScreen::book() const
{
    const AppState *app = state();
    return app ? app->bookById(m_props.id) : nullptr;
}

// Matches the book's child id against the children of the application state; a missing state, book
// or child gives an empty name.
QString ShareScreen::authorName() const
{
    const AppState *app = state();
    const BookPtr shown = book();
    if (!app || !shown)
        return QString();
    for (const Child &child : app->children()) {
        if (child.id == shown->child)
            return child.nickname;
    }
    return QString();
}

// Affects links and files made from now on. Links already listed keep their own hideName, which
// expiryLine() reads from the share.
void ShareScreen::setHideName(bool hide)
{
    m_hideName = hide;
    requestBuild();
}

// create() and revoke() catch nothing themselves, so a failed request leaves them as an exception
// for the guard. loadShares() and the two exports handle their own failures.
void ShareScreen::launch(QCoro::Task<> task)
{
    TaskGuard::launch(this, std::move(task), {.toast = ToastStyle::adult});
}

// The time is converted before the day is taken, since the day can differ: 16:30 UTC on 8 March is
// already 9 March in UTC+8 and reads "3月9日". Month and day carry no leading zero, and the year is
// left out.
QString ShareScreen::expiryLine(const ShareItem &share)
{
    const QDate day = share.expiresAt.toLocalTime().date();
    return QStringLiteral("有效期至 ") + QString::number(day.month()) + QStringLiteral("月")
           + QString::number(day.day()) + QStringLiteral("日 · ")
           + (share.hideName ? QStringLiteral("已匿名") : QStringLiteral("含昵称"));
}

// Asks for the application state first, which also subscribes to it, so even a page without its
// book is built again on the next notification and can bring the cards back.
void ShareScreen::build()
{
    AppState *app = state();
    const BookPtr shown = book();
    // Without the book only the frame stays, with its way back.
    m_gone->setVisible(!shown);
    for (QWidget *card : std::as_const(m_cards))
        card->setVisible(bool(shown));
    if (!shown)
        return;
    // The flag is set before the launch because loadShares() ends in another build, which would
    // otherwise start a second listing, and so on without end. It also stays set when the listing
    // fails, so later builds do not repeat the request.
    if (!m_loaded && app) {
        m_loaded = true;
        launch(loadShares());
    }
    m_scaffold->setProps(
        {.title = QStringLiteral("分享与导出"), .onBack = [this] { parentGo(this, Routes::work(m_props.id)); }});

    m_cover->setProps({.src = shown->coverAsset(), .height = kShareCoverHeight, .radius = kShareCoverRadius});
    m_title->setText(shown->title);
    // The page previews the choice: the author line shows only when the name would be included.
    m_author->setVisible(!m_hideName);
    m_author->setText(QStringLiteral("作者：") + authorName());
    // The handler is attached here and not in the constructor. The value comes from m_hideName, so
    // the member, not the switch, decides what is shown.
    m_toggle->setProps({.title = QStringLiteral("隐藏孩子姓名"),
                        .subtitle = QStringLiteral("分享链接、海报与 PDF 默认使用无署名版本"),
                        .value = m_hideName,
                        .onChanged = [this](bool hide) { setHideName(hide); }});

    // While a link is being made the button gets an empty handler and so has nothing to run;
    // create() tests the same flag for calls that do not come through the button. The two export
    // buttons below follow the same pattern.
    std::function<void()> onCreate;
    if (!m_linkBusy)
        onCreate = [this] { launch(create()); };
    m_create->setProps({.label = m_linkBusy ? QStringLiteral("正在生成…") : QStringLiteral("生成并复制分享链接"),
                        .kind = AdultButtonKind::primary,
                        .onTap = std::move(onCreate)});
    m_link->setVisible(m_lastLink.has_value());
    // Builds come with every notification, so the address is written only when it differs, which
    // leaves a selection in it alone.
    if (m_lastLink && m_link->text() != *m_lastLink)
        m_link->setText(*m_lastLink);
    buildShares();

    std::function<void()> onPoster;
    if (!m_posterBusy)
        onPoster = [this] { launch(exportPoster()); };
    m_poster->setProps({.label = m_posterBusy ? QStringLiteral("生成中…") : QStringLiteral("生成长图海报"),
                        .kind = AdultButtonKind::outline,
                        .onTap = std::move(onPoster)});
    std::function<void()> onPdf;
    if (!m_pdfBusy)
        onPdf = [this] { launch(exportPdf()); };
    m_pdf->setProps({.label = m_pdfBusy ? QStringLiteral("导出中…") : QStringLiteral("导出可打印 PDF"),
                     .kind = AdultButtonKind::outline,
                     .onTap = std::move(onPdf)});
    // Poster and PDF share this one line and path, so the export that finishes last is the one
    // shown.
    m_exportLine->setVisible(m_lastExportPath.has_value());
    m_exportPath->setVisible(m_lastExportPath.has_value());
    if (m_lastExportPath) {
        m_exportLine->setText(QStringLiteral("已保存 ") + m_lastExportLabel.value_or(QString()) + QStringLiteral("："));
        if (m_exportPath->text() != *m_lastExportPath)
            m_exportPath->setText(*m_lastExportPath);
    }
}

// Shows the divider, caption and list only when there are links, and makes the lines from m_shares
// in its order.
void ShareScreen::buildShares()
{
    const bool any = !m_shares.isEmpty();
    m_divider->setVisible(any);
    m_caption->setVisible(any);
    m_list->setVisible(any);
    m_caption->setText(QStringLiteral("当前有效的分享链接（") + QString::number(m_shares.size())
                       + QStringLiteral("）"));
    // A fingerprint of what the lines show. The control characters keep neighbouring fields apart:
    // without them id "a" with address "bc" would equal id "ab" with address "c". It holds the
    // formatted expiry, so a new time within the same local day does not count as a change.
    QString shown;
    for (const ShareItem &share : std::as_const(m_shares))
        shown += share.id + u'\x1f' + share.url + u'\x1f' + expiryLine(share) + u'\x1e';
    // Lines are made again only when what they show changed (keeps focus).
    if (shown == m_sharesShown)
        return;
    m_sharesShown = shown;
    auto *column = static_cast<QVBoxLayout *>(m_list->layout());
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted here. The line's texts and buttons go with it as its children.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ShareItem &share : std::as_const(m_shares)) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("shareLine"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new TextBlock({.text = share.url, .style = shareAddressStyle(), .maxLines = 1}));
        texts->addWidget(new Soft(expiryLine(share)));
        // The texts take the spare width while the buttons keep their own. With maxLines at 1 a
        // long address does not make the line taller.
        row->addLayout(texts, 1);
        // The handlers hold copies of the address and the share, because the line can outlive the
        // m_shares element it was made from when a new listing replaces the list.
        const QString url = share.url;
        row->addWidget(new AdultTextButton({.label = QStringLiteral("复制"), .onTap = [this, url] { copyLink(url); }}),
                       0, Qt::AlignVCenter);
        row->addWidget(new AdultTextButton({.label = QStringLiteral("收回"),
                                            .onTap = [this, share] { launch(revoke(share)); },
                                            .warning = true}),
                       0, Qt::AlignVCenter);
        column->addWidget(line);
    }
}

// ---------------------------------------------------------------------------
// Links

QCoro::Task<> ShareScreen::loadShares()
{
    AppState *app = state();
    if (!app || !app->api())
        co_return;
    QPointer<ShareScreen> self(this);
    // The id is remembered because setProps() may switch to another book during the wait; an
    // answer for the earlier book must not fill the new one's list.
    const QString id = m_props.id;
    QList<ShareItem> listed;
    try {
        auto listing = app->listShares(id);
        listed = co_await std::move(listing);
    } catch (...) {
        co_return;  // the list on show stays
    }
    // The pointer is tested first, since m_props is itself part of the screen and cannot be read
    // once that is gone.
    if (!self || m_props.id != id)
        co_return;
    m_shares = std::move(listed);
    requestBuild();
}

// Makes a link with the switch as it stands at the tap, then lists the links again so the new one
// appears as the application state reports it. That listing is awaited here, so the button stays
// busy until it has ended as well.
QCoro::Task<> ShareScreen::create()
{
    AppState *app = state();
    if (!app || m_linkBusy)
        co_return;
    QPointer<ShareScreen> self(this);
    BusyFlag busy(this, m_linkBusy, [this] { requestBuild(); });
    auto creating = app->createShare(m_props.id, m_hideName);
    const QString url = co_await std::move(creating);
    // Copied before the test of self, so the address reaches the clipboard even if the page was
    // closed in the meantime.
    shareCopy(url);
    if (!self)
        co_return;
    m_lastLink = url;
    requestBuild();
    adultToast(this, QStringLiteral("链接已复制"));
    auto loading = loadShares();
    co_await std::move(loading);
}

// Takes the share by value, so the coroutine keeps its own copy through the wait, when the line
// whose button started it may already have been replaced.
QCoro::Task<> ShareScreen::revoke(ShareItem share)
{
    AppState *app = state();
    if (!app)
        co_return;
    QPointer<ShareScreen> self(this);
    auto revoking = app->revokeShare(share.id);
    co_await std::move(revoking);
    if (!self)
        co_return;
    // Matched by id because the list may have been loaded anew during the wait, which makes
    // positions unreliable. If the link is already gone, nothing is removed.
    m_shares.removeIf([&share](const ShareItem &item) { return item.id == share.id; });
    requestBuild();
    adultToast(this, QStringLiteral("分享链接已收回"));
}

void ShareScreen::copyLink(const QString &url)
{
    shareCopy(url);
    adultToast(this, QStringLiteral("已复制链接"));
}

// ---------------------------------------------------------------------------
// Keepsakes

QCoro::Task<> ShareScreen::exportPoster()
{
    // This shared pointer lives as long as the coroutine, so *shown stays valid for the exporter
    // even if the application state drops the book meanwhile.
    const BookPtr shown = book();
    if (m_posterBusy || !shown)
        co_return;
    QPointer<ShareScreen> self(this);
    BusyFlag busy(this, m_posterBusy, [this] { requestBuild(); });
    bool failed = false;
    try {
        auto exporting = BookExporter::exportPosterPng(*shown, authorName(), m_hideName);
        const BookExporter::PosterResult poster = co_await std::move(exporting);
        if (!self)
            co_return;
        m_lastExportPath = poster.file;
        m_lastExportLabel = QStringLiteral("长图海报 PNG");
        requestBuild();
        shareCopy(poster.file);
        adultToast(this, QStringLiteral("长图海报已生成，文件路径已复制"));
        // Awaited while the busy flag still lives, so the poster button keeps "生成中…" until the
        // preview's task ends.
        auto previewing = showPosterPreview(this, poster.bytes);
        co_await std::move(previewing);
    } catch (...) {
        failed = true;
    }
    if (failed && self)
        adultToast(this, QStringLiteral("生成长图海报失败"));
}

// Works like exportPoster(), but has its own busy flag, so both exports can run at once. With 24
// pages the label becomes "可打印绘本 PDF（共 24 页）", and build() puts "已保存 " before it and a colon after
// it.
QCoro::Task<> ShareScreen::exportPdf()
{
    const BookPtr shown = book();
    if (m_pdfBusy || !shown)
        co_return;
    QPointer<ShareScreen> self(this);
    BusyFlag busy(this, m_pdfBusy, [this] { requestBuild(); });
    bool failed = false;
    try {
        auto exporting = BookExporter::exportPrintablePdf(*shown, authorName(), m_hideName);
        const BookExporter::PdfResult pdf = co_await std::move(exporting);
        if (!self)
            co_return;
        const QString pages = QString::number(pdf.pageCount);
        m_lastExportPath = pdf.file;
        m_lastExportLabel = QStringLiteral("可打印绘本 PDF（共 ") + pages + QStringLiteral(" 页）");
        requestBuild();
        shareCopy(pdf.file);
        adultToast(this, QStringLiteral("已导出 ") + pages + QStringLiteral(" 页可打印 PDF，路径已复制"));
    } catch (...) {
        failed = true;
    }
    if (failed && self)
        adultToast(this, QStringLiteral("导出 PDF 失败"));
}
