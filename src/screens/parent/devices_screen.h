#pragma once

#include "base/clock.h"
#include "data/child.h"
#include "ui/widget.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class AdultButton;
class AdultCard;
class AdultScaffold;
class AppState;
class DeviceCard;
class Soft;
class SyncChannel;

// The family's devices ("/parent/devices", tab "devices"): what each device
// signed in to the account does now, with a card per device opening its
// page, and the way to add a child's device. The list loads on open, every
// 20 s while shown, on a pull (or F5), and whenever the application's device
// revision moves (a change here or an event from another device).
class DevicesScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 20000;

    explicit DevicesScreen(QWidget *parent = nullptr);
    ~DevicesScreen() override;

    // Loads the list; the last load to finish wins. A failure keeps the list
    // shown; before the first list it takes the place of "正在加载…".
    QCoro::Task<> load();

    [[nodiscard]] const std::optional<QList<QJsonObject>> &devices() const { return m_devices; }
    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] Soft *intro() const { return m_intro; }
    [[nodiscard]] AdultButton *addButton() const { return m_add; }
    [[nodiscard]] AdultCard *loadingCard() const { return m_loading; }
    // "正在加载…", or why the first list could not be loaded.
    [[nodiscard]] Soft *loadingText() const { return m_loadingText; }
    [[nodiscard]] QList<DeviceCard *> cards() const { return m_cards; }

protected:
    void build() override;

private:
    [[nodiscard]] AppState *state();
    void launchLoad();
    void showCards(const QList<QJsonObject> &devices, const QList<Child> &children);

    QPointer<AppState> m_watched;
    QPointer<SyncChannel> m_watchedChannel;
    std::optional<QString> m_loadError;
    std::optional<QList<QJsonObject>> m_devices;
    int m_seenRevision = -1;
    QString m_shownKey;
    ClockTimer m_refresh;

    AdultScaffold *m_scaffold;
    Soft *m_intro;
    AdultButton *m_add;
    Soft *m_loadingText;
    AdultCard *m_loading;
    QWidget *m_list;
    QList<DeviceCard *> m_cards;
};
