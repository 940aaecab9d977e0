/*
 * Runs timing measurements inside the live application and prints the figures to stdout, and can
 * also fill a home with sample books; two environment variables choose what happens. startIfAsked
 * starts the shared clock and watches for the first content frame; once that is flushed, probeRun
 * picks one probe by name. From there nothing blocks: the probes go on through single-shot timers,
 * posted input and event filters on the application object, so they measure the same event loop
 * the user gets. Times are differences between readings of one clock, which has to be started
 * before the first reading. Several helpers live on the heap because timers and filters still
 * point to them after the function that made them has returned.
 */
#include "bench_probe.h"

#include "support/bench_figures.h"
#include "support/stall_watch.h"

#include "app/router.h"
#include "app/vellowen_app.h"
#include "data/app_state.h"
#include "data/book.h"
#include "paint/box_shadow.h"
#include "screens/child/reader_screen.h"
#include "screens/child/reader_turn.h"
#include "screens/child/shelf_parts.h"
#include "screens/child/shelf_screen.h"
#include "ui/frame_ticker.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/semantics.h"
#include "widgets/book_cover_turn.h"
#include "widgets/kid_button.h"
#include "widgets/round_button.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One clock for every figure of the probe, from the probe's start.
QElapsedTimer &probeClock()
{
    // startIfAsked is the one place that starts this clock. An unstarted QElapsedTimer gives no
    // meaningful time, so a new way into the probes has to start it first.
    static QElapsedTimer clock;
    return clock;
}

double probeNowMs()
{
    // Dividing as a double keeps the part below a millisecond: 2 500 000 ns gives 2.5.
    return double(probeClock().nsecsElapsed()) / 1e6;
}

void probeReport(const char *name, double value)
{
    // One name and one value with a single decimal per line, so 16.66 is printed as 16.7. The
    // flush matters when stdout is a pipe: it is then block-buffered, and a reading program would
    // get the line late.
    std::printf("%s %.1f\n", name, value);
    std::fflush(stdout);
}

void probeQuitLater(int ms)
{
    // The loop keeps turning for ms more, so queued work such as a watch's deleteLater() still
    // runs before the application ends.
    QTimer::singleShot(ms, QCoreApplication::instance(), &QCoreApplication::quit);
}

// Answers the first frame on screen that holds a paint of a widget `match`
// accepts: a window's repaint (an update request or an expose) is followed
// through to its flush, so paints for snapshots outside a frame do not count.
class ProbePaintWatch : public QObject
{
public:
    using Match = std::function<bool(QWidget *)>;
    // The watch answers once and then deletes itself, so callers create it with new and keep no
    // pointer. It has to exist before the action it times, or the frame in question could pass
    // unseen.
    ProbePaintWatch(Match match, std::function<void(double)> then)
        : m_match(std::move(match))
        , m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    // Takes over the delivery of a frame event: it sends the event on itself, which returns only
    // after the window has handled it, and then looks whether a matching paint came by meanwhile.
    // The paints reach this same filter as nested calls while m_inFrame is set.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_done)
            return false;
        const bool frame = (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose)
                           && (watched->isWindowType()
                               || (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()));
        // The re-sent event comes through this filter too. With m_inFrame set it falls through to
        // the return false below and reaches the window; without that test the filter would send
        // it to itself endlessly.
        if (frame && !m_inFrame) {
            m_inFrame = true;
            QCoreApplication::sendEvent(watched, event);
            m_inFrame = false;
            if (m_matched) {
                m_done = true;
                // Read before the callback is queued, so the wait in the event queue is not part
                // of the answer.
                const double at = probeNowMs();
                QCoreApplication::instance()->removeEventFilter(this);
                // Queued, because the callback may quit, navigate or start the next probe, and the
                // watch is deleted after it; none of that should happen inside the delivery of a
                // frame. m_done covers the time until then.
                QMetaObject::invokeMethod(
                    this,
                    [this, at] {
                        m_then(at);
                        deleteLater();
                    },
                    Qt::QueuedConnection);
            }
            // The window already had this event through sendEvent above; returning false would
            // deliver it a second time.
            return true;
        }
        // Only notes the match and lets the paint go on. The answer waits for the end of the
        // frame, since other widgets may still paint and the flush is yet to come.
        if (m_inFrame && event->type() == QEvent::Paint && watched->isWidgetType()
            && m_match(static_cast<QWidget *>(watched)))
            m_matched = true;
        return false;
    }

private:
    Match m_match;
    std::function<void(double)> m_then;
    bool m_inFrame = false;
    bool m_matched = false;
    bool m_done = false;
};

bool probeInside(QWidget *widget, const char *className)
{
    // Starts at the widget itself, so a screen's own paint counts as well as its descendants'.
    // inherits() compares class names as text: if a class named in a probe is renamed, this still
    // compiles but no longer matches.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->inherits(className))
            return true;
    }
    return false;
}

// A tap where a finger would land: a press and a release at the widget's
// centre, through the window as the window system delivers them.
void probeTap(QWidget *target)
{
    QWidget *top = target->window();
    // There is no native window handle before the window has been created on the platform; then no
    // tap is posted and a watch waiting for its effect stays silent.
    QWindow *handle = top->windowHandle();
    if (!handle)
        return;
    // A 100x40 button whose corner lies at (30, 200) in the window is tapped at (80, 220).
    const QPointF local = target->mapTo(top, QPointF(target->width() / 2.0, target->height() / 2.0));
    const QPointF global = top->mapToGlobal(local);
    // Posted, not sent: the caller returns first and the loop delivers press and release in this
    // order. Qt's event queue owns the two events from here. The release carries NoButton as its
    // held buttons, because the left one is up by then.
    QCoreApplication::postEvent(handle, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(handle, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

VellowenApp *probeRoot(QWidget *window)
{
    // Null when the property is unset or holds another type. Navigation goes through this widget,
    // so callers test the result before using the router.
    return qobject_cast<VellowenApp *>(window->property("rootWidget").value<QObject *>());
}

QWidget *probeFindLabel(QWidget *root, const QString &label)
{
    QWidget *found = Semantics::find(root, label);
    // A widget that is found but hidden counts as not found, since a user could not tap it.
    return found && found->isVisible() ? found : nullptr;
}

// Waits (polling each frame, at most limitMs) for find() to give a widget.
void probeWhen(std::function<QWidget *()> find, std::function<void(QWidget *)> then, int limitMs = 10000)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    // The look comes before the time check, so a widget that turns up on the last tick still
    // counts. The timer goes by deleteLater() because this code runs inside its own timeout
    // signal.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, find, then, started, limitMs] {
        if (QWidget *w = find()) {
            timer->deleteLater();
            then(w);
        } else if (started->elapsed() > limitMs) {
            timer->deleteLater();
            std::fputs("probe-failed\n", stdout);
            std::fflush(stdout);
            // Exit code 2 sets a failed wait apart from a normal quit, which gives 0.
            QCoreApplication::exit(2);
        }
    });
    timer->start(16);
}

// ---- prepare: the home of a second start

QCoro::Task<> probePrepare(AppState *state)
{
    // Account and child are added only where missing, while the books are appended without looking
    // for earlier ones; their ids are fixed, so this expects a home it has not filled before.
    // state is used again after each co_await and must outlive the coroutine.
    if (!state->signedIn()) {
        co_await state->login(QStringLiteral("13800000000"));
        co_await state->setupPin(QStringLiteral("2580"));
    }
    if (state->children().isEmpty())
        state->addChild(QStringLiteral("小米"), AgeBucket::older, QStringLiteral("🐰"));
    const QString child = state->activeChild() ? state->activeChild()->id : QString();
    const QStringList pictures{QStringLiteral("forest"), QStringLiteral("sailboat"), QStringLiteral("rabbit-meadow"),
                               QStringLiteral("rabbit-ladder")};
    for (int b = 0; b < 6; ++b) {
        auto book = std::make_shared<Book>();
        book->id = QStringLiteral("bench-book-%1").arg(b + 1);
        book->child = child;
        // Finished, and with several pages: probeFirstBook picks a book by just these two
        // properties.
        book->life = BookLifecycle::finished;
        book->title = QStringLiteral("小熊的第%1个故事").arg(b + 1);
        for (int i = 0; i < 5; ++i) {
            StoryPage page;
            page.id = book->id + QStringLiteral("-p%1").arg(i + 1);
            page.index = i + 1;
            page.text = QStringLiteral("小熊走进森林，看见一只会唱歌的小鸟。这是第%1页。").arg(i + 1);
            // Shifts the pictures by one from book to book, so neighbouring pages differ: book
            // index 3, page index 2 gives 5 % 4 = 1, the sailboat.
            page.illustration = pictures.at((b + i) % pictures.size());
            book->pages << page;
        }
        // Gives the books distinct times a minute apart, the first one the newest and the sixth
        // five minutes older.
        book->updated = QDateTime::currentDateTimeUtc().addSecs(-60 * b);
        book->created = book->updated;
        state->books().append(book);
    }
    // Awaited before the message and the quit, so that the process does not end while the save is
    // still under way.
    co_await state->save();
    std::fputs("prepared\n", stdout);
    std::fflush(stdout);
    QCoreApplication::quit();
}

// ---- the probes

// Traces each frame's time, the box it repainted and the widgets that
// painted the most of it (debugging the stalls).
class ProbeFrameTrace : public QObject
{
protected:
    // Uses the same re-sending as ProbePaintWatch, with m_in as its guard. Both can be installed
    // together: each one sends the event on once and lets the repeated one pass.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_in && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // The window's own paint is left out, so the box and the list describe the widgets
            // inside it.
            if (widget->isWindow())
                return false;
            const QRect box = static_cast<QPaintEvent *>(event)->rect().translated(
                widget->mapTo(widget->window(), QPoint()));
            // Uniting rectangles gives the box around them, not their area: two small paints in
            // opposite corners are shown as nearly the whole window.
            m_painted |= box;
            // Keeps the bare class name pointer, which is static data of the meta-object and stays
            // valid even if the widget goes away.
            m_painters.push_back({qint64(box.width()) * box.height(), widget->metaObject()->className()});
            return false;
        }
        const bool frame = (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose)
                           && (watched->isWindowType()
                               || (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()));
        // Paints outside a frame end here uncounted, and so does the re-sent frame event, which
        // then goes on to the window.
        if (!frame || m_in)
            return false;
        m_in = true;
        m_painted = QRect();
        m_painters.clear();
        const double start = probeNowMs();
        QCoreApplication::sendEvent(watched, event);
        m_in = false;
        std::sort(m_painters.begin(), m_painters.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QByteArray largest;
        // At most four painters, largest first, in thousands of pixels rounded down: a 640x360
        // paint appears as 230k.
        for (size_t i = 0; i < std::min<size_t>(4, m_painters.size()); ++i)
            largest += QByteArray(" ") + m_painters[i].second + "=" + QByteArray::number(m_painters[i].first / 1000)
                       + "k";
        // Goes to stderr, which keeps the trace apart from the figures on stdout.
        std::fprintf(stderr, "frame at %.0f: %.1f ms, %s, %d,%d %dx%d, %zu paints:%s\n", start, probeNowMs() - start,
                     event->type() == QEvent::Expose ? "expose" : "update", m_painted.x(), m_painted.y(),
                     m_painted.width(), m_painted.height(), m_painters.size(), largest.constData());
        return true;
    }
    bool m_in = false;
    QRect m_painted;
    std::vector<std::pair<qint64, const char *>> m_painters;
};

void probeStalls()
{
    // The watch has to last until the timer below reads it, and the lambda deletes it after the
    // report. This probe does not quit the application, unlike the tap, turns and cover probes.
    auto *watch = new Bench::StallWatch(probeClock(), qEnvironmentVariableIsSet("PELLORIA_PROBE_TRACE"));
    QTimer::singleShot(3000, QCoreApplication::instance(), [watch] {
        probeReport("stall-longest", watch->longest());
        probeReport("stall-blocked", watch->blocked());
        delete watch;
    });
}

QWidget *probeShelfButton(QWidget *window)
{
    VellowenApp *root = probeRoot(window);
    // Found by its accessible label, so the text here has to match the button's label exactly.
    return root ? probeFindLabel(root, QStringLiteral("书架")) : nullptr;
}

void probeTapShelf(QWidget *window, int afterMs)
{
    // The button is looked up when the delay is over, not now, because the screen may change in
    // between.
    QTimer::singleShot(afterMs, QCoreApplication::instance(), [window] {
        QWidget *button = probeShelfButton(window);
        if (!button) {
            std::fputs("probe-failed no shelf button\n", stdout);
            std::fflush(stdout);
            QCoreApplication::exit(2);
            return;
        }
        // The order counts: time first, then the watch, then the tap. As the tap is only posted,
        // the figure covers its delivery, the navigation and the first flushed frame with the
        // shelf in it.
        const double tapped = probeNowMs();
        new ProbePaintWatch([](QWidget *w) { return probeInside(w, "ShelfScreen"); },
                            [tapped](double at) {
                                probeReport("tap-answer", at - tapped);
                                probeQuitLater(200);
                            });
        probeTap(button);
    });
}

// Walks shelf, reader, home and round again. A step moves on only after its screen has been
// painted, so a slow machine takes longer but skips no screen. The object lives on the heap
// because the pending callbacks hold its address.
struct ProbeRounds
{
    QPointer<QWidget> window;
    int left = 0;
    QString bookId;

    void step(int leg)
    {
        VellowenApp *root = probeRoot(window);
        if (!root)
            return;
        // Rounds are counted on the shelf leg alone: with left = 2 the walk makes six steps, and
        // the third arrival at leg 0 prints the result. A count of 0 reports at once without
        // moving.
        if (leg == 0 && left-- <= 0) {
            // What the caches hold once the rounds are done.
            probeReport("rounds-shadow-cache-kib", double(BoxShadow::cachedKiB()));
            std::fputs("rounds-done\n", stdout);
            std::fflush(stdout);
            return;
        }
        // Indexed by leg, in the same order as the locations chosen below; the two have to change
        // together, or a watch would wait for the wrong screen.
        static const char *const kScreens[] = {"ShelfScreen", "ReaderScreen", "HomeScreen"};
        const char *screen = kScreens[leg];
        new ProbePaintWatch([screen](QWidget *w) { return probeInside(w, screen); },
                            [this, leg](double) {
                                // A moment on each screen, as a child would glance at it.
                                QTimer::singleShot(120, QCoreApplication::instance(),
                                                   [this, leg] { step((leg + 1) % 3); });
                            });
        const QString location = leg == 0   ? QString(Routes::shelf)
                                 : leg == 1 ? Routes::bookRead(bookId) + QStringLiteral("?from=shelf&listen=1")
                                            : QString(Routes::childHome);
        root->router()->go(location);
    }
};

QString probeFirstBook(QWidget *window)
{
    VellowenApp *root = probeRoot(window);
    AppState *state = root ? RootScope::appStateOf(root) : nullptr;
    if (!state)
        return {};
    // Turning needs a second page, hence more than one. An empty result means that no book fits or
    // the state cannot be reached, and the callers then stop.
    for (const BookPtr &book : state->books()) {
        if (book->life == BookLifecycle::finished && book->pages.size() > 1)
            return book->id;
    }
    return {};
}

void probeRounds(QWidget *window, int count)
{
    // Filled by position, so the order of the members window, left and bookId in ProbeRounds
    // matters.
    auto *rounds = new ProbeRounds{window, count, probeFirstBook(window)};
    if (rounds->bookId.isEmpty()) {
        std::fputs("probe-failed no book\n", stdout);
        std::fflush(stdout);
        return;
    }
    rounds->step(0);
}

// A widget over the whole window that asks for a frame on every tick of the
// application's frame clock and draws the window as it was: the most a frame
// of the same size can cost to hand over.
class ProbeRepaintLoop : public QWidget
{
public:
    explicit ProbeRepaintLoop(QWidget *window)
        : QWidget(window)
    {
        // Taken while this widget is still hidden, so the picture holds the window without the
        // overlay.
        m_picture = window->grab();
        setGeometry(window->rect());
        // Tells Qt that the widget covers its whole area, so nothing beneath it is painted and the
        // loop measures its own frame alone.
        setAttribute(Qt::WA_OpaquePaintEvent);
        show();
        raise();
        m_tick = FrameTicker::instance().subscribe(this, [this](qint64) { update(); });
    }
    // The tick callback holds this, so the subscription ends with the widget.
    ~ProbeRepaintLoop() override { FrameTicker::instance().unsubscribe(m_tick); }
    int frames = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++frames;
        QPainter painter(this);
        painter.drawPixmap(rect(), m_picture);
        // A strip whose width changes from frame to frame, so that no two successive frames are
        // alike: in a 1280 pixel wide window frame 10 draws 70 pixels, and frame 183 wraps round
        // to 1.
        painter.fillRect(QRect(0, 0, (frames * 7) % width(), 4), palette().text());
    }

private:
    QPixmap m_picture;
    quint64 m_tick = 0;
};

// Measures from the first to the last paint of a turn, so the pauses between turns do not lower
// the frame rate. The sums run over the turns; the first and last marks belong to the current one.
struct ProbeTurns
{
    QPointer<QWidget> window;
    int left = 0;
    // Counts the intervals between frames, not pages or turns: 27 paints of one turn add 26.
    int turned = 0;
    bool forward = true;
    // Runs on over all the turns; next() takes the difference to get one turn's share.
    int frames = 0;
    double turnMs = 0;
    // -1 stands for no paint seen yet in this turn.
    double firstPaint = -1;
    double lastPaint = -1;
    // The UI thread's own time over the turns (what the frames cost it, whatever else runs).
    double turnCpuMs = 0;
    double firstCpu = 0;
    double lastCpu = 0;
    QObject counter;

    // Counts the turning page's frames.
    struct Filter : QObject
    {
        ProbeTurns *turns;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Both clocks are read as a paint begins, so the span from first to last holds the
            // whole cost of each frame but the last one, which matches the interval count.
            if (event->type() == QEvent::Paint && watched->inherits("ReaderPageTurn")) {
                const double now = probeNowMs();
                const double cpu = Bench::threadCpuMs();
                if (turns->firstPaint < 0) {
                    turns->firstPaint = now;
                    turns->firstCpu = cpu;
                }
                turns->lastPaint = now;
                turns->lastCpu = cpu;
                ++turns->frames;
                if (qEnvironmentVariableIsSet("PELLORIA_PROBE_TRACE"))
                    std::fprintf(stderr, "turn paint at %.0f\n", now);
            }
            return false;
        }
    } filter;

    void next()
    {
        VellowenApp *root = probeRoot(window);
        auto *reader = root ? qobject_cast<ReaderScreen *>(root->router()->currentScreen()) : nullptr;
        if (!reader)
            return;
        if (left-- <= 0) {
            finish();
            return;
        }
        // Forward to the end, then back, and so on.
        RoundButton *button = forward ? reader->nextButton() : reader->previousButton();
        // When the button cannot be used, the direction flips and the other button is tried in the
        // same call, so reaching an end of the book costs none of the requested turns.
        if (!button || !button->isEnabled() || !Semantics::activate(button)) {
            forward = !forward;
            button = forward ? reader->nextButton() : reader->previousButton();
            if (!button || !Semantics::activate(button)) {
                std::fputs("probe-failed no page button\n", stdout);
                std::fflush(stdout);
                return;
            }
        }
        // Reset before control returns to the event loop, so the turn's first paint sets both
        // marks anew.
        firstPaint = lastPaint = -1;
        const int before = frames;
        // The turn runs 430 ms; the next one starts once it is over.
        QTimer::singleShot(700, QCoreApplication::instance(), [this, before] {
            // A single paint has no interval and would add nothing but noise, so such a turn is
            // left out of the sums.
            if (lastPaint > firstPaint && frames - before > 1) {
                turnMs += lastPaint - firstPaint;
                turnCpuMs += lastCpu - firstCpu;
                turned += frames - before - 1;
            }
            next();
        });
    }

    void finish()
    {
        QCoreApplication::instance()->removeEventFilter(&filter);
        // 26 intervals in 433 ms give 1000 * 26 / 433, about 60 frames a second. With nothing
        // measured the figure is 0 instead of a division by zero.
        probeReport("turn-fps", turnMs > 0 ? 1000.0 * turned / turnMs : 0.0);
        probeReport("turn-frame-cpu-ms", turned > 0 ? turnCpuMs / turned : 0.0);
        auto *loop = new ProbeRepaintLoop(window);
        // Read after the overlay has been built, so grabbing the window is not charged to the
        // loop.
        const double start = probeNowMs();
        QTimer::singleShot(2000, QCoreApplication::instance(), [loop, start] {
            // The real time is used because the timer may fire late: 118 frames in 2010 ms are
            // 58.7 a second, not 59.
            const double elapsed = probeNowMs() - start;
            probeReport("loop-fps", 1000.0 * loop->frames / elapsed);
            delete loop;
            probeQuitLater(100);
        });
    }
};

void probeTurns(QWidget *window, int count)
{
    const QString book = probeFirstBook(window);
    VellowenApp *root = probeRoot(window);
    if (book.isEmpty() || !root)
        return;
    root->router()->go(Routes::bookRead(book) + QStringLiteral("?from=home"));
    auto *turns = new ProbeTurns;
    turns->window = window;
    turns->left = count;
    // Set before the filter is installed, since the filter follows this pointer at the first page
    // paint it sees.
    turns->filter.turns = turns;
    QCoreApplication::instance()->installEventFilter(&turns->filter);
    // The reader settles in (its entrance and first pictures) before the turns.
    QTimer::singleShot(2000, QCoreApplication::instance(), [turns] { turns->next(); });
}

void probeCover(QWidget *window)
{
    VellowenApp *root = probeRoot(window);
    if (!root)
        return;
    root->router()->go(QString(Routes::shelf));
    probeWhen(
        [window]() -> QWidget * {
            // Looked up afresh on each poll: the shelf becomes the current screen only some time
            // after go(), and until then the cast gives null.
            VellowenApp *r = probeRoot(window);
            auto *shelf = r ? qobject_cast<ShelfScreen *>(r->router()->currentScreen()) : nullptr;
            if (!shelf)
                return nullptr;
            for (ShelfTile *tile : shelf->findChildren<ShelfTile *>()) {
                if (tile->isVisible() && tile->props().book && tile->props().book->life == BookLifecycle::finished
                    && tile->openButton())
                    return tile->openButton();
            }
            return nullptr;
        },
        [](QWidget *open) {
            // The shelf settles in first.
            QPointer<QWidget> target(open);
            // The shelf may replace its tiles while it settles. The guarded pointer turns null
            // then, and the probe ends without a tap.
            QTimer::singleShot(1500, QCoreApplication::instance(), [target] {
                if (!target)
                    return;
                const double tapped = probeNowMs();
                new ProbePaintWatch(
                    [](QWidget *w) {
                        // Opening a book may show as a cover turn or as a hero flight; whichever
                        // paints first ends the measurement.
                        return probeInside(w, "BookCoverTurn") || w->inherits("HeroFlight")
                               || probeInside(w, "HeroFlight");
                    },
                    [tapped](double at) {
                        probeReport("cover-first-frame", at - tapped);
                        probeQuitLater(200);
                    });
                probeTap(target);
            });
        });
}

void probeRun(QWidget *window, const QString &mode)
{
    // "tap=500" splits into the name tap and the number 500. Without a number the second part is
    // empty and toInt() gives 0, so "tap" taps without delay and "turns" is raised to one turn. An
    // unknown name starts nothing.
    const QString name = mode.section(QLatin1Char('='), 0, 0);
    const int number = mode.section(QLatin1Char('='), 1).toInt();
    if (name == QLatin1String("prepare")) {
        VellowenApp *root = probeRoot(window);
        if (AppState *state = root ? RootScope::appStateOf(root) : nullptr)
            probePrepare(state);
    } else if (name == QLatin1String("stalls")) {
        probeStalls();
    } else if (name == QLatin1String("tap")) {
        probeTapShelf(window, number);
    } else if (name == QLatin1String("rounds")) {
        probeRounds(window, number);
    } else if (name == QLatin1String("turns")) {
        probeTurns(window, std::max(1, number));
    } else if (name == QLatin1String("cover")) {
        probeCover(window);
    }
}

}  // namespace

namespace BenchProbe {

void startIfAsked(QWidget *window)
{
    // With neither variable set the function returns before it installs a filter, so an ordinary
    // start stays as it is. The application object has to exist by now, and the window's first
    // frame must still be ahead.
    const QString mode = qEnvironmentVariable("PELLORIA_PROBE");
    const QByteArray firstFrame = qgetenv("PELLORIA_REPORT_FIRST_FRAME");
    if (mode.isEmpty() && firstFrame.isEmpty())
        return;
    probeClock().start();
    // From the start, so that the first frame is traced too.
    if (qEnvironmentVariableIsSet("PELLORIA_PROBE_TRACE"))
        QCoreApplication::instance()->installEventFilter(new ProbeFrameTrace);
    // The callbacks run later from the event loop, when the window may be gone, so they test this
    // pointer.
    QPointer<QWidget> guarded(window);
    // The first frame with content: the first paint inside the library's root widget.
    new ProbePaintWatch(
        [guarded](QWidget *w) {
            // Read again at each paint, because the property may be set after this call; until it
            // is, no paint matches.
            QObject *root = guarded ? guarded->property("rootWidget").value<QObject *>() : nullptr;
            return root && (w == root || static_cast<QWidget *>(root)->isAncestorOf(w));
        },
        [guarded, mode, firstFrame](double at) {
            if (!firstFrame.isEmpty()) {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
                // "quit" ends the run right after the message, which is how bench_startup launches
                // it. Another non-empty value prints the line and goes on to the chosen probe.
                if (firstFrame == "quit") {
                    QCoreApplication::quit();
                    return;
                }
            }
            if (mode.isEmpty())
                return;
            // Counted from the start of the probe's clock, so it leaves out the process start
            // before it, which bench_startup's figure includes.
            probeReport("probe-first-frame", at);
            if (!guarded)
                return;
            // What the window system shows: nothing later is painted yet.
            if (const QString shot = qEnvironmentVariable("PELLORIA_PROBE_SHOT"); !shot.isEmpty())
                guarded->screen()->grabWindow(guarded->winId()).save(shot);
            probeRun(guarded, mode);
        });
}

}  // namespace BenchProbe
