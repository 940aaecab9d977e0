/*
 * Drives a root widget with synthetic input while moving a fake clock, and builds the devices such
 * a run needs. Most waiting goes through until(), which lets network answers arrive in real time,
 * moves the clock a little and settles, over and over; control(), oneOf(), click() and key() build
 * on it. Devices put their REST clients in one shared list, which is how a Journey learns of
 * answers in flight without knowing any device. step() and failure() turn the window into a
 * picture named after the current step.
 */
#include "journey.h"

#include "fake_backend.h"
#include "fake_clock.h"
#include "fake_listen_server.h"
#include "fake_platform.h"
#include "replies_handled.h"
#include "scripted_story_ports.h"
#include "settled_input.h"
#include "task_outcome.h"
#include "window_composition.h"

#include "app/app_state_binding.h"
#include "app/router.h"
#include "app/vellowen_app.h"
#include "config/release_config.h"
#include "data/api.h"
#include "data/app_state.h"
#include "story/remote_story_backend.h"
#include "story/services.h"
#include "ui/semantics.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The REST clients of the devices alive.
std::vector<QPointer<QNetworkAccessManager>> &journeyDeviceClients()
{
    // One list for all journeys. An entry whose client was destroyed reads as null and is skipped
    // when counting.
    static std::vector<QPointer<QNetworkAccessManager>> clients;
    return clients;
}

// The devices' requests whose answer is on its way: sent, or about to be,
// and not kept unanswered by a backend on purpose.
int journeyAnswersOnTheirWay()
{
    int open = 0;
    for (const QPointer<QNetworkAccessManager> &client : journeyDeviceClients()) {
        if (client)
            open += repliesInFlight(client);
    }
    // Three replies in flight with one held back on purpose leave two to wait for. Callers compare
    // with zero by order, so a negative difference also means no wait.
    return open - FakeBackend::unansweredOnPurpose();
}

// The project clock stands still while an answer is on its way: the network's
// thread takes real time, and on a busy machine a time-out on the clock must
// not overtake an answer the backend has already sent. Waited for 2 s at most.
void journeyLetAnswersArrive()
{
    if (journeyAnswersOnTheirWay() <= 0)
        return;
    const QDeadlineTimer deadline(2000);
    // Each 2 ms slice runs a real event loop, so this thread can take in replies while the project
    // clock is left alone. Running out of time is not reported; the caller goes on.
    while (journeyAnswersOnTheirWay() > 0 && !deadline.hasExpired()) {
        QEventLoop wait;
        QTimer::singleShot(2, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

// "sign in, PIN" -> "sign-in-pin": a file-name part.
QString journeyFilePart(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Chinese characters count as letters and stay in the name. A run of other characters
        // gives one hyphen, so the comma and space in "sign in, PIN" become a single one.
        if (c.isLetterOrNumber())
            out += c.toLower();
        else if (!out.endsWith(u'-'))
            out += u'-';
    }
    while (out.endsWith(u'-'))
        out.chop(1);
    return out;
}

// isVisible() also holds for a widget scrolled out of view; the visible region is empty then, so
// both are asked.
bool journeyShows(const QWidget *widget)
{
    return widget && widget->isVisible() && !widget->visibleRegion().isEmpty();
}

// Shows and, where it has an accessibility node, is enabled.
bool journeyActionable(const QWidget *widget)
{
    if (!journeyShows(widget))
        return false;
    const Semantics::Props *node = Semantics::of(widget);
    return !node || node->enabled;
}

// A microphone whose takes are files: at each stop, a WAV of the take's
// length (a soft tone) in a folder of its own.
class JourneyWavRecorder final : public ScriptedRecorder
{
public:
    QCoro::Task<RecordingResult> stop() override
    {
        auto stopping = ScriptedRecorder::stop();
        // The scripted take supplies the duration, which sets the length of the WAV; id and path
        // are replaced afterwards.
        RecordingResult take = co_await std::move(stopping);
        const QString path = m_folder.filePath(QStringLiteral("take-%1.wav").arg(++m_takes));
        // The file is closed when this coroutine's locals are destroyed, which happens before the
        // awaiting caller resumes, so the caller finds it fully written.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(FakeListenServer::wave(int(take.duration.count()))) < 0) {
            qWarning().noquote() << "cannot write a take:" << path;
        }
        take.id = path;
        take.path = path;
        co_return take;
    }

private:
    // Removed with its files when the recorder is destroyed, so a take's path is good only while
    // the recorder lives.
    QTemporaryDir m_folder;
    int m_takes = 0;
};

}  // namespace

Journey::Journey(QString name, FakeClock &clock, std::function<QWidget *()> window)
    : m_name(std::move(name))
    , m_clock(clock)
    , m_window(std::move(window))
{
    // Pictures of an earlier run of this journey would mislead: gone.
    QDir folder(composedPictureFolder());
    // The dot after the name keeps journey "child" from removing pictures of "child2"; the star
    // also takes in the ".failed" ones.
    const QStringList old = folder.entryList({QStringLiteral("journey.") + m_name + QStringLiteral(".*.png")},
                                             QDir::Files);
    for (const QString &file : old)
        folder.remove(file);
}

QWidget *Journey::window() const
{
    // The function may hand over any widget of the window; the top-level one is used. Null means
    // there is no window yet, which callers have to check.
    QWidget *w = m_window ? m_window() : nullptr;
    return w ? w->window() : nullptr;
}

QString Journey::step(const QString &what)
{
    // Number and name are set before anything can fail, so a later failure() names this step.
    ++m_number;
    m_step = what;
    settle();
    QWidget *top = window();
    if (!top)
        return QStringLiteral("step %1 %2: no window").arg(m_number).arg(what);
    // The number is padded to two digits so pictures sort in order: step 3 "sign in" of journey
    // "child" gives "journey.child.03-sign-in".
    const QString picture = QStringLiteral("journey.%1.%2-%3")
                                .arg(m_name)
                                .arg(m_number, 2, 10, QLatin1Char('0'))
                                .arg(journeyFilePart(what));
    const ComposedWindow composed = composeWindow(top, picture);
    if (composed.allControlsShow())
        return {};
    return QStringLiteral("step %1 %2: %3").arg(m_number).arg(what, composed.failureMessage());
}

QString Journey::failure(const QString &message)
{
    QString path = QStringLiteral("<no window>");
    if (QWidget *top = window()) {
        const QString picture = QStringLiteral("journey.%1.%2-%3.failed")
                                    .arg(m_name)
                                    .arg(m_number, 2, 10, QLatin1Char('0'))
                                    .arg(journeyFilePart(m_step));
        path = composeWindow(top, picture).path;
    }
    // The last four texts go in through one arg() call, so a "%1" inside a condition or a label is
    // not taken for a placeholder.
    return QStringLiteral("journey %1, step %2 %3: %4 (picture %5; controls: %6)")
        .arg(m_name)
        .arg(m_number)
        .arg(m_step, message, path, visibleLabels().join(QStringLiteral(" | ")));
}

void Journey::settle()
{
    // Events handled in one round may start timers or post work that the next round delivers. The
    // fixed number of rounds keeps work that renews itself from holding the test here.
    for (int i = 0; i < 8; ++i) {
        m_clock.flush();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
}

void Journey::advance(int ms, int stepMs)
{
    for (int t = 0; t < ms; t += stepMs) {
        journeyLetAnswersArrive();
        // The last step is cut to fit: 120 ms in steps of 50 moves the clock by 50, 50 and 20.
        m_clock.advance(std::min(stepMs, ms - t));
        settle();
    }
}

bool Journey::until(const std::function<bool()> &done, int limitMs, int stepMs)
{
    // done() is asked before the clock moves, so a condition that already holds costs no time, and
    // a limit of 0 still asks once.
    for (int t = 0; t <= limitMs; t += stepMs) {
        if (done())
            return true;
        journeyLetAnswersArrive();
        m_clock.advance(stepMs);
        settle();
    }
    // The clock has had its time. What other threads do (the network's, the
    // thread pool's) takes real time, and a busy machine can still be on it:
    // wait for their events a while, the clock standing still.
    constexpr int kOtherThreadsWaitMs = 10000;
    const QDeadlineTimer deadline(kOtherThreadsWaitMs);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop wait;
        QTimer::singleShot(5, &wait, &QEventLoop::quit);
        wait.exec();
        settle();
    }
    // Asked again even when the loop ended because it held, so done() must bear repeated calls and
    // keep its answer.
    return done();
}

QWidget *Journey::control(const QString &label, int limitMs)
{
    QWidget *found = nullptr;
    until(
        [&] {
            // Looked up anew on each try, since a page may be rebuilt as the clock moves.
            // Scrolling comes before the test because a control outside its scroll view has no
            // visible region and would not pass.
            QWidget *top = window();
            found = top ? Semantics::find(top, label) : nullptr;
            if (found && found->isVisible())
                scrollTo(found);
            return journeyActionable(found);
        },
        limitMs);
    // until() may have given up with a control found but hidden or disabled; that one is not
    // handed out.
    return journeyActionable(found) ? found : nullptr;
}

void Journey::scrollTo(QWidget *control)
{
    // A person turns the wheel over the scroll view until the control's
    // middle shows.
    const auto middleShows = [control] { return control->visibleRegion().contains(control->rect().center()); };
    // Works outwards from the innermost scroll view, as nested views can each hide the control,
    // and ends once its middle shows.
    for (QWidget *w = control->parentWidget(); w && !middleShows(); w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (!area)
            continue;
        QWidget *viewport = area->viewport();
        const QPoint centre = viewport->rect().center();
        // The limit ends the loop when turning no longer helps, as when the view has reached its
        // end.
        for (int turn = 0; turn < 60 && !middleShows(); ++turn) {
            const QPoint there = control->mapTo(viewport, control->rect().center());
            // One notch is 120, negative for scrolling down. With the viewport's centre at y 300,
            // a control at y 900 gets -120 and one at y 100 gets 120.
            const int notches = there.y() > centre.y() ? -120 : 120;
            QWheelEvent wheel(QPointF(centre), QPointF(viewport->mapToGlobal(centre)), QPoint(), QPoint(0, notches),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            settle();
        }
    }
}

bool Journey::shows(const QString &label) const
{
    QWidget *top = window();
    return top && journeyActionable(Semantics::find(top, label));
}

QString Journey::oneOf(const QStringList &labels, int limitMs)
{
    QString shown;
    until(
        [&] {
            for (const QString &label : labels) {
                if (shows(label))
                    shown = label;
            }
            return !shown.isEmpty();
        },
        limitMs);
    return shown;
}

bool Journey::click(const QString &label, int limitMs)
{
    // A page that builds anew may replace the control while it is aimed at:
    // it is looked for again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QWidget *target = control(label, limitMs);
        if (!target) {
            qWarning().noquote() << "journey" << m_name << "step" << m_step << ": no control" << label << "among"
                                 << visibleLabels().join(QStringLiteral(" | "));
            return false;
        }
        // Tells two failures apart: a control destroyed while it was aimed at is looked for again,
        // while one still alive that could not be clicked ends the search.
        const QPointer<QWidget> guard(target);
        if (click(target))
            return true;
        if (guard)
            return false;
    }
    return false;
}

bool Journey::click(QWidget *control)
{
    if (!journeyShows(control))
        return false;
    QWidget *top = control->window();
    // The point a person aims at: the centre of what shows of the control.
    QPoint centre;
    QWidget *hit = nullptr;
    const QPointer<QWidget> guard(control);
    const auto reachable = [&] {
        hit = nullptr;
        if (!guard || !journeyShows(control))
            return false;
        // Aims at the part that shows, not at the whole control: if just the top 40 rows of a
        // 100-row button are visible, the click goes to row 19.
        centre = control->mapTo(top, control->visibleRegion().boundingRect().center());
        hit = top->childAt(centre);
        if (!hit)
            hit = top;
        // A hit inside the control, such as a label on a button, counts, and so does a parent that
        // receives the click in its place.
        return (hit == control || control->isAncestorOf(hit) || hit->isAncestorOf(control))
               && !InputSettle::isHeld(hit);
    };
    // Something passing over it (a message) is waited out, and so is a page
    // or a control that is still changing.
    until(reachable, 8000);
    // Every check resets hit first, so null here means the control no longer showed at the last
    // one.
    if (!guard || !hit)
        return false;
    if (hit != control && !control->isAncestorOf(hit) && !hit->isAncestorOf(control)) {
        qWarning().noquote() << "journey" << m_name << "step" << m_step << ":" << control->accessibleName()
                             << "is covered by" << hit->metaObject()->className() << hit->objectName();
        return false;
    }
    // The point is in window coordinates and hit may be another widget than control, so it is
    // mapped into hit.
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(top, centre));
    settle();
    return true;
}

void Journey::key(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *top = window();
    if (!top)
        return;
    // The result is not used: after 2 s of the clock the key goes out in any case. Focus is read
    // afterwards, as it may move during the wait.
    until([&] { return !keyIsHeld(top, key); }, 2000);
    // The window's own focus widget is asked for, not the application's, so this also works for a
    // window that is not the active one.
    QWidget *target = top->focusWidget() ? top->focusWidget() : top;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    settle();
}

void Journey::type(const QString &text)
{
    QWidget *top = window();
    if (!top)
        return;
    QWidget *target = top->focusWidget() ? top->focusWidget() : top;
    bool ascii = true;
    // One character outside ASCII sends the whole text as a single commit: "abc小" arrives in one
    // piece, not as three keys and a commit. Empty text counts as ASCII and sends nothing.
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(target, text);
    } else {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(target, &event);
    }
    settle();
}

bool Journey::typeInto(const QString &label, const QString &text)
{
    // The click gives the field the focus that type() relies on, so nothing is typed when it
    // fails.
    if (!click(label))
        return false;
    type(text);
    return true;
}

QStringList Journey::visibleLabels() const
{
    QStringList seen;
    QWidget *top = window();
    if (!top)
        return seen;
    // isVisible() is enough here, so controls scrolled out of view are listed too.
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (const Semantics::Props *node = Semantics::of(w); node && w->isVisible() && !node->label.isEmpty())
            seen << node->label;
    }
    return seen;
}

// ---------------------------------------------------------------- JourneyDevice

JourneyDevice::JourneyDevice(const QString &baseUrl, JourneyStory story)
    : platform(std::make_unique<FakePlatform>())
    , api(std::make_unique<Api>(baseUrl))
    , state(std::make_unique<AppState>(ReleaseConfig::defaults(), api.get()))
{
    // Registered before load(), so the client is known before this device asks for anything.
    journeyDeviceClients().emplace_back(api->client());
    const TaskOutcome loaded = runTask(state->load());
    if (!loaded.ok())
        qWarning().noquote() << "device load:" << loaded.describe();
    StoryBackend *storyBackend = nullptr;
    if (story == JourneyStory::backend) {
        storyBackend = new RemoteStoryBackend(api.get());
        recorder = new JourneyWavRecorder;
    } else {
        storyBackend = backend = new ScriptedStoryBackend;
        recorder = new ScriptedRecorder;
    }
    // Services takes ownership of these raw pointers. The assignments inside the initializer keep
    // a second, non-owning pointer to each narrator for the test.
    services = std::make_unique<Services>(Services::Ports{.backend = storyBackend,
                                                          .recorder = recorder,
                                                          .narrator = narrator = new ScriptedNarrator,
                                                          .pageNarrator = pageNarrator = new ScriptedNarrator,
                                                          .demonstration = false});
}

JourneyDevice::~JourneyDevice()
{
    // Has to come before api.reset(), since the client is read from api here. Entries that have
    // gone null are dropped as well.
    std::erase_if(journeyDeviceClients(),
                  [this](const QPointer<QNetworkAccessManager> &client) { return !client || client == api->client(); });
    // Users go before what they use: the root holds raw pointers to services and state, and the
    // state holds one to the API client.
    root.reset();
    services.reset();
    state.reset();
    api.reset();
    platform.reset();
}

void JourneyDevice::open(const QString &location, QSize size)
{
    AppBinding binding = bindAppState(state.get());
    Services *s = services.get();
    // Captures the raw pointer, so the root must not outlive services.
    binding.services = [s] { return s; };
    root = std::make_unique<VellowenApp>(binding, location);
    root->resize(size);
    root->show();
}

QString JourneyDevice::path() const
{
    // Empty until open() has built the root.
    return root ? root->router()->currentPath() : QString();
}
