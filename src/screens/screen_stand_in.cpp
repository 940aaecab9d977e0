/*
 * Paints a screen's name above rows of argument names and values, and offers the same rows as
 * accessible text. A subclass turns its values into strings with text() and hands them to
 * setArguments(), which replaces the former list.
 */
#include "screens/screen_stand_in.h"

#include "theme/tokens.h"

#include <QPainter>

ScreenStandIn::ScreenStandIn(QString screenName, QWidget *parent)
    : Widget(parent)
    , m_screenName(std::move(screenName))
{
    setObjectName(m_screenName);
    setAccessibleName(m_screenName);
    requestBuild();
}

QString ScreenStandIn::text(const std::optional<QString> &value)
{
    // The quotes keep an empty string apart from an absent value.
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("(none)");
}

// A bare string literal passed to text() would convert to bool and land here; wrap it in a
// QString.
QString ScreenStandIn::text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void ScreenStandIn::setArguments(QList<Argument> arguments)
{
    m_arguments = std::move(arguments);
    QStringList lines;
    for (const auto &[name, value] : m_arguments)
        lines.append(name + QStringLiteral(" = ") + value);
    setAccessibleDescription(lines.join(QLatin1Char('\n')));
    markNeedsPaint();
}

void ScreenStandIn::paint(QPainter &painter)
{
    painter.fillRect(rect(), T::kPlainPage);
    painter.setPen(T::kInk);
    QFont title = painter.font();
    title.setPixelSize(28);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(32, 32, width() - 64, 44), Qt::AlignLeft | Qt::AlignVCenter, m_screenName);
    // Copied after the title font was set on the painter, so bold has to be switched off again.
    QFont body = painter.font();
    body.setPixelSize(16);
    body.setBold(false);
    painter.setFont(body);
    int y = 92;
    for (const auto &[name, value] : m_arguments) {
        painter.drawText(QRect(32, y, width() - 64, 24), Qt::AlignLeft | Qt::AlignVCenter,
                         name + QStringLiteral(" = ") + value);
        y += 26;
    }
}
