#pragma once

#include "data/book.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/widget.h"
#include "widgets/draft_copy.h"
#include "widgets/draft_cover_role.h"
#include "widgets/draft_cover_sync.h"
#include "widgets/draft_shelf_place.h"
#include "widgets/kid_button.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class AnimationController;
class AppState;
class BookCover;
class RoundButton;
class StoryPromptLine;
class StoryThemeWatch;

// Opens a draft from a child-side screen that lives at `screenPath` (the home
// screen, the shelf): nothing once the screen has left its path or without a
// state; the rest page when the day's time is used up; otherwise, one at a
// time (`busy`, the screen's own flag, set while it runs), the draft's latest
// version, then `location` with `extra` when it is still a draft and the
// screen still stands at its path. The draft's save message goes as it opens.
QCoro::Task<> openDraftFrom(QWidget *screen, QString screenPath, bool &busy, BookPtr draft, QString location,
                            QVariant extra = {});

// The step text of a draft's tile: where its telling goes on.
[[nodiscard]] QString draftStepLabel(const Book &book);
// The sync badge of a tile: none in demonstration mode and for finished
// books; newer when a kept copy exists or another device moved the draft on,
// pending with unsynced changes, synced with a server revision.
[[nodiscard]] std::optional<DraftCoverSync> draftSyncBadge(const AppState &state, const Book &book);

// The colours of the shelf that no theme gives.
struct ShelfLook
{
    // The glow around a finished book that just arrived.
    inline static const QColor kFinishedGlow = T::kSun;
    // The filled heart of a favourite.
    inline static const QColor kFavoriteHeart = KidPalette::kFavoriteHeart;
};

// The grid's fixed tile sizes for a layout class, and where rows stand.
struct ShelfGrid
{
    static constexpr qreal kInsetX = 3;
    static constexpr qreal kInsetTop = 5;
    static constexpr qreal kInsetBottom = 12;
    // The button row under a cover and the space after it.
    static constexpr qreal kButtonRow = 64;
    static constexpr qreal kRowTail = 4;

    int columns = 4;
    qreal aspect = 0.8;  // cover width / height
    qreal columnGap = 18;
    qreal rowGap = 18;
    qreal underCover = 10;

    [[nodiscard]] static ShelfGrid forLayout(DeviceLayout layout);

    [[nodiscard]] qreal coverWidth(qreal gridWidth) const;
    [[nodiscard]] qreal coverHeight(qreal gridWidth) const;
    [[nodiscard]] qreal tileHeight(qreal gridWidth) const;
    [[nodiscard]] int rows(int count) const;
    // The whole grid's height, insets included.
    [[nodiscard]] qreal contentHeight(int count, qreal gridWidth) const;
    // Where tile `index` stands in the grid.
    [[nodiscard]] QRectF tileRect(int index, qreal gridWidth) const;
    // The indices [first, last) of the tiles of the rows that reach into the
    // span top..bottom of the grid (of count tiles).
    [[nodiscard]] std::pair<int, int> indicesBetween(qreal top, qreal bottom, int count, qreal gridWidth) const;
    // The scroll offset the grid opens at: the place's offset within the
    // grid's range, moved only as far as needed to show the whole cover of
    // the place's draft when it is shown. 0 without a place.
    [[nodiscard]] qreal initialOffset(const QStringList &shownIds, const std::optional<DraftShelfPlace> &place,
                                      qreal gridWidth, qreal viewportHeight) const;
};

// The glow around a cover that just arrived on the shelf: a rounded border
// in the glow colour with a soft shadow, over the cover and past its edges,
// never taking touches. It starts once, when `active` and the page has come
// in, runs 1250 ms (also under reduce motion, then at full strength) and
// tells onStart when it starts.
class ShelfArrival : public Widget
{
    Q_OBJECT
public:
    static constexpr int kGlowMs = 1250;
    static constexpr qreal kRadius = 16;
    static constexpr qreal kBorder = 3.5;
    static constexpr qreal kBlur = 12;
    static constexpr qreal kSpread = 1;

    struct Props
    {
        QColor color;
        bool active = true;
        std::function<void()> onStart;
    };

    explicit ShelfArrival(Props props, QWidget *parent = nullptr);
    void setProps(Props props);

    // The border's alpha (0..1) at a value of the glow, with or without motion.
    [[nodiscard]] static qreal alphaAt(double t, bool reduceMotion);
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool glowing() const;
    [[nodiscard]] AnimationController *motion() const { return m_motion; }
    [[nodiscard]] QColor color() const { return m_props.color; }

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void afterFirstShow() override;

private:
    void waitForLanding();
    void start();

    Props m_props;
    AnimationController *m_motion;
    bool m_started = false;
    bool m_waiting = false;
};

// One book on the shelf: its cover and, under it, the wide button that opens
// it and, for a finished book, the favourite heart.
class ShelfTile : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        BookPtr book;
        qreal aspect = 0.8;
        qreal underCover = 10;
        std::optional<DraftCoverRole> role;
        std::optional<DraftCoverSync> sync;
        // The cover flies between screens under this tag (none: no flight).
        QString heroTag;
        // A glow colour for an arriving cover.
        std::optional<QColor> arrival;
        bool arrivalActive = false;
        std::function<void()> onArrivalStart;
        std::function<void()> onCover;
        std::function<void()> onOpen;
        std::function<void()> onFavorite;
    };

    explicit ShelfTile(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] BookCover *cover() const { return m_cover; }
    [[nodiscard]] KidButton *openButton() const { return m_open; }
    [[nodiscard]] RoundButton *heart() const { return m_heart; }
    [[nodiscard]] ShelfArrival *arrival() const { return m_arrival; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    // Keeps the open button's label whole on one line at `width`.
    void fitOpenButton(qreal width);

    Props m_props;
    BookCover *m_cover;
    KidButton *m_open;
    // The open button as build() makes it, before fitOpenButton().
    KidButton::Props m_openProps;
    RoundButton *m_heart;
    QPointer<ShelfArrival> m_arrival;
};

// The save message of the shelf: the guide's picture with the message (a tap
// says it again) and up to two choices for a draft changed on two devices,
// on a panel in the theme's colours. A live region.
class ShelfFeedbackPanel : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kRadius = 18;
    static constexpr qreal kWrapWidth = 460;

    struct Props
    {
        QString message;
        std::function<void()> onSpeak;
        // Each choice shows only with its action.
        std::function<void()> onOpenLatest;
        std::function<void()> onKeepMine;
        // Keep room for two lines of the message (the returned draft's message).
        bool reserveTwoLines = false;
    };

    explicit ShelfFeedbackPanel(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] StoryPromptLine *keepMineButton() const { return m_keepMine; }
    // The choices stand under the message (narrow panel) rather than after it.
    [[nodiscard]] bool wrapped() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] qreal messageSize() const;
    [[nodiscard]] qreal messageMinHeight() const;
    // Places the parts for a width (when apply) and returns the height.
    int arrange(int width, bool apply) const;

    Props m_props;
    StoryPromptLine *m_message;
    StoryPromptLine *m_openLatest;
    StoryPromptLine *m_keepMine;
    StoryThemeWatch *m_theme;
};
