#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FakeClock;
class QWidget;

// A person's way through the whole window, step by step, on the fake clock:
// controls are found by their accessible names and pressed with the mouse at
// their centre (on whatever widget a click there hits), keys go to the
// focused widget, text comes as typed (Chinese as the input method commits
// it). Every step composes the window as it is reached and saves it as
// <build dir>/composed/journey.<name>.<nn>-<step>.png; a check that fails
// saves the window as it stands as <...>-<step>.failed.png and names the
// step and that picture.
//
//     Journey j(QStringLiteral("child"), clock, [&] { return window; });
//     JOURNEY_STEP(j, "sign-in");
//     JOURNEY_CHECK(j, j.click(QStringLiteral("登录")));
//     JOURNEY_CHECK(j, j.until([&] { return path() == "/onboarding/pin"; }));
//
// The steps of one journey are numbered in order; several windows (two
// devices) each take a Journey of their own name.
class Journey
{
public:
    Journey(QString name, FakeClock &clock, std::function<QWidget *()> window);

    // Starts the next step: composes the window as it stands, checks that
    // every visible control shows, saves the picture. Returns the failure
    // (empty when none).
    [[nodiscard]] QString step(const QString &what);
    // Saves the window as the failing picture of the current step and
    // returns "step <nn> <what>: <message> (picture <path>)".
    [[nodiscard]] QString failure(const QString &message);
    [[nodiscard]] QString currentStep() const { return m_step; }

    // Delivers due timers and posted work; network replies that arrived.
    void settle();
    // Moves the clock on by ms in steps, settling after each. Before each
    // step, answers on their way to a JourneyDevice are let in (real time,
    // 2 s at most): on a busy machine a time-out on the clock must not
    // overtake them. What a backend keeps unanswered on purpose is not waited for.
    void advance(int ms, int stepMs = 50);
    // Moves the clock on in steps, as advance(), until done() holds (at most limitMs).
    bool until(const std::function<bool()> &done, int limitMs = 10000, int stepMs = 50);

    // The visible, enabled control with this label, waited for (limitMs of
    // the clock).
    QWidget *control(const QString &label, int limitMs = 2000);
    // Turns the wheel over the scroll views that hold the control until its
    // middle shows.
    void scrollTo(QWidget *control);
    // Whether that control shows now.
    [[nodiscard]] bool shows(const QString &label) const;
    // Waits (limitMs of the clock) until one of these controls shows; the
    // last of them in the list that shows then, or empty when none came.
    QString oneOf(const QStringList &labels, int limitMs = 2000);
    // Clicks the control with this label at its centre, once it shows;
    // false (with the labels seen logged) when there is none or another
    // widget covers it.
    bool click(const QString &label, int limitMs = 2000);
    bool click(QWidget *control);
    // One key (press and release) to the focused widget, else the window.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Types into the focused widget: ASCII as keys, anything else committed
    // by the input method.
    void type(const QString &text);
    // Clicks the field with this label, then types.
    bool typeInto(const QString &label, const QString &text);
    // The labels of the visible controls (for failure messages).
    [[nodiscard]] QStringList visibleLabels() const;

    [[nodiscard]] QWidget *window() const;

private:
    QString m_name;
    FakeClock &m_clock;
    std::function<QWidget *()> m_window;
    int m_number = 0;
    QString m_step;
};

// Fails the test naming the journey's step and keeping its picture.
#define JOURNEY_CHECK(journey, condition)                                                                              \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            QFAIL(qPrintable((journey).failure(QStringLiteral(#condition))));                                          \
    } while (false)

inline QString journeyStepName(const char *what)
{
    return QString::fromUtf8(what);
}
inline QString journeyStepName(const QString &what)
{
    return what;
}

// Starts a step of the journey (named by a literal or a QString); fails when a
// visible control does not show.
#define JOURNEY_STEP(journey, what)                                                                                    \
    do {                                                                                                               \
        const QString journeyStepFault_ = (journey).step(journeyStepName(what));                                       \
        if (!journeyStepFault_.isEmpty())                                                                              \
            QFAIL(qPrintable(journeyStepFault_));                                                                      \
    } while (false)

// ---------------------------------------------------------------------------
// One device of a family on a fake backend: its own preferences and keychain
// (a FakePlatform made with it, so devices are taken down in the reverse
// order of their making), a REST client, the application state, scripted
// story ports (the microphone hands over nextTake, drawings wait for the
// test) and the root widget in a window of its own.
//
// With JourneyStory::backend the story session talks to the backend's story
// service instead (the remote story backend on the device's client, no
// scripted backend); the microphone still hands over nextTake, now with a
// WAV file of its length written at each stop.
//
//     FakeFamilyBackend family; ...
//     JourneyDevice tablet(family.baseUrl());
//     tablet.open(QStringLiteral("/child/home"));
//     Journey j(QStringLiteral("tablet"), clock, [&] { return tablet.root.get(); });

class Api;
class AppState;
class FakePlatform;
class ScriptedNarrator;
class ScriptedRecorder;
class ScriptedStoryBackend;
class Services;
class VellowenApp;

enum class JourneyStory { scripted, backend };

class JourneyDevice
{
public:
    explicit JourneyDevice(const QString &baseUrl, JourneyStory story = JourneyStory::scripted);
    ~JourneyDevice();
    JourneyDevice(const JourneyDevice &) = delete;
    JourneyDevice &operator=(const JourneyDevice &) = delete;

    // Builds the root at a location and shows it at this size.
    void open(const QString &location, QSize size = QSize(1280, 800));
    [[nodiscard]] QString path() const;

    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<Api> api;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Services> services;
    std::unique_ptr<VellowenApp> root;
    // Owned by services; no backend with JourneyStory::backend.
    ScriptedStoryBackend *backend = nullptr;
    ScriptedRecorder *recorder = nullptr;
    ScriptedNarrator *narrator = nullptr;
    ScriptedNarrator *pageNarrator = nullptr;
};
