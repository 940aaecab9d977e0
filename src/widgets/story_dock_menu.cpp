/*
 * Shows a button that opens a modal sheet of choices and runs the chosen one afterwards. A tap
 * launches the openSheet() coroutine, which copies the items, builds the sheet's content inside a
 * decorated frame and waits. A choice button closes the sheet with its action as the result, while
 * the close button dismisses it without one; the coroutine then runs the action itself. The sheet
 * content measures and places its buttons with one shared routine.
 */
#include "widgets/story_dock_menu.h"

#include "core/sfx.h"
#include "data/app_state.h"
#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/bottom_sheet.h"
#include "ui/root_scope.h"
#include "ui/task_guard.h"
#include "widgets/kid_button.h"
#include "widgets/round_button.h"

#include <QPainter>
#include <QPointer>
#include <QtMath>

namespace {

constexpr qreal kSheetHeight = 0.85;
constexpr int kMargin = 12;
const QMargins kPadding(16, 14, 16, 16);
constexpr int kStoryDockMenuTitleGap = 10;
constexpr int kSpacing = 8;
const QString kStoryDockMenuTitle = QStringLiteral("更多小功能");

// Falls back to the bedtime theme when no app state is found for the widget.
StoryTheme currentTheme(const QWidget *widget)
{
    AppState *state = RootScope::appStateOf(widget);
    return state ? state->storyTheme() : StoryTheme::bedtime;
}

// The sheet's frame: margins around the sticker panel.
class SheetFrame : public Widget
{
public:
    SheetFrame(StoryTheme theme, StoryDockMenuSheet *content)
        : m_theme(theme)
        , m_content(content)
    {
        content->setParent(this);
        setAttribute(Qt::WA_TranslucentBackground);
        setOverflow(QMargins());
    }
    QSize sizeHint() const override
    {
        const int w = 520;
        return {w, heightForWidth(w)};
    }
    bool hasHeightForWidth() const override { return true; }
    // Must mirror panelRect() and kPadding: width 520 leaves 520 - 24 - 32 = 464 for the content,
    // whose height grows by 14 + 16 of padding, the 12 margin and 6 for the ledge. Changing one
    // side alone would squeeze or stretch the content.
    int heightForWidth(int width) const override
    {
        const int inner = width - 2 * kMargin - kPadding.left() - kPadding.right();
        return m_content->heightForWidth(inner) + kPadding.top() + kPadding.bottom() + kMargin + 6;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        Widget::resizeEvent(event);
        const QRect panel = panelRect();
        m_content->setGeometry(panel.marginsRemoved(kPadding));
    }
    void paint(QPainter &painter) override
    {
        QColor border = m_theme.accent();
        border.setAlphaF(0.75);
        T::sticker(m_theme.ledge(), 6, 26, {.border = border, .ledge = T::kNightLedge})
            .paint(painter, QRectF(panelRect()));
    }

private:
    [[nodiscard]] QRect panelRect() const { return rect().adjusted(kMargin, 0, -kMargin, -kMargin - 6); }
    StoryTheme m_theme;
    StoryDockMenuSheet *m_content;
};

}  // namespace

StoryDockMenu::StoryDockMenu(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_button(new RoundButton({.icon = KI::menu, .label = QStringLiteral("更多操作"), .size = 48}, this))
{
    m_button->setToolTip(QStringLiteral("更多操作"));
    m_button->setProps({.icon = KI::menu,
                        .label = QStringLiteral("更多操作"),
                        .onTap = [this] { TaskGuard::launch(this, openSheet()); },
                        .size = 48});
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StoryDockMenu::setProps(Props props)
{
    m_props = std::move(props);
}

QSize StoryDockMenu::sizeHint() const
{
    return m_button->sizeHint();
}

void StoryDockMenu::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_button->setGeometry(rect());
}

QCoro::Task<> StoryDockMenu::openSheet()
{
    // Qt clears this pointer if the menu is destroyed while the coroutine waits for the sheet.
    QPointer<StoryDockMenu> self(this);
    // The sheet's own tap sound; the button's tap has played one already.
    Sfx::tap();
    const StoryTheme theme = currentTheme(this);
    // A copy, so a setProps() call while the sheet is open leaves its buttons as they are.
    const QList<Item> items = m_props.items;
    BottomSheet::Options options;
    options.barrierColor = T::kBarrier;
    options.scrollControlled = true;
    options.maxHeightFactor = kSheetHeight;
    using Action = std::function<void()>;
    auto task = showModalBottomSheet<Action>(
        this,
        [theme, items](SheetHandle<Action> sheet) -> QWidget * {
            auto *content = new StoryDockMenuSheet(
                items, [sheet](Action action) { sheet.close(std::move(action)); }, [sheet] { sheet.dismiss(); });
            return new SheetFrame(theme, content);
        },
        options);
    const std::optional<Action> chosen = co_await std::move(task);
    // The action belongs to the screen that holds the menu: run it only while that is still there.
    if (!self)
        co_return;
    // Two checks: a dismissed sheet gives no value, and an item may carry an empty function, which
    // would throw when called.
    if (chosen && *chosen)
        (*chosen)();
}

// ------------------------------------------------------------------ sheet

StoryDockMenuSheet::StoryDockMenuSheet(QList<StoryDockMenu::Item> items,
                                       std::function<void(std::function<void()>)> choose, std::function<void()> close,
                                       QWidget *parent)
    : Widget(parent)
    , m_items(std::move(items))
    , m_close(new RoundButton({.icon = KI::close, .label = QStringLiteral("关闭更多操作"), .onTap = close, .size = 44},
                              this))
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const StoryDockMenu::Item item = m_items.at(i);
        // The handler holds its own copies of the callback and the action, so it doesn't depend on
        // m_items.
        auto *button = new KidButton({.label = item.label,
                                      .kind = i == 0 ? KidButtonKind::cream : KidButtonKind::quiet,
                                      .onTap = [choose, action = item.action] { choose(action); },
                                      .fullWidth = true},
                                     this);
        m_buttons << button;
    }
    requestBuild();
}

// A content width of 464 with 5 items gives two columns; 464 with 3, or 459 with 5, gives one.
bool StoryDockMenuSheet::twoColumns(qreal contentWidth, int items)
{
    return contentWidth >= 460 && items >= 4;
}

// Walks the buttons row by row and returns the height used, moving widgets only when apply is set.
// With 5 buttons 46 high at width 464, the columns are 228 wide and the three rows take 46 + 8 +
// 46 + 8 + 46 = 154.
int StoryDockMenuSheet::arrange(int width, bool apply) const
{
    TextPainter title(
        {.text = kStoryDockMenuTitle, .style = T::fun(T::Type::title), .maxLines = 1, .textScale = media().textScale});
    title.layout();
    const QSize close = m_close->sizeHint();
    const int head = std::max(qCeil(title.height()), close.height());
    if (apply)
        m_close->setGeometry(width - close.width(), (head - close.height()) / 2, close.width(), close.height());
    int y = head + kStoryDockMenuTitleGap;
    const bool two = twoColumns(width, int(m_buttons.size()));
    const int columnWidth = two ? (width - kSpacing) / 2 : width;
    int rowHeight = 0;
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        QWidget *button = m_buttons.at(i);
        const int h = button->hasHeightForWidth() ? button->heightForWidth(columnWidth) : button->sizeHint().height();
        const int column = two ? int(i % 2) : 0;
        if (apply)
            button->setGeometry(column * (columnWidth + kSpacing), y, columnWidth, h);
        rowHeight = std::max(rowHeight, h);
        // A row ends at its second column or at the last button, and in one column after each
        // button. The next row starts below the taller of the pair; no spacing follows the last.
        if (!two || column == 1 || i + 1 == m_buttons.size()) {
            y += rowHeight + (i + 1 == m_buttons.size() ? 0 : kSpacing);
            rowHeight = 0;
        }
    }
    return y;
}

int StoryDockMenuSheet::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize StoryDockMenuSheet::sizeHint() const
{
    return {460, heightForWidth(460)};
}

// Button sizes are set before arrange() because the heights depend on them. Starting from a
// button's current props keeps its label and tap handler. The cast holds because m_buttons is
// filled only with KidButtons, in the constructor.
void StoryDockMenuSheet::build()
{
    const bool two = twoColumns(width(), int(m_buttons.size()));
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        auto *button = static_cast<KidButton *>(m_buttons.at(i));
        KidButton::Props props = button->props();
        props.minHeight = two ? 46 : 48;
        props.fontSize = two ? T::Type::body : T::Type::bodyLarge;
        button->setProps(props);
    }
    arrange(width(), true);
    markNeedsPaint();
}

void StoryDockMenuSheet::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    // A new width can cross the two-column limit, which changes the buttons' own props, so a build
    // is needed besides the direct arrange().
    requestBuild();
    arrange(width(), true);
}

void StoryDockMenuSheet::paint(QPainter &painter)
{
    TextPainter title(
        {.text = kStoryDockMenuTitle, .style = T::fun(T::Type::title), .maxLines = 1, .textScale = media().textScale});
    const QSize close = m_close->sizeHint();
    // Leaves 8 between the title and the close button. The head height must be computed as in
    // arrange(), or the two would no longer share a centre line.
    title.layout(std::max(0, width() - close.width() - 8));
    const int head = std::max(qCeil(title.height()), close.height());
    title.paint(painter, QPointF(0, (head - title.height()) / 2));
}
