#include "app/router_error_page.h"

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
    painter.fillRect(rect(), QColor(0xFF, 0xF8, 0xEE));
    painter.setPen(QColor(0x2A, 0x1B, 0x38));
    QFont font = painter.font();
    font.setPixelSize(20);
    painter.setFont(font);
    const QRect box = rect().adjusted(32, 32, -32, -32);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("页面不存在\n%1\n%2").arg(m_location, m_reason));
}
