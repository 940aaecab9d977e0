#pragma once

#include "ui/widget.h"

#include <QColor>
#include <QList>
#include <QPointer>

// The child side's modal panel: a dark scrim over the space it is given and,
// centred on it, a violet sticker panel (at most 520 wide) holding the
// children in a column 19 apart. Takes ownership of the children.
// Without the scrim it is the panel alone, the content of a centred modal
// dialog whose barrier is the scrim colour:
//     showModalDialog<R>(this, [](auto dialog) { return new KidModal({.children = …, .scrim = false}); },
//                        {.barrierColor = KidModal::scrimColor(), .maxWidth = KidModal::kMaxWidth});
class KidModal : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QList<QWidget *> children;
        bool scrim = true;
    };

    static constexpr int kMaxWidth = 520;
    [[nodiscard]] static QColor scrimColor();

    explicit KidModal(Props props, QWidget *parent = nullptr);
    void setProps(Props props);

    // The panel's rectangle in this widget's coordinates.
    [[nodiscard]] QRectF panelRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QMarginsF padding() const;
    [[nodiscard]] qreal columnHeight(qreal width) const;
    void place();

    QList<QPointer<QWidget>> m_children;
    bool m_scrim = true;
};
