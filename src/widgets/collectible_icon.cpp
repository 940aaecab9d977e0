/*
 * Shows one pictogram, chosen by a text key, in a widget fixed to the size of that icon. The
 * constructor and setProps() round the icon's box up to whole pixels for the widget, and paint()
 * works out the same box again to centre the icon in what rounding added.
 */
#include "widgets/collectible_icon.h"

#include "ui/semantics.h"

#include <QHash>
#include <QPainter>
#include <QtMath>

CollectibleIcon::CollectibleIcon(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    // Mouse events pass to whatever lies beneath and the node is hidden, so a surrounding widget
    // has to supply any tap handling and spoken label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    const QSizeF box = KidIcon::boxSize(iconFor(m_props.collectible.icon), m_props.size);
    setFixedSize(qCeil(box.width()), qCeil(box.height()));
}

void CollectibleIcon::setProps(Props props)
{
    m_props = std::move(props);
    // The box depends on both icon and size, so a change of either needs a new fixed size.
    const QSizeF box = KidIcon::boxSize(iconFor(m_props.collectible.icon), m_props.size);
    setFixedSize(qCeil(box.width()), qCeil(box.height()));
    markNeedsPaint();
}

KI CollectibleIcon::iconFor(const QString &key)
{
    // Built once, on the first call. Keys must match exactly, case included: "leaf" finds its
    // icon, "Leaf" falls back to the star.
    static const QHash<QString, KI> icons{
        {QStringLiteral("☾"), KI::moon},
        {QStringLiteral("✦"), KI::star},
        {QStringLiteral("leaf"), KI::leaf},
        {QStringLiteral("book"), KI::book},
        {QStringLiteral("boat"), KI::boat},
        {QStringLiteral("paw"), KI::paw},
        {QStringLiteral("umbrella"), KI::umbrella},
        {QStringLiteral("wand"), KI::wand},
        {QStringLiteral("heart"), KI::heartFilled},
        {QStringLiteral("plus"), KI::plus},
        {QStringLiteral("sparkles"), KI::sparkles},
        {QStringLiteral("crown"), KI::crown},
    };
    return icons.value(key, KI::star);
}

QSize CollectibleIcon::sizeHint() const
{
    const QSizeF box = KidIcon::boxSize(iconFor(m_props.collectible.icon), m_props.size);
    return {qCeil(box.width()), qCeil(box.height())};
}

void CollectibleIcon::paint(QPainter &painter)
{
    const KI icon = iconFor(m_props.collectible.icon);
    const QSizeF box = KidIcon::boxSize(icon, m_props.size);
    KidIcon::paintIcon(painter, icon, m_props.size, m_props.color,
                       QPointF((width() - box.width()) / 2, (height() - box.height()) / 2));
}
