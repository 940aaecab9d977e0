#pragma once

#include "ui/widget.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

// A wrapping row of tappable choices painted by the owner: it places one
// transparent tap target per choice (9 apart in both directions), each a
// node labelled with its text that carries whether it is chosen. The owner
// paints every choice in paintChoice(). Internal to the parent-area pickers.
class ChoiceChips : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kSpacing = 9;

    [[nodiscard]] int count() const { return int(m_targets.size()); }
    [[nodiscard]] QWidget *target(int i) const { return m_targets.value(i); }
    [[nodiscard]] QRectF choiceRect(int i) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    explicit ChoiceChips(QWidget *parent);

    // Sets the choices: their sizes, semantic labels and chosen flags; a tap calls onTap(i).
    void setChoices(const QList<QSizeF> &sizes, const QStringList &labels, const QList<bool> &chosen,
                    std::function<void(int)> onTap);
    virtual void paintChoice(QPainter &painter, int i, const QRectF &rect) = 0;

    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QList<QRectF> arrange(qreal width) const;
    void placeTargets();

    QList<QSizeF> m_sizes;
    QList<QWidget *> m_targets;
    std::function<void(int)> m_onTap;
};
