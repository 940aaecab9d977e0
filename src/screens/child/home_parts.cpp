/*
 * Builds and paints the home page's tappable controls and its panel of recent books. Each control
 * stores its Props, and setProps() only asks for a build; build() then pushes the values into the
 * child widgets, the tap callback and the accessibility data. The callback itself lives in
 * HomeTappable, so a control reacts to taps and keys only after build() has handed it over with
 * setOnTap(). RecentPanel compares a key of what its covers show and makes new covers only when
 * that key changes.
 */
#include "screens/child/home_parts.h"

#include "theme/tokens.h"
#include "ui/key_handler.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "widgets/art_image.h"
#include "widgets/avatar.h"
#include "widgets/book_cover.h"
#include "widgets/kid_icon.h"
#include "widgets/kid_panel.h"
#include "widgets/preferred_size.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

namespace {

constexpr qreal kHomeRingWidth = 3;
constexpr qreal kHomeChoiceHeight = 56;
constexpr qreal kHomeChoiceAvatar = 44;
constexpr int kHomeChoiceMaxWidth = 240;
constexpr qreal kHomeThemeDepth = 4;
constexpr qreal kHomeThemeRadius = 18;
constexpr int kHomeCoverGap = 10;
constexpr int kHomePhoneCoverWidth = 112;
// Width : height of the covers in the row of three.
constexpr qreal kHomeSlotRatio = 1.6;

const QString kHomeDefaultAvatar = QStringLiteral("🐻");
const QString kHomeDefaultGuide = QStringLiteral("assets/images/mascot-wave.png");

// The theme's paper standing on the theme's ledge colour.
BoxDecoration themeButtonFace(StoryTheme theme)
{
    // build() takes its margins from this decoration and paint() draws it, so both must get it
    // here or the contents would shift against the painted face.
    return T::sticker(theme.paper(), kHomeThemeDepth, kHomeThemeRadius, {.ledge = theme.ledge()});
}

// The sticker face of a raised home control, kept inside the box.
QRectF homeFaceRect(const QRectF &box, const BoxDecoration &deco)
{
    // The decoration paints beyond its rectangle by overflow(), so the face is shrunk first to
    // leave room for the ledge inside the widget.
    return box.marginsRemoved(deco.overflow());
}

}  // namespace

// ---------------------------------------------------------------------------
// HomeTappable

HomeTappable::HomeTappable(QWidget *parent)
    : Widget(parent)
    , m_taps(new TapHandler(this))
{
    // Installed once for the widget's life; it reads m_onTap at the moment of the tap, so a new
    // callback needs no new handler.
    m_taps->setOnTap([this] {
        if (!m_onTap)
            return;
        kidTapFeedback();
        activate();
    });
    // There is no callback yet; setOnTap() switches the handler on.
    m_taps->setEnabled(false);
    KeyHandler::install(this, [this](const QKeyEvent &event) {
        const int key = event.key();
        if (!m_onTap || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space))
            return false;
        activate();
        return true;
    });
}

// Pointer, focus and cursor all follow from whether a callback is present. An empty function makes
// the control inert: Tab skips it and the cursor stays an arrow.
void HomeTappable::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    m_taps->setEnabled(bool(m_onTap));
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HomeTappable::activate()
{
    // The local copy keeps the captured values alive until the call returns, even when a rebuild
    // assigns m_onTap meanwhile. Without a callback nothing happens.
    if (auto onTap = m_onTap)  // the tap may replace the callback
        onTap();
}

void HomeTappable::paintFocusRing(QPainter &painter, const QRectF &box, qreal radius) const
{
    if (!hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(T::kCream, kHomeRingWidth));
    // A pen is centred on its path, so the 3 pixel ring is moved in by 1.5 to keep its outer half
    // inside the box.
    const qreal half = kHomeRingWidth / 2;
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius, radius);
    painter.restore();
}

void HomeTappable::focusInEvent(QFocusEvent *event)
{
    Widget::focusInEvent(event);
    markNeedsPaint();
}

void HomeTappable::focusOutEvent(QFocusEvent *event)
{
    Widget::focusOutEvent(event);
    markNeedsPaint();
}

// ---------------------------------------------------------------------------
// ChildChoice

ChildChoice::ChildChoice(Props props, QWidget *parent)
    : HomeTappable(parent)
    , m_props(std::move(props))
    , m_avatar(new Avatar({.size = kHomeChoiceAvatar}))
    , m_name(new TextBlock({.style = T::sans(T::Type::lead), .maxLines = 1}))
    , m_chevron(new KidIcon({.icon = KI::chevron, .size = 16, .color = T::kCream}))
{
    setObjectName(QStringLiteral("childChoice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 14, 6);
    row->setSpacing(8);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    row->addWidget(m_name, 1, Qt::AlignVCenter);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // The height is the 44 of the avatar plus the row's margins of 6 above and below: 56. Change
    // them together.
    setFixedHeight(int(kHomeChoiceHeight));
    setMaximumWidth(kHomeChoiceMaxWidth);
    requestBuild();
}

void ChildChoice::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

bool ChildChoice::showsChevron() const
{
    return bool(m_props.onTap);
}

// With a nickname of 小熊 and a callback this gives "当前孩子 小熊，切换孩子". Without a callback the last part
// is left out, and without a child the name is empty.
QString ChildChoice::semanticLabel(const Props &props)
{
    const QString name = props.child ? props.child->nickname : QString();
    QString label = QStringLiteral("当前孩子 ") + name;
    if (props.onTap)
        label += QStringLiteral("，切换孩子");
    return label;
}

void ChildChoice::build()
{
    // A missing child and a child without an avatar both get the default picture.
    const QString emoji = m_props.child && !m_props.child->avatar.isEmpty() ? m_props.child->avatar
                                                                            : kHomeDefaultAvatar;
    m_avatar->setProps({.emoji = emoji, .size = kHomeChoiceAvatar});
    m_name->setText(m_props.child ? m_props.child->nickname : QString());
    // The chip's own label already holds the name; a visible text node would have it read twice.
    Semantics::set(m_name, {.role = QAccessible::StaticText, .hidden = true});
    m_chevron->setVisible(showsChevron());
    setOnTap(m_props.onTap);
    Semantics::set(this, {.role = QAccessible::Button,
                          .label = semanticLabel(m_props),
                          .enabled = bool(m_props.onTap),
                          .onTap = m_props.onTap});
    updateGeometry();
    markNeedsPaint();
}

void ChildChoice::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const qreal radius = box.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(T::withAlpha(T::kInk, 150));
    painter.drawRoundedRect(box, radius, radius);
    paintFocusRing(painter, box, radius);
}

// ---------------------------------------------------------------------------
// ThemeButton

QString homePartnerPicture(StoryTheme theme)
{
    return theme.partnerAsset().value_or(kHomeDefaultGuide);
}

ThemeButton::ThemeButton(Props props, QWidget *parent)
    : HomeTappable(parent)
    , m_props(std::move(props))
    , m_row(new QBoxLayout(QBoxLayout::LeftToRight, this))
    , m_partner(new ArtImage({.fit = BoxFit::contain, .decodeInBackground = true}))
    , m_text(new TextBlock({.text = QStringLiteral("换伙伴"),
                            .style = T::sans(T::Type::body, {.color = T::kInk}),
                            .alignment = Qt::AlignHCenter,
                            .maxLines = 1}))
{
    setObjectName(QStringLiteral("themeButton"));
    m_row->addWidget(m_partner, 0, Qt::AlignCenter);
    m_row->addWidget(m_text, 0, Qt::AlignCenter);
    requestBuild();
}

void ThemeButton::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QString ThemeButton::semanticLabel(StoryTheme theme)
{
    return QStringLiteral("换伙伴和主题，当前") + theme.partner() + QStringLiteral("，") + theme.title();
}

void ThemeButton::build()
{
    const BoxDecoration deco = themeButtonFace(m_props.theme);
    const QMarginsF reach = deco.overflow();
    const int picture = m_props.compact ? 30 : 36;
    m_partner->setProps({.src = homePartnerPicture(m_props.theme), .fit = BoxFit::contain, .decodeInBackground = true});
    m_partner->setFixedSize(picture, picture);
    m_row->setDirection(m_props.compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_row->setSpacing(m_props.compact ? 0 : 6);
    // The contents keep their distance from the painted face, not from the widget's edge, so the
    // decoration's overflow is added on each side.
    m_row->setContentsMargins(int(reach.left()) + 8, int(reach.top()) + 3, int(reach.right()) + 10,
                              int(reach.bottom()) + 3);
    if (m_props.compact) {
        setFixedWidth(64 + int(reach.left() + reach.right()));
    } else {
        // setFixedWidth() sets both the minimum and the maximum, so both are undone here;
        // otherwise a button that was once compact would keep that width.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    Semantics::set(m_text, {.role = QAccessible::StaticText, .hidden = true});
    setOnTap(m_props.onTap);
    Semantics::set(this, {.role = QAccessible::Button, .label = semanticLabel(m_props.theme), .onTap = m_props.onTap});
    updateGeometry();
    markNeedsPaint();
}

void ThemeButton::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const BoxDecoration deco = themeButtonFace(m_props.theme);
    // The ring goes round the face, not round the whole widget, which also holds the ledge.
    const QRectF face = homeFaceRect(QRectF(rect()), deco);
    deco.paint(painter, face);
    paintFocusRing(painter, face, kHomeThemeRadius);
}

// ---------------------------------------------------------------------------
// RecentPanel

RecentPanel::RecentPanel(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_panel(new KidPanel({.title = QStringLiteral("最近的绘本"), .icon = KI::book}, this))
{
    setObjectName(QStringLiteral("recentPanel"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

void RecentPanel::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// The empty flag wins over any books given. Null entries and, offline, drafts are dropped before
// the list is cut to three, so they use up no slot: offline, a draft followed by three finished
// books shows all three.
QList<BookPtr> RecentPanel::shownBooks() const
{
    if (m_props.empty)
        return {};
    QList<BookPtr> out;
    for (const BookPtr &book : m_props.books) {
        if (book && (!m_props.offline || book->life != BookLifecycle::draft))
            out.append(book);
    }
    return out.mid(0, 3);
}

// Must name everything the covers draw or are sized by. A value that is missing here could change
// without build() replacing the covers.
QString RecentPanel::contentKey() const
{
    QStringList parts{layoutOf(this) == DeviceLayout::phone ? QStringLiteral("phone") : QStringLiteral("row"),
                      QString::number(m_props.slotHeight)};
    for (const BookPtr &book : shownBooks())
        parts << book->id + QLatin1Char('/') + book->updated.toString(Qt::ISODateWithMs) + QLatin1Char('/')
                     + book->title + QLatin1Char('/') + QString::number(book->pages.size()) + QLatin1Char('/')
                     + enumName(book->life);
    return parts.join(QLatin1Char('|'));
}

// The widget is returned without a parent, and build() hands it to the panel as its child. The
// placeholder appears whenever shownBooks() is empty, also when the offline filter removed every
// book.
QWidget *RecentPanel::makeContent()
{
    const QList<BookPtr> books = shownBooks();
    auto *content = new QWidget;
    if (books.isEmpty()) {
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(6);
        column->addWidget(new KidIcon({.icon = KI::plus, .size = 34, .color = T::kCream}), 0, Qt::AlignHCenter);
        column->addWidget(new TextBlock({.text = QStringLiteral("第一本书的位置"),
                                         .style = T::sans(T::Type::body),
                                         .alignment = Qt::AlignHCenter}));
        return content;
    }
    // The tap holds its own copies of the callback and the book, so it does not depend on m_props
    // later. Without onOpen the cover gets an empty callback.
    const auto cover = [this](const BookPtr &book, qreal ratio) {
        std::function<void()> open;
        if (m_props.onOpen)
            open = [onOpen = m_props.onOpen, book] { onOpen(book); };
        return new BookCover({.book = book, .onTap = open, .aspectRatio = ratio});
    };
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kHomeCoverGap);
    // Phone covers have a fixed width and the stretch keeps them to the left; three of them take 3
    // * 112 + 2 * 10 = 356 pixels.
    if (layoutOf(this) == DeviceLayout::phone) {
        for (const BookPtr &book : books) {
            BookCover *tile = cover(book, 0.75);
            tile->setFixedWidth(kHomePhoneCoverWidth);
            row->addWidget(tile);
        }
        row->addStretch(1);
        return content;
    }
    // There are three slots even for fewer books. The blanks take equal stretch, so a single cover
    // stays a third of the row wide.
    for (int i = 0; i < 3; ++i) {
        if (i < books.size()) {
            BookCover *tile = cover(books.at(i), kHomeSlotRatio);
            tile->setFixedHeight(m_props.slotHeight);
            row->addWidget(tile, 1);
        } else {
            auto *blank = new QWidget;
            blank->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            blank->setFixedHeight(m_props.slotHeight);
            row->addWidget(blank, 1);
        }
    }
    return content;
}

void RecentPanel::build()
{
    const QString key = contentKey();
    KidPanel::Props panel = m_panel->props();
    panel.title = m_props.offline ? QStringLiteral("已下载") : QStringLiteral("最近的绘本");
    panel.icon = KI::book;
    panel.color = m_props.theme == StoryTheme::bedtime ? std::nullopt : std::optional<QColor>(m_props.theme.ledge());
    // HomeScreen::fit() may set props several times in one build, so covers are kept while the key
    // stays the same. The slot height is part of the key, so each smaller height does make new
    // covers.
    if (key != m_key || !panel.child) {
        m_key = key;
        panel.child = makeContent();
    }
    m_panel->setProps(panel);
    updateGeometry();
}

QSize RecentPanel::sizeHint() const
{
    const QSize hint = m_panel->sizeHint();
    // The height is worked out for the hinted width, so that the hint agrees with
    // heightForWidth().
    return {hint.width(), heightForWidth(hint.width())};
}

int RecentPanel::heightForWidth(int width) const
{
    return m_panel->heightForWidth(width);
}

void RecentPanel::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_panel->setGeometry(rect());
}
