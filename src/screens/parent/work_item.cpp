/*
 * Draws one book as a tappable card: cover, title, an optional small label, a detail line and a
 * chevron. The constructor makes the empty parts, and both it and setProps request a build, which
 * fills the parts from m_props through shownTitle, quoteLabel and detailText. featuredPage picks
 * the page that the quote and its label are both taken from, so the two agree on its fromIdea
 * flag. heightForWidth measures the text parts as build last filled them.
 */
#include "screens/parent/work_item.h"

#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "widgets/adult_art.h"
#include "widgets/kid_icon.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr qreal kWorkItemChevron = 14;
constexpr int kWorkItemTextGap = 3;
const QString kWorkItemUntitled = QStringLiteral("没讲完的故事");

}  // namespace

WorkItem::WorkItem(Props props, QWidget *parent)
    : TapArea(parent)
    , m_props(std::move(props))
    , m_cover(new AdultArt({.src = {}, .height = kCoverSize, .radius = kRadius}))
    , m_title(new TextBlock(
          {.text = {}, .style = T::sans(T::Type::bodyLarge, {.color = T::kText, .weight = 800}), .maxLines = 2}))
    , m_label(new TextBlock({.text = {}, .style = T::sans(T::Type::fine, {.color = T::kMuted, .weight = 700})}))
    , m_detail(new TextBlock(
          {.text = {}, .style = T::sans(T::Type::small, {.color = T::kMuted, .weight = 500}), .maxLines = 2}))
    , m_chevron(new KidIcon({.icon = KI::chevron, .size = kWorkItemChevron, .color = AdultPalette::kFrame}))
{
    setObjectName(QStringLiteral("workItem"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_cover->setFixedWidth(qCeil(kCoverSize));
    // The parts let mouse events through, so a press on the cover or the text reaches the card,
    // which is the one tap target.
    for (QWidget *part : {static_cast<QWidget *>(m_cover), static_cast<QWidget *>(m_title),
                          static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_detail), m_chevron})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_cover, 0, Qt::AlignVCenter);
    // The slot is 68 wide and the cover 62, which leaves a gap of 6 before the texts.
    row->addSpacing(qCeil(kCoverSlot - kCoverSize));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(kWorkItemTextGap);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_label);
    texts->addWidget(m_detail);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);

    requestBuild();
}

void WorkItem::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// The pointer refers into book.pages, so it is valid only while that book lives and its page list
// is unchanged. A book of five pages gives index 1.
const StoryPage *WorkItem::featuredPage(const Book &book)
{
    if (book.pages.size() >= 2)
        return &book.pages.at(1);
    if (book.pages.size() == 1)
        return &book.pages.first();
    return nullptr;
}

// A latestQuote that is set wins even when it is empty. Otherwise an idea page gives child and any
// other page gives raw, each falling back to text only when the optional is unset. Without a book
// or pages the quote is empty.
QString WorkItem::quote() const
{
    if (m_props.latestQuote)
        return *m_props.latestQuote;
    const StoryPage *page = m_props.book ? featuredPage(*m_props.book) : nullptr;
    if (!page)
        return QString();
    if (page->fromIdea)
        return page->child.value_or(page->text);
    return page->raw.value_or(page->text);
}

QString WorkItem::quoteLabel() const
{
    const StoryPage *page = m_props.book ? featuredPage(*m_props.book) : nullptr;
    return page && page->fromIdea ? QStringLiteral("孩子选的点子") : QStringLiteral("孩子原话");
}

QString WorkItem::shownTitle() const
{
    const QString title = m_props.book ? m_props.book->title : QString();
    return title.isEmpty() ? kWorkItemUntitled : title;
}

// Differs from shownTitle for an untitled book: the card shows the longer placeholder but is
// announced as a draft.
QString WorkItem::semanticLabel() const
{
    const QString title = m_props.book ? m_props.book->title : QString();
    return title.isEmpty() ? QStringLiteral("草稿") : title;
}

QString WorkItem::detailText() const
{
    if (m_props.showQuote)
        return QStringLiteral("“") + quote() + QStringLiteral("”");
    return m_props.status.value_or(QString());
}

void WorkItem::build()
{
    m_cover->setProps({.src = m_props.book ? m_props.book->coverAsset() : QStringLiteral("night-wash"),
                       .height = kCoverSize,
                       .radius = kRadius});
    m_title->setText(shownTitle());
    m_label->setVisible(m_props.showQuote);
    m_label->setText(m_props.showQuote ? quoteLabel() : QString());
    m_detail->setText(detailText());
    // Set on each build so that the tap callback and the announced name follow the current props.
    setAction(m_props.onTap, semanticLabel());
    updateGeometry();
    markNeedsPaint();
}

QSize WorkItem::sizeHint() const
{
    return QSize(320, heightForWidth(320));
}

QSize WorkItem::minimumSizeHint() const
{
    return QSize(qCeil(kCoverSlot) + 60, qCeil(kMinHeight));
}

// The texts get the width left by the cover slot, the 8 gap and the chevron's box, but at least
// 40. Title 24 and detail 18 high give 24 + 3 + 18 = 45, raised to the minimum of 62; a label of
// 15 adds 18 more, giving 63. Spacings here must match those set in the constructor.
int WorkItem::heightForWidth(int width) const
{
    const int textWidth = std::max(40, width - qCeil(kCoverSlot) - 8
                                           - qCeil(KidIcon::boxSize(KI::chevron, kWorkItemChevron).width()));
    int h = m_title->heightForWidth(textWidth) + kWorkItemTextGap + m_detail->heightForWidth(textWidth);
    if (m_props.showQuote)
        h += kWorkItemTextGap + m_label->heightForWidth(textWidth);
    return std::max(qCeil(kMinHeight), h);
}

void WorkItem::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    paintPressAndFocus(painter, QRectF(rect()), kRadius);
}
