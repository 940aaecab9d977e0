#pragma once

#include <QLayout>
#include <QList>

// A wrapping row layout: items stand left to right at their size hints
// (never wider than the layout), separated by spacing(); when the next item
// does not fit, a new run starts runSpacing() below the tallest item of the
// previous run. Runs are aligned by the horizontal part of alignment()
// (left, centre, right; Qt::AlignJustify spreads the free space between the
// items), items within a run by the vertical part (top, centre, bottom).
// An item that expands horizontally takes a run of its own at full width.
// The layout's height follows its width (heightForWidth).
class FlowLayout : public QLayout
{
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    // Horizontal gap between items of a run (default 0).
    void setSpacing(int spacing) override;
    int spacing() const override { return m_spacing; }
    // Vertical gap between runs (default 0).
    void setRunSpacing(int spacing);
    [[nodiscard]] int runSpacing() const { return m_runSpacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // The item rectangles for a given outer rectangle (what setGeometry applies).
    [[nodiscard]] QList<QRect> arrange(const QRect &rect) const;

private:
    QList<QLayoutItem *> m_items;
    int m_spacing = 0;
    int m_runSpacing = 0;
};
