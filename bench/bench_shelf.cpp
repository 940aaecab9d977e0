// What the shelf costs as a family's books pile up: in one process, the whole
// root widget in demonstration mode on the home screen, a real tap on the
// home's shelf button, then
//
//   - first frame: from the tap to the end of the first frame that paints a
//     shelf tile;
//   - longest stall: the longest time the UI thread did not get back to its
//     event loop, from the tap until the page has come in and settled, and
//     the thread's processor time in it (the stall less the waits for a
//     processor on a busy machine);
//   - scroll stall: the same while the grid is scrolled down a screen at a
//     time, a screen each frame, then back to the top at once;
//   - tiles made: the shelf tiles that exist once the page has come in.
//
// Each size is set against the same figures for the family's few books (the
// baseline), measured in the same run, round by round. Needs a display
// (DISPLAY or QT_QPA_PLATFORM=offscreen); PELLORIA_BENCH_TRACE names the
// events behind each stall.
//
//     build/bench/bench_shelf [rounds] [sizes...]      (default: 3 rounds; 100 1000 3000)
#include "support/bench_figures.h"

#include "idle_screens.h"
#include "shelf_books.h"

#include "app/router.h"
#include "data/app_state.h"
#include "screens/child/shelf_parts.h"
#include "screens/child/shelf_screen.h"
#include "ui/semantics.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace {

// The family's few books: the baseline each size is set against.
constexpr int kShelfBenchFewBooks = 6;
constexpr int kShelfBenchSettleMs = 1500;
constexpr int kShelfBenchScrollSteps = 30;
const QSize kShelfBenchWindow(1440, 900);

double shelfBenchNowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Runs the event loop for ms of real time.
void shelfBenchRunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() or limitMs; whether done() held.
bool shelfBenchRunUntil(const std::function<bool()> &done, int limitMs)
{
    const double until = shelfBenchNowMs() + limitMs;
    while (!done()) {
        if (shelfBenchNowMs() > until)
            return false;
        shelfBenchRunFor(10);
    }
    return true;
}

bool shelfBenchInsideTile(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (qobject_cast<ShelfTile *>(o))
            return true;
    }
    return false;
}

// The UI thread's turns: a 1 ms heartbeat on the UI thread's event loop; the
// longest gap between two beats is the longest time the loop was held up.
// It also marks the end of the frame in which a shelf tile first painted:
// the first beat after that paint.
class ShelfBenchWatch : public QObject
{
public:
    ShelfBenchWatch()
    {
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(1);
        connect(&m_beat, &QTimer::timeout, this, [this] { beat(); });
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ShelfBenchWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    void start()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_lastCpu = Bench::threadCpuMs();
        m_last = shelfBenchNowMs();
        m_started = m_last;
        m_tilePainted = false;
        m_firstFrame = -1;
        m_beat.start();
    }
    void stop() { m_beat.stop(); }
    [[nodiscard]] double longest() const { return m_longest; }
    // The UI thread's processor time in that longest wait: the wait less
    // the time the thread waited for a processor on a busy machine.
    [[nodiscard]] double longestProcessor() const { return m_longestCpu; }
    // From start() to the end of the first frame with a tile; -1 before it.
    [[nodiscard]] double firstFrame() const { return m_firstFrame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_tilePainted && event->type() == QEvent::Paint && shelfBenchInsideTile(watched))
            m_tilePainted = true;
        return false;
    }

private:
    void beat()
    {
        const double now = shelfBenchNowMs();
        const double cpu = Bench::threadCpuMs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestCpu = cpu - m_lastCpu;
        }
        m_last = now;
        m_lastCpu = cpu;
        if (m_tilePainted && m_firstFrame < 0)
            m_firstFrame = now - m_started;
    }

    QTimer m_beat;
    double m_started = 0;
    double m_last = 0;
    double m_longest = 0;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
    bool m_tilePainted = false;
    double m_firstFrame = -1;
};

struct ShelfBenchRound
{
    double firstFrame = 0;
    double stall = 0;
    double stallProcessor = 0;
    double scrollStall = 0;
    double scrollStallProcessor = 0;
    double tiles = 0;
};

// The home of a family whose child has `books` books (a draft every fifth,
// every third finished one a favourite); the tap on its shelf button.
std::optional<ShelfBenchRound> shelfBenchRound(int books, ShelfBenchWatch &watch)
{
    IdleScreenApp app(QStringLiteral("home"));
    AppState &state = app.state();
    const QString child = state.activeChild()->id;
    // The screens show the family's books newest first: the numbers here are
    // minutes before the same moment.
    state.books().clear();
    for (int i = 0; i < books; ++i) {
        const bool draft = i % 5 == 2;
        BookPtr book = shelfBook(QStringLiteral("bench-%1").arg(i), child,
                                 draft ? BookLifecycle::draft : BookLifecycle::finished, draft ? 2 : 4, i);
        book->fav = !draft && i % 3 == 0;
        state.books() << book;
    }
    state.notifyListeners();
    app.show(kShelfBenchWindow);
    QWidget *window = app.window();
    QPointer<QWidget> button;
    if (!shelfBenchRunUntil(
            [&] {
                button = Semantics::find(window, QStringLiteral("书架"));
                return button && button->isVisible();
            },
            10000)) {
        std::fprintf(stderr, "the home's shelf button never showed\n");
        return std::nullopt;
    }
    shelfBenchRunFor(kShelfBenchSettleMs);

    ShelfBenchRound round;
    watch.start();
    // A tap as the window system delivers it, from the event loop.
    QTimer::singleShot(0, window, [button] {
        if (qEnvironmentVariableIsSet("PELLORIA_BENCH_TRACE"))
            std::fprintf(stderr, "tap\n");
        if (button)
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    });
    if (!shelfBenchRunUntil([&] { return watch.firstFrame() >= 0; }, 600000)) {
        std::fprintf(stderr, "no shelf frame\n");
        return std::nullopt;
    }
    round.firstFrame = watch.firstFrame();
    shelfBenchRunFor(kShelfBenchSettleMs);
    round.stall = watch.longest();
    round.stallProcessor = watch.longestProcessor();
    auto *shelf = window->findChild<ShelfScreen *>();
    if (!shelf) {
        std::fprintf(stderr, "no shelf\n");
        return std::nullopt;
    }
    round.tiles = double(shelf->findChildren<ShelfTile *>().size());

    // Down a screen each frame, then back to the top at once.
    if (qEnvironmentVariableIsSet("PELLORIA_BENCH_TRACE"))
        std::fprintf(stderr, "scroll\n");
    watch.start();
    QScrollBar *bar = shelf->grid()->verticalScrollBar();
    for (int step = 0; step < kShelfBenchScrollSteps && bar->value() < bar->maximum(); ++step) {
        bar->setValue(bar->value() + bar->pageStep());
        shelfBenchRunFor(16);
    }
    bar->setValue(0);
    shelfBenchRunFor(100);
    round.scrollStall = watch.longest();
    round.scrollStallProcessor = watch.longestProcessor();
    watch.stop();
    return round;
}

}  // namespace

// With PELLORIA_BENCH_TRACE set, names each event that held the UI thread
// for more than a frame (the outermost one only), to find what a stall is.
class ShelfBenchApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_trace)
            return QApplication::notify(receiver, event);
        const bool outer = m_depth++ == 0;
        const double started = shelfBenchNowMs();
        const double cpuStarted = Bench::threadCpuMs();
        const int type = event->type();
        const QByteArray name = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double took = shelfBenchNowMs() - started;
        if (outer && took > 16)
            std::fprintf(stderr, "  %.1f ms (processor %.1f ms): event %d to %s\n", took,
                         Bench::threadCpuMs() - cpuStarted, type, name.constData());
        return handled;
    }

private:
    bool m_trace = qEnvironmentVariableIsSet("PELLORIA_BENCH_TRACE");
    int m_depth = 0;
};

int main(int argc, char **argv)
{
    ShelfBenchApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {100, 1000, 3000};

    ShelfBenchWatch watch;
    struct Figures
    {
        std::vector<double> firstFrame, stall, stallProcessor, scrollStall, scrollStallProcessor, tiles;
    };
    std::map<int, Figures> figures;
    std::vector<int> all{kShelfBenchFewBooks};
    all.insert(all.end(), sizes.begin(), sizes.end());
    for (int r = 0; r < rounds; ++r) {
        for (int books : all) {
            const std::optional<ShelfBenchRound> round = shelfBenchRound(books, watch);
            if (!round)
                return 1;
            Figures &f = figures[books];
            f.firstFrame.push_back(round->firstFrame);
            f.stall.push_back(round->stall);
            f.stallProcessor.push_back(round->stallProcessor);
            f.scrollStall.push_back(round->scrollStall);
            f.scrollStallProcessor.push_back(round->scrollStallProcessor);
            f.tiles.push_back(round->tiles);
            std::fprintf(stderr, "round %d, %d books: first frame %.1f ms, stall %.1f ms, scroll %.1f ms\n", r + 1,
                         books, round->firstFrame, round->stall, round->scrollStall);
        }
    }

    std::printf("bench_shelf: %d rounds, window %dx%d, load %s\n", rounds, kShelfBenchWindow.width(),
                kShelfBenchWindow.height(), Bench::loadAverage().c_str());
    for (int books : all) {
        const Figures &f = figures[books];
        std::printf("%d books%s\n", books, books == kShelfBenchFewBooks ? " (baseline)" : "");
        Bench::row("first frame after the tap", f.firstFrame, "ms");
        Bench::row("longest stall, tap to settled", f.stall, "ms");
        Bench::row("  its processor time", f.stallProcessor, "ms");
        Bench::row("longest stall while scrolling", f.scrollStall, "ms");
        Bench::row("  its processor time", f.scrollStallProcessor, "ms");
        Bench::row("tiles made", f.tiles, "", 0);
    }
    // Each size against the baseline, and the largest against the one before.
    const auto ratio = [&](int a, int b) {
        const double base = Bench::median(figures[b].stall);
        if (base > 0)
            std::printf("longest stall, %d books / %d books: %.2f\n", a, b, Bench::median(figures[a].stall) / base);
    };
    for (int books : sizes)
        ratio(books, kShelfBenchFewBooks);
    if (sizes.size() > 1)
        ratio(sizes[sizes.size() - 1], sizes[sizes.size() - 2]);
    return 0;
}
