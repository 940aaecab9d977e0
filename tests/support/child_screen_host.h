#pragma once

#include "fake_platform.h"
#include "scripted_story_ports.h"

#include "data/app_state.h"
#include "ui/navigator.h"
#include "ui/route_location.h"

#include <QStringList>
#include <QWidget>

#include <memory>

// Navigation that only records where it was sent.
class RecordingNavigator : public Navigator
{
public:
    void go(const QString &location, QVariant extra = {}) override;
    void push(const QString &location, QVariant extra = {}) override;
    void pop() override {}
    [[nodiscard]] bool canPop() const override { return false; }
    [[nodiscard]] RouteLocation currentLocation() const override;
    [[nodiscard]] QVariant currentExtra() const override { return {}; }

    QStringList visited;
};

// A window for one child screen: the demonstration state with one active
// child ("小米", younger), scripted voices for the guide and the pages, and
// a navigator that records. Needs the application's clock (a FakeClock).
class ChildScreenHost
{
public:
    explicit ChildScreenHost(QSize size = {1024, 700});
    ~ChildScreenHost();

    // Shows the screen filling the window and lets its first frame pass.
    void show(QWidget *screen);
    // Gives the active child exactly these stickers, as a state document
    // read at start would (ids the table does not know included).
    void setEarned(const QStringList &ids);
    // Lets posted events run.
    static void settle();

    [[nodiscard]] AppState &state() { return *m_state; }
    [[nodiscard]] QString childId() const;

    FakePlatform platform;
    QWidget window;
    Services *services = nullptr;
    ScriptedNarrator *narrator = nullptr;
    ScriptedNarrator *pageNarrator = nullptr;
    RecordingNavigator navigator;

private:
    void loadState();

    std::unique_ptr<AppState> m_state;
};
