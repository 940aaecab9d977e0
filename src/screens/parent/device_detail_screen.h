#pragma once

#include "ui/delayed_busy.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

class AdultButton;
class AdultCard;
class AdultField;
class AdultScaffold;
class AppState;
class Details;
class SelectRow;
class Soft;
class TextEditingController;

// One device of the family ("/parent/devices/:id"): its state, renaming it,
// who uses it (the parent, or one child only), sending it to rest and taking
// it off the account. The record handed over by the list shows at once; the
// page then loads the list again to find it, and goes back to the list when
// the device is gone. One action runs at a time.
class DeviceDetailScreen : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString id;
        std::optional<QVariantMap> device;
    };

    explicit DeviceDetailScreen(Props props, QWidget *parent = nullptr);
    ~DeviceDetailScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    // Finds the device in a fresh list; a failure keeps what is shown.
    QCoro::Task<> load();
    // The confirmation sheet, then the removal and the way back to the list.
    QCoro::Task<> confirmRemove();

    [[nodiscard]] const std::optional<QJsonObject> &record() const { return m_record; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] Soft *loadingNote() const { return m_loading; }
    [[nodiscard]] Details *details() const { return m_details; }
    [[nodiscard]] AdultField *nameField() const { return m_nameField; }
    [[nodiscard]] TextEditingController *nameController() const { return m_name; }
    [[nodiscard]] AdultButton *saveButton() const { return m_save; }
    [[nodiscard]] SelectRow *useRow() const { return m_use; }
    [[nodiscard]] Soft *thisDeviceNote() const { return m_thisDevice; }
    [[nodiscard]] AdultButton *restButton() const { return m_rest; }
    [[nodiscard]] Soft *offlineNote() const { return m_offline; }
    [[nodiscard]] AdultButton *removeButton() const { return m_remove; }

protected:
    void build() override;

private:
    [[nodiscard]] AppState *state();
    void takeHandedOver();
    // Runs one action made on control (which shows the wait once it lasts):
    // its success text as a toast, then a fresh load.
    QCoro::Task<> run(QWidget *control, QCoro::Task<> action, QString success);
    // Awaits task with control showing the wait once it lasts.
    template<class T>
    QCoro::Task<T> waitOn(QWidget *control, QCoro::Task<T> task);
    void launch(QCoro::Task<> task);
    QCoro::Task<> rename();
    QCoro::Task<> changeUse(QString childId);
    QCoro::Task<> rest();

    Props m_props;
    std::optional<QJsonObject> m_record;
    QPointer<AppState> m_watched;
    int m_seenRevision = -1;
    bool m_busy = false;
    QPointer<QWidget> m_waitingOn;
    DelayedBusy m_wait{this, [this] { requestBuild(); }};

    TextEditingController *m_name;
    AdultScaffold *m_scaffold;
    Soft *m_loading;
    QList<QWidget *> m_withRecord;
    Details *m_details;
    AdultField *m_nameField;
    AdultButton *m_save;
    SelectRow *m_use;
    Soft *m_thisDevice;
    AdultButton *m_rest;
    Soft *m_offline;
    AdultButton *m_remove;
};
