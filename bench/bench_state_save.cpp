// Cost of saving the state document of a large family (3 children, 100 books
// each, 8 pages a book) with the file preferences store, against one atomic
// write (QSaveFile) of the same bytes in the same run. One book changes every
// round; "every book's toJson" is what a save would cost without the books'
// kept texts.
//
// A save builds the document on the UI thread and hands it to the store's
// worker, which encodes, writes, flushes and renames. "UI thread per save" is
// what the calling thread spends until save() returns to its caller, as
// elapsed time and as the thread's own processor time (the work itself, free
// of waiting for a processor on a busy machine); "whole save" runs from the
// call until the awaiting caller hears that the write landed, and is set
// against the atomic write of the same round. The folder is the first argument's or a temporary one (the
// disk matters: pass a folder on the disk the application uses).
//
//     build/bench/bench_state_save [rounds] [folder]
#include "support/bench_figures.h"

#include "data/app_state.h"
#include "platform/file_preferences_store.h"

#include "fake_clock.h"
#include "fake_platform.h"
#include "task_outcome.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

BookPtr makeBook(const QString &child, int number)
{
    auto book = std::make_shared<Book>();
    book->id = QStringLiteral("book-%1-%2").arg(child).arg(number);
    book->child = child;
    book->title = QStringLiteral("小熊和会唱歌的萤火虫 %1").arg(number);
    book->life = BookLifecycle::finished;
    book->created = QDateTime::fromMSecsSinceEpoch(1765000000000 + number * 60000, Qt::UTC);
    book->updated = book->created;
    book->partnerTheme = QStringLiteral("fireflies");
    book->cover = QStringLiteral("https://cdn.example.com/covers/%1.webp").arg(book->id);
    for (int i = 0; i < 8; ++i) {
        StoryPage page;
        page.id = QStringLiteral("%1-page-%2").arg(book->id).arg(i);
        page.index = i + 1;
        page.text = QStringLiteral("小熊走进了森林，看见一只会唱歌的萤火虫，它们一起去找月亮。");
        page.child = page.text;
        page.illustration = QStringLiteral("https://cdn.example.com/art/%1.webp").arg(page.id);
        page.narr = QStringLiteral("https://cdn.example.com/voice/%1.mp3").arg(page.id);
        page.rec = QStringLiteral("remote");
        page.recSec = 7;
        page.tim = QList<int>(page.text.size(), 180);
        book->pages << page;
    }
    return book;
}

double percentile95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[(values.size() * 95) / 100];
}

double maximum(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    std::unique_ptr<QTemporaryDir> temporary;
    QString base;
    if (argc > 2) {
        base = QString::fromLocal8Bit(argv[2]);
    } else {
        temporary = std::make_unique<QTemporaryDir>();
        base = temporary->path();
    }

    FakeClock clock;
    Clock::setInstance(&clock);
    FakePlatform platform;
    platform.registry().registerPreferences(
        std::make_unique<FilePreferencesStore>(base + QStringLiteral("/preferences")));

    AppState state(ReleaseConfig::defaults(), nullptr);
    runTask(state.load());
    runTask(state.login(QStringLiteral("13800000000")));
    for (int c = 0; c < 3; ++c) {
        Child child;
        child.id = QStringLiteral("child-%1").arg(c);
        child.nickname = QStringLiteral("小米%1").arg(c);
        child.avatar = QStringLiteral("🐼");
        state.children() << child;
        for (int b = 0; b < 100; ++b)
            state.books() << makeBook(child.id, b);
    }
    runTask(state.save());

    const QByteArray bytes = state.stateDocument().toUtf8();
    const QString baselinePath = base + QStringLiteral("/baseline.json");
    std::vector<double> records, build, uiThread, uiCpu, whole, coalesced, write, ratio;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        state.books().first()->fav = (i % 2) == 1;  // a real change every round

        timer.start();
        qsizetype keys = 0;
        for (const BookPtr &book : state.books())
            keys += book->toJson().size();
        records.push_back(timer.nsecsElapsed() / 1e6);
        Q_UNUSED(keys);

        timer.start();
        const QString document = state.stateDocument();
        build.push_back(timer.nsecsElapsed() / 1e6);
        Q_UNUSED(document);

        state.books().first()->fav = (i % 2) == 0;
        timer.start();
        const double cpuBefore = Bench::threadCpuMs();
        QCoro::Task<> saving = state.save();
        uiCpu.push_back(Bench::threadCpuMs() - cpuBefore);
        uiThread.push_back(timer.nsecsElapsed() / 1e6);
        RunningTask landing(std::move(saving));
        // Awaited here, not with QTest's waits: they sleep 10 ms between
        // looks, and the sleep would be counted in the whole save.
        QTimer wake;  // only so that a save that never lands cannot hang the loop
        wake.start(100);
        QElapsedTimer limit;
        limit.start();
        while (!landing.done() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!landing.done() || !landing.outcome().ok()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(landing.outcome().describe()));
            return 1;
        }
        whole.push_back(timer.nsecsElapsed() / 1e6);

        // Ten changes in one turn of the event loop: one hand-over.
        for (int k = 0; k < 10; ++k)
            state.changed();
        timer.start();
        QCoreApplication::processEvents();
        coalesced.push_back(timer.nsecsElapsed() / 1e6);
        state.finishWrites();

        timer.start();
        QSaveFile file(baselinePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            std::fprintf(stderr, "baseline write failed\n");
            return 1;
        }
        write.push_back(timer.nsecsElapsed() / 1e6);
        ratio.push_back(whole.back() / write.back());
    }

    std::printf("document: %lld bytes, %d books, %d rounds\n", bytes.size(), int(state.books().size()), rounds);
    const auto line = [](const char *name, const std::vector<double> &values, const char *unit = "ms") {
        std::printf("  %-24s median %7.3f %s  p95 %7.3f %s  max %7.3f %s\n", name, Bench::median(values), unit,
                    percentile95(values), unit, maximum(values), unit);
    };
    line("every book's toJson", records);
    line("build document", build);
    line("UI thread per save", uiThread);
    line("UI thread per save (cpu)", uiCpu);
    line("whole save (to landed)", whole);
    line("10 changes, 1 turn (UI)", coalesced);
    line("atomic write (baseline)", write);
    line("whole save / write", ratio, "x ");
    std::printf("  targets: whole save / write <= 2x; UI thread per save <= 4 ms median, <= 8 ms p95\n");
    Clock::setInstance(nullptr);
    return 0;
}
