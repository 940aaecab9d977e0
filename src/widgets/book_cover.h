#pragma once

#include "data/book.h"
#include "ui/tweened.h"
#include "ui/widget.h"
#include "widgets/draft_cover_role.h"
#include "widgets/draft_cover_sync.h"
#include "widgets/outlined_title.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ArtImage;
class PaintLayer;
class StoryThemeWatch;
class TapHandler;

// A book's tile on the shelf: its cover picture under a dark shade, the
// outlined title at the bottom and, for drafts, either the role badge (which
// copy this is) or a page-count sticker, plus an optional sync badge above
// the title. One button for assistive technologies; a tap shows a short
// splash and calls onTap (no haptic, no sound).
class BookCover : public Widget
{
    Q_OBJECT
public:
    struct DraftBadge
    {
        DraftCoverRole role = DraftCoverRole::latest;
        // The progress line shown as the title; none keeps the title text.
        std::optional<QString> progress;
    };

    struct Props
    {
        BookPtr book;
        std::function<void()> onTap;
        qreal aspectRatio = 0.75;
        std::optional<qreal> titleSize;
        std::optional<QString> actionLabel;
        std::optional<DraftBadge> draftBadge;
        std::optional<DraftCoverSync> sync;
    };

    explicit BookCover(Props props, QWidget *parent = nullptr);
    ~BookCover() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // What the tile shows and says (pure functions of the fields).
    [[nodiscard]] static QString titleText(const Book &book);
    [[nodiscard]] static QString countText(const Book &book);
    [[nodiscard]] static QString semanticLabel(const Props &props);
    // The size of the title in a block of that width.
    [[nodiscard]] qreal titleSize(qreal blockWidth) const;
    // How often the title was stroked (tests).
    [[nodiscard]] int titlePaints() const { return m_title.paints(); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] bool phone() const;
    [[nodiscard]] bool compact() const;
    void place();
    void paintOverlay(QPainter &painter, const QRectF &box);

    Props m_props;
    ArtImage *m_art;
    PaintLayer *m_overlay;
    StoryThemeWatch *m_theme;
    TapHandler *m_tap;
    Tweened<double> m_splash;
    // The title, stroked once and drawn from this until it changes.
    OutlinedTitle::Picture m_title;
};
