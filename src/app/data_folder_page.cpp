/*
 * Builds a centred card saying that data cannot be saved, and forwards its two buttons and the
 * Escape key to the callbacks in the props. The constructor creates the parts once; a failed retry
 * later changes one hidden line of text and refits the card. The card's size is computed by hand
 * on a resize and after that text change, because its height depends on how the text wraps at the
 * current width.
 */
#include "app/data_folder_page.h"

#include <algorithm>

#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/h3.h"
#include "widgets/para.h"
#include "widgets/selectable_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int kDataFolderCardWidth = 560;
constexpr int kDataFolderMargin = 24;

}  // namespace

DataFolderPage::DataFolderPage(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setAccessibleName(QStringLiteral("数据文件夹无法写入"));

    m_folder = new SelectableText(T::sans(T::Type::small, {.color = T::kText, .weight = 700}));
    m_folder->setText(m_props.folder);
    m_folder->setCursorPosition(0);
    m_folder->setAccessibleName(QStringLiteral("数据文件夹的位置"));
    m_still = new TextBlock(
        {.text = QString(), .style = T::sans(T::Type::small, {.color = T::kErrorOnLight, .weight = 700})});
    // Stays hidden until retryFailed() gives it a text.
    m_still->hide();

    m_retry = new AdultButton({.label = QStringLiteral("再试一次"), .onTap = [this] {
                                   // Calling an empty std::function throws, so a page built
                                   // without this callback has to ignore the tap.
                                   if (m_props.onRetry)
                                       m_props.onRetry();
                               }});
    m_quit = new AdultButton({.label = QStringLiteral("退出"), .kind = AdultButtonKind::outline, .onTap = [this] {
                                  if (m_props.onQuit)
                                      m_props.onQuit();
                              }});
    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 6, 0, 0);
    buttonRow->setSpacing(12);
    buttonRow->addWidget(m_retry, 1);
    buttonRow->addWidget(m_quit, 1);

    m_card = new AdultCard(
        {.children = {new H3(QStringLiteral("无法保存数据")), new Para(explanation()), m_folder, m_still, buttons},
         .padding = QMarginsF(22, 22, 22, 24)});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kDataFolderMargin, kDataFolderMargin, kDataFolderMargin, kDataFolderMargin);
    // This stretch and the equal one below the card keep it vertically centred.
    column->addStretch(1);
    column->addWidget(m_card, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The path is selectable with the mouse; Tab goes between the two actions.
    setTabOrder(m_retry, m_quit);
    m_retry->setFocus();
    requestBuild();
}

QString DataFolderPage::explanation()
{
    return QStringLiteral("Pelloria 要把孩子的作品、设置和登录信息保存在这台电脑上，"
                          "但下面这个数据文件夹现在不能写入（可能是只读的、磁盘已满，或不属于当前用户）。"
                          "请检查文件夹的权限和磁盘空间后再试一次。文件夹里已有的内容不会被改动。");
}

void DataFolderPage::retryFailed()
{
    // The count starts at 0, so the first failure shows the plain sentence and the second shows
    // the one with the number 2 in it.
    ++m_failedRetries;
    m_still->setText(m_failedRetries == 1 ? QStringLiteral("还是不能写入。")
                                          : QStringLiteral("还是不能写入（已试 %1 次）。").arg(m_failedRetries));
    m_still->show();
    // The line just shown needs room, and the page itself has not been resized, so the fixed
    // height must be worked out again here.
    fitCard();
}

void DataFolderPage::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    fitCard();
}

void DataFolderPage::fitCard()
{
    // As wide as the page allows (up to the card's width), and as tall as its
    // wrapped text then needs.
    const int width = std::max(0, std::min(kDataFolderCardWidth, this->width() - 2 * kDataFolderMargin));
    // A page 500 wide gives min(560, 500 - 48) = 452, one 800 wide gives 560, and one narrower
    // than 48 gives 0 instead of a negative width. The card is then asked for its height, and
    // failing that its layout; if neither depends on width, the height is left alone.
    m_card->setFixedWidth(width);
    if (m_card->hasHeightForWidth())
        m_card->setFixedHeight(m_card->heightForWidth(width));
    else if (QLayout *layout = m_card->layout(); layout && layout->hasHeightForWidth())
        m_card->setFixedHeight(layout->totalHeightForWidth(width));
}

void DataFolderPage::paint(QPainter &painter)
{
    painter.fillRect(rect(), AdultPalette::kPage);
}

void DataFolderPage::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves, as the page's only way back.
    if (event->key() == Qt::Key_Escape && m_props.onQuit) {
        // Without a quit callback, Escape falls through to the base class like other keys.
        m_props.onQuit();
        return;
    }
    Widget::keyPressEvent(event);
}
