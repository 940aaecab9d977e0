#pragma once

#include "ui/widget.h"

#include <QPointer>

class AdultButton;
class AdultScaffold;
class AppState;
class RowGroup;
class Soft;

// The family's child profiles ("/parent/children", tab "children"): one row
// per child opening its editor, "添加孩子" while fewer than three exist, the
// count, and the family-voice card. Rebuilds on every notification.
class ChildrenScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kMaxChildren = 3;

    explicit ChildrenScreen(QWidget *parent = nullptr);

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] RowGroup *rows() const { return m_rows; }
    [[nodiscard]] AdultButton *addButton() const { return m_add; }
    [[nodiscard]] Soft *countNote() const { return m_count; }

protected:
    void build() override;

private:
    [[nodiscard]] AppState *state();

    QPointer<AppState> m_watched;
    QString m_shown;
    AdultScaffold *m_scaffold;
    QWidget *m_rowsHolder;
    RowGroup *m_rows = nullptr;
    AdultButton *m_add;
    Soft *m_count;
};
