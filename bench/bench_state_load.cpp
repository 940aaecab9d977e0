// Cost of reading a stored state document that is damaged deep inside (a
// family's records, then containers nested 100 000 or 1 000 000 levels), set
// against a plain parse of a sound document of the same size in the same run.
// "read" is the byte reader with its salvage (data/json_salvage.h); "load" is
// the whole start-up read of AppState, which also keeps the damaged bytes
// aside. The memory figure is what the process's peak resident size grew by
// during one read (the peak is reset before each; 0 where the kernel has no
// /proc/self/clear_refs).
//
//     build/bench/bench_state_load [rounds]
#include "support/bench_figures.h"

#include "data/app_state.h"
#include "data/json_salvage.h"

#include "fake_clock.h"
#include "fake_platform.h"
#include "process_memory.h"
#include "task_outcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <functional>

namespace {

QJsonObject stateLoadBook(int number)
{
    const QString id = QStringLiteral("book-%1").arg(number);
    QJsonArray pages;
    for (int i = 0; i < 8; ++i) {
        pages.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("%1-page-%2").arg(id).arg(i)},
            {QStringLiteral("index"), i + 1},
            {QStringLiteral("text"), QStringLiteral("小熊走进了森林，看见一只会唱歌的萤火虫，它们一起去找月亮。")},
            {QStringLiteral("illustration"), QStringLiteral("https://cdn.example.com/art/%1-%2.webp").arg(id).arg(i)},
        });
    }
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("child"), QStringLiteral("c1")},
                       {QStringLiteral("title"), QStringLiteral("小熊和会唱歌的萤火虫 %1").arg(number)},
                       {QStringLiteral("pages"), pages},
                       {QStringLiteral("life"), QStringLiteral("finished")},
                       {QStringLiteral("created"), QStringLiteral("2026-03-01T08:00:00.000Z")},
                       {QStringLiteral("updated"), QStringLiteral("2026-03-01T08:00:00.000Z")}};
}

// A family's document with two books, or as many as it takes to reach size
// bytes, and tail (raw JSON, may be empty) at the end of the books list.
QByteArray stateLoadDocument(qsizetype size, const QByteArray &tail)
{
    QByteArray books;
    for (int i = 0; i < 2 || books.size() < size; ++i) {
        if (i > 0)
            books += ',';
        books += QJsonDocument(stateLoadBook(i)).toJson(QJsonDocument::Compact);
    }
    return R"({"phone":"13800000000","terms":true,"voice":true,"intro":true,"pinHash":"abc",)"
           R"("children":[{"id":"c1","nickname":"乐乐","age":"younger","avatar":"🐻","years":5}],)"
           R"("active":"c1","books":[)"
           + books + (tail.isEmpty() ? QByteArray() : "," + tail) + R"(],"settings":{"limit":45}})";
}

void stateLoadResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct StateLoadFigures
{
    std::vector<double> ms;
    std::vector<double> grownMiB;
};

StateLoadFigures stateLoadMeasure(int rounds, const std::function<void()> &work)
{
    StateLoadFigures figures;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        stateLoadResetPeak();
        const qint64 before = process_memory::resident();
        timer.start();
        work();
        figures.ms.push_back(timer.nsecsElapsed() / 1e6);
        figures.grownMiB.push_back(double(process_memory::peakResident() - before) / (1024.0 * 1024.0));
    }
    return figures;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 20;

    FakeClock clock;
    Clock::setInstance(&clock);
    FakePlatform platform;

    std::printf("state document read, %d rounds; load average %s\n", rounds, Bench::loadAverage().c_str());
    for (const int levels : {100'000, 1'000'000}) {
        const QByteArray nested = QByteArray(levels, '[') + QByteArray(levels, ']');
        const QByteArray damaged = stateLoadDocument(0, nested);  // two books, then the damage
        const QByteArray sound = stateLoadDocument(damaged.size(), QByteArray());
        std::printf("\n%d levels: damaged %lld bytes, sound %lld bytes\n", levels, damaged.size(), sound.size());

        const StateLoadFigures parse = stateLoadMeasure(rounds, [&] {
            const QJsonDocument document = QJsonDocument::fromJson(sound);
            if (!document.isObject())
                std::abort();
        });
        const StateLoadFigures read = stateLoadMeasure(rounds, [&] {
            const SalvagedJsonObject document = readJsonObjectSalvaging(damaged);
            if (!document.object || document.object->value(QLatin1String("books")).toArray().size() != 2)
                std::abort();
        });
        const auto loadOf = [&](const QByteArray &bytes, qsizetype books) {
            return stateLoadMeasure(rounds, [&, books] {
                platform.preferences().setBytes(AppState::kStateKey, bytes);
                platform.preferences().remove(AppState::kStateBackupKey);
                AppState state(ReleaseConfig::defaults(), nullptr);
                runTask(state.load());
                if (state.books().size() != books)
                    std::abort();
            });
        };
        const StateLoadFigures loadSound =
            loadOf(sound, QJsonDocument::fromJson(sound).object().value(QLatin1String("books")).toArray().size());
        const StateLoadFigures loadDamaged = loadOf(damaged, 2);

        std::vector<double> ratio;
        for (size_t i = 0; i < read.ms.size(); ++i)
            ratio.push_back(read.ms[i] / parse.ms[i]);
        Bench::row("plain parse, sound document", parse.ms, "ms", 2);
        Bench::row("read with salvage, damaged", read.ms, "ms", 2);
        Bench::row("read damaged / plain parse", ratio, "x ", 2);
        Bench::row("load, sound document", loadSound.ms, "ms", 2);
        Bench::row("load, damaged", loadDamaged.ms, "ms", 2);
        Bench::row("plain parse: peak grew by", parse.grownMiB, "MiB");
        Bench::row("read with salvage: peak grew by", read.grownMiB, "MiB");
        Bench::row("load, damaged: peak grew by", loadDamaged.grownMiB, "MiB");
    }
    std::printf("\n  target: the damaged read no slower than the plain parse of the same size, its memory a few MiB\n");
    Clock::setInstance(nullptr);
    return 0;
}
