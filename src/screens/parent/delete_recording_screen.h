#pragma once

#include "screens/parent/confirm.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Confirmation page for deleting the child's kept recording of one page
// ("/parent/works/:id/recordings/:pageId/delete", query "back"). Reads the
// application state when built. Confirming deletes the recording (its
// address and its cached file go with it), then goes to `back` (else the
// book's detail page) with the toast "录音已删除"; cancel goes there too.
class DeleteRecordingScreen : public ConfirmPage
{
    Q_OBJECT
public:
    struct Props
    {
        QString id;
        QString pageId;
        std::optional<QString> back;
    };

    explicit DeleteRecordingScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);
    // Where confirming and cancelling lead.
    [[nodiscard]] QString target() const;

protected:
    void build() override;

private:
    QCoro::Task<> remove();

    Props m_props;
};
