/*
 * Places a wrapping row of choices and lays one child widget over each to receive taps and carry
 * its accessibility node. setChoices() stores the sizes and the callback, adjusts the number of
 * targets, then asks for placement, new geometry and a repaint. Placement, height and painting all
 * take their rectangles from arrange(), so a tap lands on the choice that is drawn there.
 */
#include "widgets/choice_chips_p.h"

#include "ui/semantics.h"
#include "ui/tap_handler.h"

#include <QtMath>

ChoiceChips::ChoiceChips(QWidget *parent)
    : Widget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChoiceChips::setChoices(const QList<QSizeF> &sizes, const QStringList &labels, const QList<bool> &chosen,
                             std::function<void(int)> onTap)
{
    m_sizes = sizes;
    m_onTap = std::move(onTap);
    // Targets are kept between calls and only added or removed at the end, because each tap
    // handler has captured its index i. Removing one from the middle would leave later handlers
    // reporting the wrong choice.
    while (m_targets.size() > sizes.size())
        delete m_targets.takeLast();
    while (m_targets.size() < sizes.size()) {
        const int i = int(m_targets.size());
        auto *target = new QWidget(this);
        target->setObjectName(QStringLiteral("choice"));
        new TapHandler(target, [this, i] {
            if (m_onTap) {
                auto tap = m_onTap;  // a copy: the tap may rebuild these chips
                tap(i);
            }
        });
        target->show();
        m_targets << target;
    }
    // Semantics are set again on kept targets too, since labels and chosen flags may have changed.
    // Lists shorter than sizes are allowed: value(i) then gives an empty label and false.
    for (int i = 0; i < m_targets.size(); ++i) {
        Semantics::set(m_targets.at(i), {.role = QAccessible::Button,
                                         .label = labels.value(i),
                                         .toggled = chosen.value(i),
                                         .onTap = [this, i] {
                                             if (m_onTap) {
                                                 auto tap = m_onTap;
                                                 tap(i);
                                             }
                                         }});
    }
    placeTargets();
    updateGeometry();
    markNeedsPaint();
}

QList<QRectF> ChoiceChips::arrange(qreal width) const
{
    QList<QRectF> out;
    qreal x = 0;
    qreal y = 0;
    qreal runHeight = 0;
    for (const QSizeF &size : m_sizes) {
        // x > 0 keeps a choice wider than the row on its current line instead of leaving an empty
        // one above it. With width 100 and sizes 50x20, 40x20, 30x20, the second starts at 59 and
        // ends at 99; the third would start at 108, so it moves to x 0, y 29.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += runHeight + kSpacing;
            runHeight = 0;
        }
        out << QRectF(QPointF(x, y), size);
        x += size.width() + kSpacing;
        runHeight = std::max(runHeight, size.height());
    }
    return out;
}

QRectF ChoiceChips::choiceRect(int i) const
{
    // An index out of range gives an empty rectangle.
    return arrange(width()).value(i);
}

void ChoiceChips::placeTargets()
{
    const QList<QRectF> rects = arrange(width());
    for (int i = 0; i < m_targets.size(); ++i)
        m_targets.at(i)->setGeometry(rects.value(i).toAlignedRect());
}

void ChoiceChips::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    placeTargets();
}

QSize ChoiceChips::sizeHint() const
{
    // The preferred width is that of a single unwrapped row: widths 50 and 40 give 50 + 40 + 9 =
    // 99.
    qreal w = 0;
    for (const QSizeF &size : m_sizes)
        w += size.width();
    w += kSpacing * std::max<qsizetype>(0, m_sizes.size() - 1);
    return QSize(qCeil(w), heightForWidth(qCeil(w)));
}

int ChoiceChips::heightForWidth(int width) const
{
    qreal bottom = 0;
    for (const QRectF &r : arrange(width))
        bottom = std::max(bottom, r.bottom());
    return qCeil(bottom);
}

void ChoiceChips::paint(QPainter &painter)
{
    const QList<QRectF> rects = arrange(width());
    for (int i = 0; i < rects.size(); ++i)
        paintChoice(painter, i, rects.at(i));
}
