/*
 * Lays out a draft's cover, the guide, a question and the answer buttons as one centred group that
 * scrolls when the window is too short. build() copies the state of the props and the controller
 * into the child widgets, then place() measures those children and sets their geometry by hand. A
 * resize runs place() alone, since no text or tap depends on the size. Both steps take the guide's
 * size from coverWidth(), so the size it is told and the box it gets stay in step.
 */
#include "screens/story/draft_conflict_scene.h"

#include "story/story_controller.h"
#include "theme/tokens.h"
#include "ui/keyboard_navigation.h"
#include "ui/layout.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/outlined_title.h"
#include "widgets/round_button.h"
#include "widgets/scroll_look.h"
#include "widgets/story_framed_picture.h"

#include <QScrollArea>

namespace {

// Height over width: a 176 px wide cover is about 137 px tall.
constexpr qreal kConflictCoverRatio = 0.78;
constexpr qreal kConflictButtonGap = 10;
constexpr qreal kConflictTextGap = 14;
constexpr qreal kConflictBackInset = 12;

}  // namespace

DraftConflictScene::DraftConflictScene(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    m_content = new QWidget;
    m_scroll = new QScrollArea(m_content);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // place() computes the column's size itself, so the scroll area must not resize it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Unfilled, like the column inside it, so that the scene's background shows through the
    // scrolled part.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    m_scroll->setWidget(m_column);
    // After setWidget(), which makes the widget paint its background.
    applyScrollLook(m_scroll, ScrollLook::kid);
    m_cover = new StoryFramedPicture({}, m_column);
    m_mascot = new Mascot({.mood = Mood::ask, .greet = true}, m_column);
    m_title = new OutlinedTitle({.text = QStringLiteral("这本书有新进度"), .size = T::Type::displayLarge}, m_column);
    m_bubble = new GuideBubble({}, m_column);
    m_openLatest = new KidButton({.label = QStringLiteral("打开最新进度"), .icon = KI::book}, m_column);
    m_keepMine = new KidButton(
        {.label = QStringLiteral("保留我刚才编的"), .icon = KI::plus, .kind = KidButtonKind::cream}, m_column);
    m_back = new RoundButton({.icon = KI::back, .label = QStringLiteral("返回，自动保存草稿"), .size = 48}, m_content);
    KeyboardNavigation::markBackControl(m_back);
    m_scene = new KidScene({.child = m_content, .bg = SceneBg::story, .maxTextScale = 1.3}, this);
    requestBuild();
}

void DraftConflictScene::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

qreal DraftConflictScene::coverWidth() const
{
    switch (layoutOf(this)) {
    case DeviceLayout::phoneLandscape:
        return 94;
    case DeviceLayout::phone:
        return 120;
    default:
        return 176;
    }
}

// Without a controller the children keep the labels from the constructor and get no taps. With
// one, its draft must exist, because the cover is read straight from it.
void DraftConflictScene::build()
{
    StorySessionController *c = m_props.controller;
    if (!c)
        return;
    // While the copy is being saved, back, open and keep all get an empty function, so none of
    // them can leave or start a second save. The guide and the bubble still replay the prompt.
    const bool keeping = m_props.keepingCopy;
    m_back->setProps({.icon = KI::back,
                      .label = QStringLiteral("返回，自动保存草稿"),
                      .onTap = keeping ? std::function<void()>() : m_props.onBack,
                      .size = 48});
    m_cover->setProps({.src = c->draft()->coverAsset(), .radius = 17});
    const qreal w = coverWidth();
    m_mascot->setProps(
        {.mood = Mood::ask, .onTap = [c] { c->replayPrompt(); }, .width = 0.65 * w, .height = 0.66 * w, .greet = true});
    m_bubble->setProps({.text = c->prompt(), .onTap = [c] { c->replayPrompt(); }, .speaking = c->speaking()});
    m_openLatest->setProps({.label = QStringLiteral("打开最新进度"),
                            .icon = KI::book,
                            .onTap = keeping ? std::function<void()>() : m_props.onOpenLatest});
    // Set before place(), which leaves room for this button only when it is not hidden. It also
    // stays up during the save to show the progress label.
    m_keepMine->setVisible(m_props.hasCopy || keeping);
    m_keepMine->setProps({.label = keeping ? QStringLiteral("正在另存草稿") : QStringLiteral("保留我刚才编的"),
                          .icon = KI::plus,
                          .kind = KidButtonKind::cream,
                          .onTap = keeping ? std::function<void()>() : m_props.onKeepMine});
    place();
}

void DraftConflictScene::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    // The scene is resized first because place() works from the content's rectangle inside it.
    m_scene->setGeometry(rect());
    place();
}

void DraftConflictScene::place()
{
    const QRect area = m_content->rect();
    if (area.isEmpty())
        return;
    m_back->setGeometry(QRect(QPoint(int(kConflictBackInset), int(kConflictBackInset)), m_back->sizeHint()));
    // QRect::bottom() is y + height - 1, so a 48 px button at y 12 ends at 59 and the scroll box
    // starts at 67.
    const int top = m_back->geometry().bottom() + 8;
    const QRect scrollBox(0, top, area.width(), std::max(0, area.height() - top));
    m_scroll->setGeometry(scrollBox);

    const bool side = layoutOf(this) == DeviceLayout::phoneLandscape;
    // The viewport can be narrower than the box when a vertical scroll bar takes space; the box's
    // width stands in while the viewport has none.
    const qreal viewW = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : scrollBox.width();
    const qreal colW = std::min<qreal>(kMaxWidth, viewW - 24);
    const qreal coverW = coverWidth();
    const qreal coverH = kConflictCoverRatio * coverW;
    // In landscape the text stands beside the cover with a 40 px gap: a 640 px viewport gives a
    // 616 px column and 616 - 94 - 40 = 482 px for text.
    const qreal textW = side ? colW - coverW - 40 : colW;
    // The texts and the buttons.
    qreal textH = m_title->heightForWidth(int(textW)) + kConflictTextGap + m_bubble->heightForWidth(int(textW))
                  + kConflictTextGap;
    const QSize open = m_openLatest->sizeHint();
    // An invalid size marks the missing button in all the sums below. isHidden() looks at the
    // button's own flag, so it is measured even before the window is on screen, when isVisible()
    // would be false.
    const QSize keep = m_keepMine->isHidden() ? QSize() : m_keepMine->sizeHint();
    const qreal rowW = open.width() + (keep.isValid() ? kConflictButtonGap + keep.width() : 0);
    // The buttons share a row only if both fit with their gap; otherwise keep goes under open.
    const bool stackButtons = rowW > textW;
    const qreal buttonsH = stackButtons && keep.isValid() ? open.height() + kConflictButtonGap + keep.height()
                                                          : std::max(open.height(), keep.isValid() ? keep.height() : 0);
    textH += buttonsH;
    // Room for the part of the guide that hangs below the cover: 0.45 of its 0.66 height is 0.297
    // of the cover's width, just within this 0.3.
    const qreal mascotOver = 0.3 * coverW;
    const qreal total = side ? std::max(coverH + mascotOver, textH) : coverH + mascotOver + 24 + textH;
    // At least as tall as the scroll box, so short content can be centred. In a 600 px box, a
    // total of 500 starts at y 50, while a total of 700 makes a 716 px column that scrolls and
    // starts at 8.
    const qreal height = std::max<qreal>(total + 16, scrollBox.height());
    m_column->resize(int(viewW), int(std::ceil(height)));
    const qreal left = (viewW - colW) / 2;
    qreal y = std::max<qreal>(8, (height - total) / 2);

    QRectF coverBox;
    qreal textX = left;
    qreal textY = y;
    if (side) {
        // The cover with its overhang and the text block are each centred on the taller of the
        // two.
        coverBox = QRectF(left, y + (total - coverH - mascotOver) / 2, coverW, coverH);
        textX = left + coverW + 40;
        textY = y + (total - textH) / 2;
    } else {
        coverBox = QRectF(left + (colW - coverW) / 2, y, coverW, coverH);
        textY = y + coverH + mascotOver + 24;
    }
    m_cover->setGeometry(coverBox.toRect());
    const QSizeF mascot(0.65 * coverW, 0.66 * coverW);
    // The guide is centred on the cover's right edge. In landscape it sticks out 0.325 × 94, about
    // 31 px, which stays inside the 40 px gap before the text.
    m_mascot->setGeometry(QRectF(coverBox.right() - 0.5 * mascot.width(), coverBox.bottom() - 0.55 * mascot.height(),
                                 mascot.width(), mascot.height())
                              .toRect());
    m_mascot->raise();
    const int titleH = m_title->heightForWidth(int(textW));
    m_title->setGeometry(QRectF(textX, textY, textW, titleH).toRect());
    textY += titleH + kConflictTextGap;
    const int bubbleH = m_bubble->heightForWidth(int(textW));
    m_bubble->setGeometry(QRectF(textX, textY, textW, bubbleH).toRect());
    textY += bubbleH + kConflictTextGap;
    if (stackButtons) {
        // Stacked buttons are centred one by one, as their widths can differ.
        m_openLatest->setGeometry(
            QRectF(textX + (textW - open.width()) / 2, textY, open.width(), open.height()).toRect());
        if (keep.isValid())
            m_keepMine->setGeometry(QRectF(textX + (textW - keep.width()) / 2,
                                           textY + open.height() + kConflictButtonGap, keep.width(), keep.height())
                                        .toRect());
    } else {
        const qreal x = textX + (textW - rowW) / 2;
        m_openLatest->setGeometry(QRectF(x, textY, open.width(), open.height()).toRect());
        if (keep.isValid())
            m_keepMine->setGeometry(
                QRectF(x + open.width() + kConflictButtonGap, textY, keep.width(), keep.height()).toRect());
    }
}
