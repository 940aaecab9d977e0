#include "screens/parent/report_screen.h"

ReportScreen::ReportScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("ReportScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void ReportScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void ReportScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("bookId"), text(p.bookId)},
    });
}
