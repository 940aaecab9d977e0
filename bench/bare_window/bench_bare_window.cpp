// The yardstick of the start-up, responsiveness and idle benchmarks: a bare
// Qt Widgets window with one Chinese label, started and measured the same way
// as the application (it prints "first-frame" once its first frame is on
// screen and, with PELLORIA_REPORT_FIRST_FRAME=quit, quits).
//
// With PELLORIA_PROBE it answers the responsiveness benchmark's probes as the
// application does (probe/bench_probe.h): "stalls" and "tap=MS", where the tap
// lands on a button that shows a second page. With PELLORIA_IDLE_SECONDS=n it
// stands idle instead: after a warm-up it counts n seconds of processor time
// and repaints, prints them as bench_idle reads them and quits.
#include "../idle_report.h"
#include "support/stall_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
class FirstFrameReport : public QObject
{
public:
    using QObject::QObject;
    // Runs after the first frame is reported.
    std::function<void()> then;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    std::fputs("first-frame\n", stdout);
                    std::fflush(stdout);
                    if (qgetenv("PELLORIA_REPORT_FIRST_FRAME") == "quit")
                        QCoreApplication::quit();
                    if (then)
                        then();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_seen = false;
};

QElapsedTimer g_clock;

double nowMs()
{
    return double(g_clock.nsecsElapsed()) / 1e6;
}

void report(const char *name, double value)
{
    std::printf("%s %.1f\n", name, value);
    std::fflush(stdout);
}

// Reports the first paint of `target` after the tap.
class AnswerWatch : public QObject
{
public:
    AnswerWatch(QWidget *target, double tapped)
        : m_tapped(tapped)
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            const double at = nowMs();
            QMetaObject::invokeMethod(
                this,
                [this, at] {
                    report("tap-answer", at - m_tapped);
                    QTimer::singleShot(200, QCoreApplication::instance(), &QCoreApplication::quit);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    double m_tapped;
    bool m_seen = false;
};

void probe(const QString &mode, QPushButton *button, QWidget *answer)
{
    const QString name = mode.section(QLatin1Char('='), 0, 0);
    if (name == QLatin1String("stalls")) {
        auto *watch = new Bench::StallWatch(g_clock);
        QTimer::singleShot(3000, [watch] {
            report("stall-longest", watch->longest());
            report("stall-blocked", watch->blocked());
            delete watch;
        });
    } else if (name == QLatin1String("tap")) {
        QPointer<QPushButton> target(button);
        QTimer::singleShot(mode.section(QLatin1Char('='), 1).toInt(), [target, answer] {
            if (!target)
                return;
            QWidget *top = target->window();
            const QPointF local = target->mapTo(top, QPointF(target->width() / 2.0, target->height() / 2.0));
            const QPointF global = top->mapToGlobal(local);
            new AnswerWatch(answer, nowMs());
            QCoreApplication::postEvent(top->windowHandle(),
                                        new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(top->windowHandle(),
                                        new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
        });
    }
}
}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pelloria"));
    window.resize(1280, 810);
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("你好，小朋友"), &window);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(28);
    label->setFont(font);
    layout->addWidget(label);
    FirstFrameReport firstFrame;
    label->installEventFilter(&firstFrame);

    // The probes' second page, behind a button; only made when probed, so the
    // start-up yardstick stays one label.
    const QString mode = qEnvironmentVariable("PELLORIA_PROBE");
    QPushButton *button = nullptr;
    QLabel *second = nullptr;
    if (!mode.isEmpty()) {
        g_clock.start();
        auto *pages = new QStackedWidget(&window);
        second = new QLabel(QStringLiteral("书架"), pages);
        second->setAlignment(Qt::AlignCenter);
        pages->addWidget(new QWidget(pages));
        pages->addWidget(second);
        button = new QPushButton(QStringLiteral("书架"), &window);
        QObject::connect(button, &QPushButton::clicked, pages, [pages] { pages->setCurrentIndex(1); });
        layout->addWidget(pages);
        layout->addWidget(button);
        // Probes start from the first frame, as the application's do.
        firstFrame.then = [mode, button, second] { probe(mode, button, second); };
    }
    window.show();
    IdleReport idle(&window);
    if (const int seconds = qEnvironmentVariableIntValue("PELLORIA_IDLE_SECONDS"); seconds > 0) {
        QTimer::singleShot(IdleReport::kWarmUpMs, &idle, [&idle] { idle.start(); });
        QTimer::singleShot(IdleReport::kWarmUpMs + 1000 * seconds, &idle, [&idle] {
            idle.finish();
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
