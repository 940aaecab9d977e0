#pragma once

#include "screens/parent/confirm.h"

#include <QCoro/QCoroTask>
#include <QString>

// Confirmation page for deleting a book ("/parent/works/:id/delete"). Reads
// the application state when built, not on its notifications. Confirming
// deletes the book and goes to the works list; cancel and back return to the
// book's detail page.
class DeleteBookScreen : public ConfirmPage
{
    Q_OBJECT
public:
    struct Props
    {
        QString id;
    };

    explicit DeleteBookScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

protected:
    void build() override;

private:
    QCoro::Task<> remove();

    Props m_props;
};
