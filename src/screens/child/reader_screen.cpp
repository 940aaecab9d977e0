#include "screens/child/reader_screen.h"

ReaderScreen::ReaderScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("ReaderScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void ReaderScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void ReaderScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("bookId"), p.bookId},
        {QStringLiteral("from"), p.from},
        {QStringLiteral("listen"), text(p.listen)},
    });
}
