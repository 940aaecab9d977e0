/*
 * Runs parec as a child process and folds its raw output into a peak, a sample count and the
 * length of the current quiet run. After start() the event loop must turn, because
 * readyReadStandardOutput is what drives read().
 */
#include "sink_monitor.h"

#include <QtEndian>

#include <cmath>

SinkMonitor::SinkMonitor(QString source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    connect(&m_parec, &QProcess::readyReadStandardOutput, this, &SinkMonitor::read);
}

SinkMonitor::~SinkMonitor()
{
    // Disconnected first, so output arriving during waitForFinished() no longer reaches read().
    m_parec.disconnect(this);
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished();
    }
}

bool SinkMonitor::start()
{
    m_parec.start(QStringLiteral("parec"), {QStringLiteral("--device=%1").arg(m_source), QStringLiteral("--raw"),
                                            QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                                            QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    return m_parec.waitForStarted();
}

void SinkMonitor::read()
{
    m_pending += m_parec.readAllStandardOutput();
    // A chunk may end in mid-sample: of 5 bytes 4 are measured, and the odd one waits in
    // m_pending.
    const qsizetype whole = m_pending.size() / 2 * 2;
    const auto *bytes = reinterpret_cast<const uchar *>(m_pending.constData());
    for (qsizetype at = 0; at < whole; at += 2) {
        const double level = std::abs(double(qFromLittleEndian<qint16>(bytes + at))) / 32768.0;
        m_peak = std::max(m_peak, level);
        m_samplesSinceLoud = level < kQuiet ? m_samplesSinceLoud + 1 : 0;
        ++m_samples;
    }
    m_pending.remove(0, whole);
}
