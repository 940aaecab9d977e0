#pragma once

#include "ui/widget.h"

#include <QList>
#include <QString>

#include <utility>

// A plain page that names the screen it stands for and the arguments the
// router handed it. Screens whose own work has not landed yet derive from it
// under their real class name, so the route table already builds the right
// class with the right arguments.
class ScreenStandIn : public Widget
{
    Q_OBJECT
public:
    using Argument = std::pair<QString, QString>;

    explicit ScreenStandIn(QString screenName, QWidget *parent = nullptr);

    [[nodiscard]] const QString &screenName() const { return m_screenName; }
    [[nodiscard]] const QList<Argument> &arguments() const { return m_arguments; }

    // Helpers for the arguments' text.
    [[nodiscard]] static QString text(const std::optional<QString> &value);
    [[nodiscard]] static QString text(bool value);

protected:
    void setArguments(QList<Argument> arguments);
    void paint(QPainter &painter) override;

private:
    QString m_screenName;
    QList<Argument> m_arguments;
};
