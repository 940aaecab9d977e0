#include "widgets/kid_modal.h"

#include "core/layout.h"
#include "theme/tokens.h"
#include "ui/paint/box_decoration.h"
#include "widgets/preferred_size.h"

#include <QPainter>
#include <QtMath>

namespace {

const QColor kScrim(0x12, 0x0E, 0x20, 191);
constexpr qreal kScrimPadding = 18;
constexpr qreal kMaxWidth = 520;
constexpr qreal kKidModalGap = 19;

BoxDecoration panelDecoration()
{
    return T::sticker(Qt::transparent, 7, 30,
                      {.gradient = Gradient::vertical(QColor(0x4A, 0x3A, 0x70), QColor(0x33, 0x27, 0x53)),
                       .ledge = QColor(0x1E, 0x15, 0x30)});
}

int heightOf(const QWidget *child, int width)
{
    return preferredHeight(child, width);
}

}  // namespace

KidModal::KidModal(Props props, QWidget *parent)
    : Widget(parent)
{
    setOverflowBoundary(this);
    for (QWidget *child : props.children) {
        child->setParent(this);
        m_children << child;
    }
    requestBuild();
}

void KidModal::setProps(Props props)
{
    for (const auto &old : m_children) {
        if (old && !props.children.contains(old.data()))
            delete old.data();
    }
    m_children.clear();
    for (QWidget *child : props.children) {
        child->setParent(this);
        child->show();
        m_children << child;
    }
    requestBuild();
}

QMarginsF KidModal::padding() const
{
    return layoutOf(this) == DeviceLayout::phone ? QMarginsF(9, 18, 9, 18) : QMarginsF(25, 25, 25, 25);
}

qreal KidModal::columnHeight(qreal width) const
{
    qreal h = 0;
    int n = 0;
    for (const auto &child : m_children) {
        if (!child)
            continue;
        h += heightOf(child, qFloor(width));
        ++n;
    }
    return h + kKidModalGap * std::max(0, n - 1);
}

QRectF KidModal::panelRect() const
{
    const QRectF area = QRectF(rect()).adjusted(kScrimPadding, kScrimPadding, -kScrimPadding, -kScrimPadding);
    const QMarginsF pad = padding();
    const qreal w = std::min(area.width(), kMaxWidth);
    const qreal h = std::min(area.height(), columnHeight(w - pad.left() - pad.right()) + pad.top() + pad.bottom());
    return QRectF(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
}

QSize KidModal::sizeHint() const
{
    const qreal w = kMaxWidth + 2 * kScrimPadding;
    const QMarginsF pad = padding();
    return {qCeil(w), qCeil(columnHeight(kMaxWidth - pad.left() - pad.right()) + pad.top() + pad.bottom() +
                            2 * kScrimPadding)};
}

void KidModal::build()
{
    place();
    markNeedsPaint();
}

void KidModal::place()
{
    const QRectF panel = panelRect();
    const QMarginsF pad = padding();
    const qreal w = panel.width() - pad.left() - pad.right();
    qreal y = panel.top() + pad.top();
    for (const auto &child : m_children) {
        if (!child)
            continue;
        const int h = heightOf(child, qFloor(w));
        child->setGeometry(QRectF(panel.left() + pad.left(), y, w, h).toRect());
        y += h + kKidModalGap;
    }
}

void KidModal::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void KidModal::paint(QPainter &painter)
{
    painter.fillRect(rect(), kScrim);
    panelDecoration().paint(painter, panelRect());
}
