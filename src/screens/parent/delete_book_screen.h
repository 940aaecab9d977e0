#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QString>

class Confirm;

// Confirmation page for deleting a book ("/parent/works/:id/delete"). Reads
// the application state when built, not on its notifications. Confirming
// deletes the book and goes to the works list; cancel and back return to the
// book's detail page.
class DeleteBookScreen : public Widget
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
    [[nodiscard]] Confirm *confirm() const { return m_confirm; }

protected:
    void build() override;

private:
    QCoro::Task<> remove();

    Props m_props;
    Confirm *m_confirm;
};
