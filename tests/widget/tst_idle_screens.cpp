// A screen left alone costs nothing but the motion it asks for. Each main
// screen is opened in its whole window and left idle on the project clock
// while every paint and layout request in the window's tree is counted: a
// screen without motion of its own asks for neither; a screen with ambient
// motion (the guide's drift, the brand's twinkle) repaints only where that
// motion is, and only as often as it moves.
#include "fake_clock.h"
#include "idle_screens.h"
#include "test_runner.h"

#include "screens/onboarding/login_parts.h"
#include "ui/animation_controller.h"
#include "ui/frame_ticker.h"
#include "ui/media_scope.h"
#include "widgets/mascot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace tst_idle_screens {

namespace {

constexpr int kIdleSettleLimitMs = 30000;
// Once settled, one-off motions (a greeting hop, a picture's slow zoom, a
// fade) have this long to end before the watch starts.
constexpr int kIdleAfterSettleMs = 3000;
constexpr int kIdleWatchMs = 5400;  // three drift cycles of the guide

// Counts the paint events and layout requests of one window's widgets.
class IdleWatch : public QObject
{
public:
    explicit IdleWatch(QWidget *window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~IdleWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    int paints = 0;
    int layoutRequests = 0;
    // Where the window was repainted since the last take, in its coordinates.
    QRegion painted;
    // Which widgets painted or asked for a layout, and how often.
    QHash<QString, int> culprits;

    [[nodiscard]] QString culpritList() const
    {
        QStringList out;
        for (auto it = culprits.begin(); it != culprits.end(); ++it)
            out << QStringLiteral("%1×%2").arg(it.key()).arg(it.value());
        out.sort();
        return out.join(QStringLiteral(", "));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Paint && type != QEvent::LayoutRequest)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_window)
            return false;
        const QString who = QString::fromLatin1(widget->metaObject()->className())
                            + (type == QEvent::Paint ? QStringLiteral(" paint") : QStringLiteral(" layout"));
        ++culprits[who];
        if (type == QEvent::LayoutRequest) {
            ++layoutRequests;
        } else {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(m_window, QPoint()));
        }
        return false;
    }

private:
    QWidget *m_window;
};

void idleTurn(FakeClock &clock, int ms)
{
    clock.advance(ms);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Where the running ambient motions of the window may paint: each drifting
// guide's and twinkling star's painted box (overflow included), and the
// platform's blinking text cursor in a focused field, in window coordinates.
QRegion idleMovingBounds(QWidget *window)
{
    QRegion bounds;
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()); field && field->window() == window)
        bounds += QRect(field->mapTo(window, QPoint()), field->size());
    for (Mascot *mascot : window->findChildren<Mascot *>()) {
        if (mascot->isVisible() && mascot->idle()->isAnimating())
            bounds += QRect(mascot->mapTo(window, mascot->paintedRect().topLeft()), mascot->paintedRect().size());
    }
    for (signin::Star *star : window->findChildren<signin::Star *>()) {
        if (star->isVisible() && star->twinkle() && star->twinkle()->isAnimating())
            bounds += QRect(star->mapTo(window, star->paintedRect().topLeft()), star->paintedRect().size());
    }
    return bounds;
}

// How many repaints a second the running ambient motions need at most: each
// drifting guide one per device pixel of its bob (twice its amplitude each
// way in every cycle), the stars one on each of their shared frames.
double idleMotionRate(QWidget *window)
{
    double rate = 0;
    for (Mascot *mascot : window->findChildren<Mascot *>()) {
        if (!mascot->isVisible() || !mascot->idle()->isAnimating())
            continue;
        const qreal amplitude = std::min(0.025 * mascot->props().height, 6.0) * window->devicePixelRatioF();
        rate += 2 * amplitude / (Mascot::kIdleMs / 1000.0) + 1;
    }
    const QList<signin::Star *> stars = window->findChildren<signin::Star *>();
    if (std::any_of(stars.begin(), stars.end(), [](signin::Star *s) { return s->isVisible() && s->twinkle(); }))
        rate += 1000.0 / signin::Star::kTwinkleFrameMs;
    return rate;
}

// What keeps the frame clock running: each subscriber's context and its owner.
QString idleTickerUsers()
{
    QStringList out;
    for (const QObject *context : FrameTicker::instance().subscriberContexts()) {
        QString who = QString::fromLatin1(context->metaObject()->className());
        if (const QObject *owner = context->parent())
            who += QStringLiteral(" of ") + QString::fromLatin1(owner->metaObject()->className());
        out << who;
    }
    return out.join(QStringLiteral(", "));
}

}  // namespace

class TestIdleScreens : public QObject
{
    Q_OBJECT
private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void idleCostsOnlyItsMotion_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("ambient");
        QTest::addColumn<QSize>("size");
        for (const IdleScreenApp::Screen &screen : IdleScreenApp::screens()) {
            for (const QSize size : {QSize(1440, 900), QSize(960, 640)}) {
                const QString tag = QStringLiteral("%1 %2x%3").arg(screen.name).arg(size.width()).arg(size.height());
                QTest::newRow(qPrintable(tag)) << screen.name << screen.ambient << size;
            }
        }
    }

    void idleCostsOnlyItsMotion()
    {
        QFETCH(QString, screen);
        QFETCH(bool, ambient);
        QFETCH(QSize, size);
        FakeClock clock;
        IdleScreenApp app(screen);
        app.show(size);
        for (int t = 0; t < kIdleSettleLimitMs && !app.settled(); t += 50)
            idleTurn(clock, 50);
        QVERIFY2(app.settled(), qPrintable(screen + QStringLiteral(" never settled")));
        for (int t = 0; t < kIdleAfterSettleMs; t += FrameTicker::kFrameMs)
            idleTurn(clock, FrameTicker::kFrameMs);

        IdleWatch watch(app.window());
        const QRegion moving = idleMovingBounds(app.window());
        const QList<Mascot *> guides = app.window()->findChildren<Mascot *>();
        QList<int> guideDraws;
        for (const Mascot *guide : guides)
            guideDraws << guide->stillDrawCount();
        int ticks = 0;
        int repaints = 0;  // ticks after which the window was repainted
        QRegion outside;
        for (int t = 0; t < kIdleWatchMs; t += FrameTicker::kFrameMs) {
            idleTurn(clock, FrameTicker::kFrameMs);
            ++ticks;
            if (!watch.painted.isEmpty() && qEnvironmentVariableIsSet("IDLE_DEBUG"))
                qDebug() << "tick" << ticks << watch.culpritList();
            outside += watch.painted.subtracted(moving);
            if (!watch.painted.isEmpty())
                ++repaints;
            watch.painted = {};
        }

        QVERIFY2(watch.layoutRequests == 0, qPrintable(QStringLiteral("%1 layout requests while idle: %2")
                                                           .arg(watch.layoutRequests)
                                                           .arg(watch.culpritList())));
        if (!ambient) {
            QVERIFY2(watch.paints == 0,
                     qPrintable(QStringLiteral("%1 paints while idle: %2").arg(watch.paints).arg(watch.culpritList())));
            QVERIFY2(!FrameTicker::instance().isActive(),
                     qPrintable(QStringLiteral("the frame clock runs for %1").arg(idleTickerUsers())));
            return;
        }
        QVERIFY2(!moving.isEmpty(), "no ambient motion runs");
        // A drifting guide is drawn once and moved, not drawn again.
        for (qsizetype i = 0; i < guides.size(); ++i)
            QCOMPARE(guides.at(i)->stillDrawCount(), guideDraws.at(i));
        QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("repainted outside the moving parts: %1 (%2)")
                                                   .arg(QDebug::toString(outside.boundingRect()))
                                                   .arg(watch.culpritList())));
        // A drift of a few pixels over seconds reaches a new device pixel a
        // few times a second, the stars step their twinkle on shared frames
        // of their own rate: the window repaints about that often, far from
        // every frame.
        const double seconds = ticks * FrameTicker::kFrameMs / 1000.0;
        const double perSecond = repaints / seconds;
        const double needed = idleMotionRate(app.window());
        QVERIFY2(perSecond <= needed, qPrintable(QStringLiteral("%1 repaints a second, the motion needs %2: %3")
                                                     .arg(perSecond)
                                                     .arg(needed)
                                                     .arg(watch.culpritList())));
    }
};

PELLORIA_TEST(TestIdleScreens)

}  // namespace tst_idle_screens

#include "tst_idle_screens.moc"
