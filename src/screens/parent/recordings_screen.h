#pragma once

#include "ui/widget.h"

#include <QPointer>
#include <QString>

class AdultScaffold;
class AppState;
class QWidget;
class RowGroup;
class Soft;
struct Book;
struct StoryPage;

// The child's kept voice recordings ("/parent/settings/privacy/recordings"):
// one row per page with a recording, the active child's books newest first and
// pages in order; a row opens that recording's delete confirmation, which
// comes back here. Rebuilds on every notification.
class RecordingsScreen : public Widget
{
    Q_OBJECT
public:
    explicit RecordingsScreen(QWidget *parent = nullptr);

    // "<title, or 草稿> · 第 <n> 页".
    [[nodiscard]] static QString rowTitle(const Book &book, const StoryPage &page);
    // "<mm>:<ss> · 删除这段录音".
    [[nodiscard]] static QString rowSubtitle(int seconds);
    // The delete confirmation of one recording, returning to this page.
    [[nodiscard]] static QString deleteLocation(const QString &bookId, const QString &pageId);

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] Soft *note() const { return m_note; }
    // The list, or nullptr while no recording is kept.
    [[nodiscard]] RowGroup *rows() const { return m_rows; }
    // The "没有保存的录音。" card, shown while no recording is kept.
    [[nodiscard]] QWidget *emptyCard() const { return m_empty; }

protected:
    void build() override;

private:
    [[nodiscard]] AppState *state();

    QPointer<AppState> m_watched;
    QString m_shown;
    bool m_built = false;
    AdultScaffold *m_scaffold;
    Soft *m_note;
    QWidget *m_holder;
    RowGroup *m_rows = nullptr;
    QWidget *m_empty;
};
