#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// Listens to what the test's sound server plays: parec on the null sink's
// monitor (scripts/test.sh starts the server and its sink "dummy_out"), read
// as 16 kHz mono and measured here. Levels are 0..1 of full scale.
//
//     SinkMonitor sink;
//     QVERIFY(sink.start());
//     ... something speaks ...
//     QTRY_VERIFY(sink.peak() > 0.1);
class SinkMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRate = 16000;
    // Below this a sample counts as silence (about -34 dBFS).
    static constexpr double kQuiet = 0.02;

    explicit SinkMonitor(QString source = QStringLiteral("dummy_out.monitor"), QObject *parent = nullptr);
    ~SinkMonitor() override;

    // Starts listening; false when parec cannot be started.
    [[nodiscard]] bool start();
    // The loudest sample since start() or resetPeak().
    [[nodiscard]] double peak() const { return m_peak; }
    void resetPeak() { m_peak = 0.0; }
    // Whether the last ms of what was heard stayed below kQuiet.
    [[nodiscard]] bool quietFor(int ms) const { return m_samplesSinceLoud >= qint64(ms) * kRate / 1000; }
    // Milliseconds of sound read so far.
    [[nodiscard]] qint64 heardMs() const { return m_samples * 1000 / kRate; }

private:
    void read();

    QString m_source;
    QProcess m_parec;
    QByteArray m_pending;
    double m_peak = 0.0;
    qint64 m_samples = 0;
    qint64 m_samplesSinceLoud = 0;
};
