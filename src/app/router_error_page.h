#pragma once

#include "ui/widget.h"

// The router's own page for a location it cannot show: one that is refused,
// matches no route or keeps redirecting.
class RouterErrorPage : public Widget
{
    Q_OBJECT
public:
    RouterErrorPage(QString location, QString reason, QWidget *parent = nullptr);

    [[nodiscard]] const QString &location() const { return m_location; }
    [[nodiscard]] const QString &reason() const { return m_reason; }

protected:
    void paint(QPainter &painter) override;

private:
    QString m_location;
    QString m_reason;
};
