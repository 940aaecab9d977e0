#pragma once

#include "ui/delayed_busy.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <memory>

class AdultScaffold;
class AppState;
class RowGroup;
class SelectRow;
class SettingToggle;
class Soft;
class TimeField;

// The parent settings ("/parent/settings", tab "settings"): the daily limit,
// quiet hours, content level, story text and button sounds, listening mode,
// and the rows to the PIN, privacy, about and feedback pages. Every change is
// written into the application state's settings at once and saved in the
// order made (one request at a time, SettingsSaveQueue); the controls show
// the settings as they stand at each notification, so a refused change shows
// as rolled back. A save that lasts shows on the control that made it
// ("正在保存…"; the quiet-hours switch for the two times).
class SettingsScreen : public Widget
{
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);

    // Edits quiet-hours start (true) or end through the time picker.
    QCoro::Task<> pickTime(bool start);

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] SelectRow *limitRow() const { return m_limit; }
    [[nodiscard]] SettingToggle *quietToggle() const { return m_quiet; }
    [[nodiscard]] TimeField *startField() const { return m_start; }
    [[nodiscard]] TimeField *endField() const { return m_end; }
    [[nodiscard]] SettingToggle *textToggle() const { return m_text; }
    [[nodiscard]] SettingToggle *soundToggle() const { return m_sound; }
    [[nodiscard]] SettingToggle *listenToggle() const { return m_listen; }
    [[nodiscard]] SelectRow *chaptersRow() const { return m_chapters; }
    [[nodiscard]] SelectRow *imagesRow() const { return m_images; }
    [[nodiscard]] RowGroup *links() const { return m_links; }
    [[nodiscard]] Soft *extensionNote() const { return m_extension; }

    // Whether the control's save is waiting long enough to show it.
    [[nodiscard]] bool savingShown(const QWidget *control) const;

    // "HH:MM" of an hour and a minute.
    [[nodiscard]] static QString timeText(int hour, int minute);

protected:
    void build() override;

private:
    [[nodiscard]] AppState *state();
    // Saves the settings as they now stand for a change made on control; a
    // failure shows as a toast.
    void save(QWidget *control);
    QCoro::Task<> saveNow();

    QPointer<AppState> m_watched;
    QHash<const QWidget *, std::shared_ptr<DelayedBusy>> m_saving;
    AdultScaffold *m_scaffold;
    SelectRow *m_limit;
    SettingToggle *m_quiet;
    TimeField *m_start;
    TimeField *m_end;
    SelectRow *m_level;
    SettingToggle *m_text;
    SettingToggle *m_sound;
    SettingToggle *m_listen;
    SelectRow *m_stories;
    SelectRow *m_chapters;
    SelectRow *m_images;
    RowGroup *m_links;
    Soft *m_extension;
};
