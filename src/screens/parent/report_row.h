#pragma once

#include "ui/widget.h"

#include <QJsonObject>
#include <QString>

class StatusPill;
class TextBlock;

// One earlier report in the feedback history: "<kind> · <M 月 D 日>" with the
// handling state as a pill at its right (amber while "open"), the text in at
// most two lines, and the handler's answer. With `separator` a thin rule
// stands above it. Everything from the server is shown as plain text.
class ReportRow : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QJsonObject report;
        bool separator = false;
    };

    static constexpr int kSeparatorGap = 10;

    explicit ReportRow(Props props, QWidget *parent = nullptr);

    // The date of an ISO 8601 time in local time as "M 月 D 日", or empty
    // when it is missing or does not read.
    [[nodiscard]] static QString dateText(const QJsonValue &at);

    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] TextBlock *title() const { return m_title; }
    [[nodiscard]] StatusPill *status() const { return m_status; }
    // nullptr when the report has no text / no answer.
    [[nodiscard]] TextBlock *text() const { return m_text; }
    [[nodiscard]] TextBlock *reply() const { return m_reply; }

protected:
    void paint(QPainter &painter) override;

private:
    Props m_props;
    TextBlock *m_title;
    StatusPill *m_status;
    TextBlock *m_text = nullptr;
    TextBlock *m_reply = nullptr;
};
