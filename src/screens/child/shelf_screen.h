#pragma once

#include "data/book.h"
#include "data/draft_sync.h"
#include "screens/child/shelf_parts.h"
#include "ui/widget.h"
#include "widgets/draft_shelf_place.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>

#include <optional>

class AppState;
class KidButton;
class KidHeader;
class KidScene;
class QScrollArea;
class TextBlock;

// The child's bookshelf: drafts and finished books of the active child as a
// grid of covers, on two tabs (everything the child made, the favourites).
// A draft opens on the story screen with its cover flying in; a finished book
// is read, or becomes the start of a sequel or of a new ending. A draft the
// story screen just saved comes back in view, glowing, with its save message
// spoken, and the grid where the child left it.
//
// The screen holds view state only; every lasting change goes through
// AppState. Opening a draft, the finished book's choice and keeping a copy
// run one at a time.
class ShelfScreen : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        bool favorites = false;
        // A finished book that just arrived (from the reader).
        std::optional<QString> book;
        // A draft copy that was just made (a kept copy of a conflict).
        std::optional<QString> copy;
        std::optional<DraftShelfPlace> place;
        // The draft the story screen just saved.
        std::optional<QString> returnedDraft;
    };

    // The choices of a finished book.
    enum class Choice { read, sequel, ending };

    explicit ShelfScreen(Props props, QWidget *parent = nullptr);
    ~ShelfScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    // A new visit with other arguments (another tab) on the same screen.
    void setProps(Props props);

    // The covers of a tab in shown order (pure; see the class comment).
    [[nodiscard]] static QList<BookPtr> shownBooks(const AppState &state, const Props &props);
    // Whether a cover arrives now (glows).
    [[nodiscard]] static bool isArriving(const Book &book, const Props &props);
    // The save message the panel shows.
    [[nodiscard]] static std::optional<DraftSaveFeedback> feedbackFor(const AppState &state, const Props &props);

    // A cover's tap: a draft opens, a finished book offers its choices.
    void tapCover(const BookPtr &book);
    // The tile's wide button: a draft opens, a finished book is read.
    void openCover(const BookPtr &book);
    QCoro::Task<> openDraft(BookPtr draft);
    QCoro::Task<> chooseBook(BookPtr book);
    void readBook(const BookPtr &book);
    void toggleFavorite(const BookPtr &book);
    QCoro::Task<> keepMyDraft(QString bookId);
    void openLatest(const QString &bookId);
    void announceDraftArrival(const QString &bookId);
    void speakSaveFeedback(const DraftSaveFeedback &feedback);

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool arrivalPlayed() const { return m_arrivalPlayed; }
    // The grid's scroll offset now (0 without a grid).
    [[nodiscard]] double scrollOffset() const;
    [[nodiscard]] QStringList shownIds() const { return m_shownIds; }
    // The tile of a shown book; null when it is not shown or its row is not
    // made (the grid makes the tiles of the rows in and near its view).
    [[nodiscard]] ShelfTile *tileFor(const QString &bookId) const { return m_tiles.value(bookId); }
    [[nodiscard]] KidHeader *header() const { return m_header; }
    [[nodiscard]] KidButton *mineTab() const { return m_mineTab; }
    [[nodiscard]] KidButton *favoritesTab() const { return m_favTab; }
    [[nodiscard]] ShelfFeedbackPanel *feedbackPanel() const { return m_panel; }
    [[nodiscard]] QScrollArea *grid() const { return m_scroll; }
    [[nodiscard]] TextBlock *emptyText() const { return m_empty; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] AppState *appState() const;
    void go(const QString &location, QVariant extra = {});
    [[nodiscard]] bool isCurrentRoute() const;
    void arrange();
    void placeGrid();
    // The props of a shown book's tile, as the state has it now.
    [[nodiscard]] ShelfTile::Props tileProps(const BookPtr &book, const AppState &state);
    // Drops the tiles of books no longer shown and brings the others up to date.
    void updateTiles(const AppState &state);
    // Makes the tiles of the rows in view and a screen around it; drops those
    // that have moved further away.
    void showTilesInView();

    Props m_props;
    bool m_busy = false;
    bool m_arrivalPlayed = false;
    bool m_offsetApplied = false;
    QMap<QPair<QString, int>, QString> m_forkKeys;
    QStringList m_shownIds;
    QList<BookPtr> m_shownBooks;
    QHash<QString, int> m_shownIndex;
    // The ids from which the shown child's draft copies were made.
    QSet<QString> m_copiedFrom;

    KidScene *m_scene = nullptr;
    QWidget *m_body = nullptr;
    KidHeader *m_header = nullptr;
    QWidget *m_tabs = nullptr;
    KidButton *m_mineTab = nullptr;
    KidButton *m_favTab = nullptr;
    ShelfFeedbackPanel *m_panel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_gridBody = nullptr;
    TextBlock *m_empty = nullptr;
    QHash<QString, QPointer<ShelfTile>> m_tiles;
};
