#pragma once

#include "screens/parent/overview_parts.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class AdultCard;
class AdultRoundButton;
class AdultScaffold;
class AppState;
class AudioPlayer;
class ChildLine;
class H3;
class TextBlock;
class WorkItem;

// One golden quote: the child's words, where they come from and the address
// of the child's recording (none when there is no upload).
struct GoldenQuote
{
    std::optional<QString> bookId;  // only in quotes built here
    QString bookTitle;
    QString pageId;
    int pageIndex = 1;
    QString text;
    std::optional<QString> recordingUrl;
    bool operator==(const GoldenQuote &) const = default;
};

// The landing page of the parent area ("/parent/overview", tab "overview"):
// the active child's row (opens the child picker), today's use against the
// limit, the week's growth (books, spoken characters, new words, the
// four-week trend), the golden quotes with the child's recordings on the
// page's own player, and the latest finished work. Figures come from the
// server's progress reply where it has them, else from the local state.
class ParentOverviewScreen : public Widget
{
    Q_OBJECT
public:
    // The figures on show.
    struct Figures
    {
        int seconds = 0;
        int limit = 0;
        int extension = 0;
        int booksThisWeek = 0;
        int spokenChars = 0;
        QStringList newWords;
        std::optional<QString> latestQuote;

        [[nodiscard]] int minutes() const { return seconds / 60; }
        [[nodiscard]] int cap() const { return limit + extension; }
        // Today's bar: minutes against the cap, 0..1 (a cap of 0 is full once used).
        [[nodiscard]] double fraction() const;
    };

    explicit ParentOverviewScreen(QWidget *parent = nullptr);
    ~ParentOverviewScreen() override;

    [[nodiscard]] const std::optional<QJsonObject> &serverProgress() const { return m_serverProgress; }
    [[nodiscard]] const std::optional<QString> &playingPageId() const { return m_playingPageId; }

    [[nodiscard]] Figures figures() const;
    [[nodiscard]] QList<GoldenQuote> quotes() const;
    [[nodiscard]] QList<TrendWeek> trend() const;

    // Plays the recording behind a quote, or stops it when it is the one playing.
    QCoro::Task<> playQuote(QString pageId, std::optional<QString> recordingUrl);
    // The child picker sheet.
    QCoro::Task<> pickChild();
    // Pull to refresh: everything, then the figures.
    QCoro::Task<> refresh();

    // Parts, for tests.
    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] ChildLine *childRow() const { return m_childRow; }
    [[nodiscard]] TextBlock *todayFigure() const { return m_todayFigure; }
    [[nodiscard]] UsageBar *usageBar() const { return m_usageBar; }
    [[nodiscard]] QList<Stat *> stats() const { return m_stats; }
    [[nodiscard]] WordChips *wordChips() const { return m_words; }
    [[nodiscard]] AdultCard *quotesCard() const { return m_quotesCard; }
    [[nodiscard]] QList<AdultRoundButton *> quoteButtons() const;
    [[nodiscard]] WorkItem *latestWork() const;

protected:
    void build() override;

private:
    [[nodiscard]] AppState *state();
    void load(AppState *app);
    QCoro::Task<> fetchProgress(QString childId);
    QCoro::Task<> refreshNow();
    void buildQuotes(const QList<GoldenQuote> &quotes);
    void buildLatest(AppState *app, const Figures &figures);
    void quoteEnded(const QString &pageId, bool failed);

    QPointer<AppState> m_watched;
    std::optional<QJsonObject> m_serverProgress;
    std::optional<QString> m_loadedChildId;
    std::unique_ptr<AudioPlayer> m_quotePlayer;
    std::optional<QString> m_playingPageId;
    QMetaObject::Connection m_playEnd;
    QMetaObject::Connection m_playFail;
    QString m_quotesShown;
    QString m_latestShown;

    AdultScaffold *m_scaffold;
    ChildLine *m_childRow;
    TextBlock *m_todayFigure;
    TextBlock *m_todayCap;
    UsageBar *m_usageBar;
    QList<Stat *> m_stats;
    WordChips *m_words;
    WeeklyTrendChart *m_trendChart;
    AdultCard *m_quotesCard;
    QWidget *m_quoteList;
    AdultCard *m_latestCard;
};
