#pragma once

// What a window costs while it stands idle: the process's processor time and
// the window's repaints, counted the same way in the application's screens
// (bench_idle) and in the bare window (bench_bare_window). Qt only.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

class IdleReport : public QObject
{
public:
    // What a window is given, once it stands, before counting starts.
    static constexpr int kWarmUpMs = 3000;

    explicit IdleReport(QWidget *window)
        : m_window(window)
    {}

    // Starts counting: from here on every repaint of the window and the
    // process's processor time.
    void start()
    {
        QCoreApplication::instance()->installEventFilter(this);
        m_startCpu = cpuSeconds();
        m_start = std::chrono::steady_clock::now();
    }

    // Stops counting and prints one line:
    // "idle <cpu % of one core> <repaints/s> <repainted pixels/s>".
    void finish()
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const double cpu = cpuSeconds() - m_startCpu;
        QCoreApplication::instance()->removeEventFilter(this);
        closePass();
        std::printf("idle %.2f %.2f %.0f\n", 100.0 * cpu / wall, m_passes / wall, double(m_pixels) / wall);
        std::fflush(stdout);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // One repaint of the window: an update request to it, then the paint
        // events of the widgets in the dirty region.
        if (event->type() == QEvent::UpdateRequest && watched == m_window) {
            closePass();
            ++m_passes;
        } else if (event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == m_window)
                m_pass += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(m_window, QPoint()));
        }
        return false;
    }

private:
    static double cpuSeconds()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }

    void closePass()
    {
        for (const QRect &r : m_pass)
            m_pixels += qint64(r.width()) * r.height();
        m_pass = {};
    }

    QWidget *m_window;
    std::chrono::steady_clock::time_point m_start;
    double m_startCpu = 0;
    qint64 m_passes = 0;
    qint64 m_pixels = 0;
    QRegion m_pass;
};
