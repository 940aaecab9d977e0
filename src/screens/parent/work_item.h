#pragma once

#include "data/book.h"
#include "screens/parent/tap_area.h"

#include <QString>

#include <functional>
#include <optional>

class AdultArt;
class TextBlock;

// The parent area's book card (works list and overview): the cover, the
// title (or "没讲完的故事") with either a quote of the child's words under a
// small label (showQuote) or a status line, and a chevron. The whole card is
// one button announced by the title, or "草稿" without one.
class WorkItem : public TapArea
{
    Q_OBJECT
public:
    struct Props
    {
        BookPtr book;
        bool showQuote = false;
        // Given by the caller; none lets the card take it from the featured page.
        std::optional<QString> latestQuote;
        std::function<void()> onTap;
        std::optional<QString> status;
    };

    static constexpr qreal kMinHeight = 62;
    static constexpr qreal kCoverSize = 62;
    static constexpr qreal kCoverSlot = 68;
    static constexpr qreal kRadius = 9;

    explicit WorkItem(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The second page of two or more, the only page of one, none without pages.
    [[nodiscard]] static const StoryPage *featuredPage(const Book &book);
    // The quote shown: latestQuote, else the featured page's words.
    [[nodiscard]] QString quote() const;
    // The small line over the quote: "孩子选的点子" or "孩子原话".
    [[nodiscard]] QString quoteLabel() const;
    [[nodiscard]] QString shownTitle() const;
    [[nodiscard]] QString semanticLabel() const;
    [[nodiscard]] QString detailText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    AdultArt *m_cover;
    TextBlock *m_title;
    TextBlock *m_label;
    TextBlock *m_detail;
    QWidget *m_chevron;
};
