#pragma once

#include "screens/parent/confirm.h"

#include <QCoro/QCoroTask>
#include <QString>

// Confirmation page for deleting a child profile ("/parent/children/:id/delete").
// Reads the application state when built. Confirming deletes the child and
// returns to the list; a failed reload of the books after a deletion that
// took place still counts as deleted. Cancel and back return to the editor.
class DeleteChildScreen : public ConfirmPage
{
    Q_OBJECT
public:
    struct Props
    {
        QString id;
    };

    explicit DeleteChildScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

protected:
    void build() override;

private:
    QCoro::Task<> remove();

    Props m_props;
};
