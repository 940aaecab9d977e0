#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

class AdultScaffold;
class AppState;
class Soft;
class WorkItem;
class WorksFilter;

// The parent's list of the active child's books and drafts ("/parent/works",
// tab "works"): filter chips, then one card per book, newest first, each
// opening the book's detail page. Rebuilds on every notification of the
// application state; the filter lives as long as the page.
class WorksScreen : public Widget
{
    Q_OBJECT
public:
    enum Filter { all = 0, finished = 1, drafts = 2 };

    explicit WorksScreen(QWidget *parent = nullptr);

    [[nodiscard]] int filter() const { return m_filter; }
    void setFilter(int filter);

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] WorksFilter *filterChips() const { return m_chips; }
    [[nodiscard]] QList<WorkItem *> items() const;
    [[nodiscard]] Soft *emptyNote() const { return m_empty; }

    // "草稿 · n 页" or "已完成 · n 页".
    [[nodiscard]] static QString statusOf(int pageCount, bool draft);

protected:
    void build() override;

private:
    QCoro::Task<> refresh();
    [[nodiscard]] AppState *state();

    int m_filter = all;
    QPointer<AppState> m_watched;
    QString m_shown;  // what the cards show now, to rebuild them only on a change
    AdultScaffold *m_scaffold;
    WorksFilter *m_chips;
    Soft *m_empty;
    QWidget *m_list;
};
