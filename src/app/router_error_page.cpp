/*
 * Paints a plain full-page message with a location and the reason given for it, and exposes the
 * heading and location to assistive technology.
 */
#include "app/router_error_page.h"

#include "theme/tokens.h"

#include <QPainter>

RouterErrorPage::RouterErrorPage(QString location, QString reason, QWidget *parent)
    : Widget(parent)
    , m_location(std::move(location))
    , m_reason(std::move(reason))
{
    setAccessibleName(QStringLiteral("页面不存在"));
    setAccessibleDescription(m_location);
    requestBuild();
}

void RouterErrorPage::paint(QPainter &painter)
{
    painter.fillRect(rect(), T::kPlainPage);
    painter.setPen(T::kInk);
    QFont font = painter.font();
    font.setPixelSize(int(T::Type::title));
    painter.setFont(font);
    const QRect box = rect().adjusted(32, 32, -32, -32);
    // The two-argument arg() substitutes in one pass, so a "%2" inside the location stays literal.
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("页面不存在\n%1\n%2").arg(m_location, m_reason));
}
