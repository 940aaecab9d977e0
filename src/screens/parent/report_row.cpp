/*
 * Shows one feedback report straight from its JSON object. The constructor reads the fields once
 * and builds the title line with its pill, then adds the text and reply blocks only where the
 * report has them; paint() draws the rule in the gap reserved at the top. Nothing here updates the
 * blocks afterwards, so a changed report needs a new row.
 */
#include "screens/parent/report_row.h"

#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "widgets/status_pill.h"
#include "widgets/text_block.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QString reportField(const QJsonObject &report, const char *key)
{
    // A missing key or a value of another type reads as empty, so an incomplete report still gives
    // a row.
    const QJsonValue value = report.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

}  // namespace

ReportRow::ReportRow(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    // Read through m_props, since the props parameter has already been moved from.
    const QJsonObject &report = m_props.report;
    m_title = new TextBlock(
        {.text = reportField(report, "kind") + QStringLiteral(" · ") + dateText(report.value(QLatin1String("at"))),
         .style = T::sans(T::Type::small, {.color = T::kText, .height = 1.4, .weight = 800})});
    m_status = new StatusPill({.text = reportField(report, "statusText"),
                               .open = report.value(QLatin1String("status")).toString() == QLatin1String("open")});
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(m_title, 1);
    line->addWidget(m_status, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout(this);
    // The gap keeps the content clear of the rule that paint() draws in the topmost pixel row.
    column->setContentsMargins(0, m_props.separator ? kSeparatorGap : 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(line);
    const QString text = reportField(report, "text");
    if (!text.isEmpty()) {
        m_text = new TextBlock({.text = text,
                                .style = T::sans(T::Type::caption, {.color = T::kText, .height = 1.5, .weight = 500}),
                                .maxLines = 2});
        column->addWidget(m_text);
    }
    // A null or missing answer is no answer.
    const QJsonValue reply = report.value(QLatin1String("reply"));
    // Unlike the text above, an empty string counts as present here and shows the prefix alone.
    if (reply.isString()) {
        m_reply = new TextBlock(
            {.text = QStringLiteral("处理说明：") + reply.toString(),
             .style = T::sans(T::Type::caption, {.color = T::kMuted, .height = 1.5, .weight = 500})});
        column->addWidget(m_reply);
    }
}

QString ReportRow::dateText(const QJsonValue &at)
{
    if (!at.isString())
        return {};
    QDateTime time = QDateTime::fromString(at.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    // Converted before month and day are taken, as the local date can differ: 20:00 UTC on 31
    // March reads "4 月 1 日" at UTC+8.
    time = time.toLocalTime();
    return QString::number(time.date().month()) + QStringLiteral(" 月 ") + QString::number(time.date().day())
           + QStringLiteral(" 日");
}

void ReportRow::paint(QPainter &painter)
{
    if (m_props.separator)
        painter.fillRect(QRectF(0, 0, width(), 1), AdultPalette::kDivider);
}
