/*
 * Wraps items into rows in two passes, both in arrange(): the first groups items into runs by
 * width, the second turns each run into rectangles using the alignment. heightForWidth() and
 * setGeometry() both rely on it, so the height reported for a width matches the positions applied
 * at that width. Changes to items or spacing call invalidate() so that Qt asks for the sizes
 * again.
 */
#include "ui/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() hands the item over to its caller, so the destructor deletes each one; it returns
    // nullptr once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setSpacing(int spacing)
{
    m_spacing = spacing;
    invalidate();
}

void FlowLayout::setRunSpacing(int spacing)
{
    m_runSpacing = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets nullptr, so an index out of range must
    // not assert.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QRect> FlowLayout::arrange(const QRect &outer) const
{
    const QMargins margins = contentsMargins();
    const QRect area = outer.marginsRemoved(margins);
    const int available = std::max(0, area.width());

    struct Placed
    {
        int index;
        QSize size;
    };
    QList<QList<Placed>> runs;
    QList<Placed> run;
    int runWidth = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        QLayoutItem *item = m_items.at(i);
        if (item->isEmpty())
            continue;
        const bool full = item->expandingDirections() & Qt::Horizontal;
        int w = full ? available : std::min(item->sizeHint().width(), available);
        // Raises the width to the item's minimum, but not beyond the layout: with 100 available
        // and a hint of 40, a minimum of 60 gives 60 and one of 150 gives 100.
        w = std::max(w, std::min(item->minimumSize().width(), available));
        const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
        const int needed = run.isEmpty() ? w : runWidth + m_spacing + w;
        // With 100 available and spacing 10, widths 40, 40 and 30 need 40, 90 and then 130, so the
        // third item opens a new run. A full-width item closes the current run even before that.
        if (!run.isEmpty() && (needed > available || full)) {
            runs.append(run);
            run.clear();
            runWidth = 0;
        }
        runWidth = run.isEmpty() ? w : runWidth + m_spacing + w;
        run.append({i, QSize(w, h)});
        if (full) {
            runs.append(run);
            run.clear();
            runWidth = 0;
        }
    }
    if (!run.isEmpty())
        runs.append(run);

    // Indexed like m_items; skipped items keep a null rectangle, which the callers test for.
    QList<QRect> rects(m_items.size());
    const Qt::Alignment placement = alignment();
    int y = area.top();
    for (const auto &r : runs) {
        int used = 0;
        int tallest = 0;
        for (const Placed &p : r) {
            used += p.size.width();
            tallest = std::max(tallest, p.size.height());
        }
        const int gaps = int(r.size()) - 1;
        // Two items of 40 in 100 with spacing 10 leave 10 free: justify widens the gap to 20,
        // centre shifts the run by 5, right by 10.
        const int free = available - used - gaps * m_spacing;
        double x = area.left();
        double gap = m_spacing;
        if (placement & Qt::AlignJustify) {
            // A run with a single item has no gap to widen and stays at the left; this also avoids
            // a division by zero.
            if (gaps > 0)
                gap = m_spacing + double(free) / gaps;
        } else if (placement & Qt::AlignHCenter) {
            x += free / 2.0;
        } else if (placement & Qt::AlignRight) {
            x += free;
        }
        for (const Placed &p : r) {
            int top = y;
            if (placement & Qt::AlignVCenter)
                top = y + (tallest - p.size.height()) / 2;
            else if (placement & Qt::AlignBottom)
                top = y + tallest - p.size.height();
            // x stays fractional and is rounded per item, so rounding errors do not add up along
            // the run.
            rects[p.index] = QRect(QPoint(qRound(x), top), p.size);
            x += p.size.width() + gap;
        }
        y += tallest + m_runSpacing;
    }
    return rects;
}

int FlowLayout::heightForWidth(int width) const
{
    // The zero height does no harm, as arrange() reads only the left, top and width of the area.
    const QList<QRect> rects = arrange(QRect(0, 0, width, 0));
    int bottom = 0;
    for (const QRect &r : rects) {
        // QRect::bottom() is top + height - 1, hence the added 1.
        if (!r.isNull())
            bottom = std::max(bottom, r.bottom() + 1);
    }
    const QMargins m = contentsMargins();
    return bottom - m.top() + m.top() + m.bottom();
}

QSize FlowLayout::minimumSize() const
{
    // The largest single minimum is enough for the width, since items can wrap into runs of their
    // own.
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One run of everything: the width the layout would like.
    int w = 0;
    int h = 0;
    int n = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        w += item->sizeHint().width();
        h = std::max(h, item->sizeHint().height());
        ++n;
    }
    if (n > 1)
        w += (n - 1) * m_spacing;
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QRect> rects = arrange(rect);
    for (int i = 0; i < m_items.size(); ++i) {
        if (!rects[i].isNull())
            m_items[i]->setGeometry(rects[i]);
    }
}
