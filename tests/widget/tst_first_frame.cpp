// A screen's first frame shows it whole. Widgets build in queued steps (a
// page makes its parts, each part its own), and a window that painted while
// some were still queued showed a half-made page first (the shortcuts
// stretched over the guide's place, no guide, no books) and then repainted
// the whole window once the rest had built: the longest wait of the UI thread
// after the first frame. Each main screen is opened in its whole window with
// motion reduced, and every part seen once it has settled must have been
// painted in the first frame, where it stands now.
#include "fake_clock.h"
#include "idle_screens.h"
#include "test_runner.h"

#include "ui/media_scope.h"
#include "ui/widget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <utility>

namespace tst_first_frame {

namespace {

constexpr int kFirstFrameSettleLimitMs = 30000;
// Once settled, what opening the screen started (a picture's decode, a line
// of the guide) has this long to end.
constexpr int kFirstFrameAfterSettleMs = 2000;

// Where each widget of the window painted itself in the window's first frame
// (a repaint of the window, or its first showing, with any paint in it).
class FirstFrameWatch : public QObject
{
public:
    explicit FirstFrameWatch(QWidget *window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstFrameWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    [[nodiscard]] bool seen() const { return m_seen; }
    // Keyed by the widget's address: a widget made after the frame is not in
    // it, even at an address a deleted one had (the pointer tells).
    [[nodiscard]] std::optional<QRect> paintedAt(QWidget *widget) const
    {
        const auto it = m_painted.find(widget);
        if (it == m_painted.end() || it->first != widget)
            return std::nullopt;
        return it->second;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen)
            return false;
        const bool frame = (event->type() == QEvent::UpdateRequest && watched == m_window)
                           || (event->type() == QEvent::Expose && watched == m_window->windowHandle());
        if (frame && !m_inFrame) {
            m_inFrame = true;
            QCoreApplication::sendEvent(watched, event);
            m_inFrame = false;
            m_seen = !m_painted.isEmpty();
            return true;
        }
        if (m_inFrame && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->window() == m_window)
                m_painted.insert(widget, {widget, QRect(widget->mapTo(m_window, QPoint()), widget->size())});
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_inFrame = false;
    bool m_seen = false;
    QHash<QWidget *, std::pair<QPointer<QWidget>, QRect>> m_painted;
};

void firstFrameTurn(FakeClock &clock, int ms)
{
    clock.advance(ms);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The screens that show what they hold as soon as they open. The others
// open in steps of their own (a story asks its question, then offers ideas;
// a book opens its cover, then its pages), each step a frame of its own.
const QStringList kFirstFrameScreens = {QStringLiteral("sign-in"), QStringLiteral("home"), QStringLiteral("shelf"),
                                        QStringLiteral("parent-overview")};

}  // namespace

class TestFirstFrame : public QObject
{
    Q_OBJECT
private slots:
    void init() { MediaScope::setPlatformReduceMotion(true); }
    void cleanup() { MediaScope::setPlatformReduceMotion(false); }

    void firstFrameShowsTheScreenWhole_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        for (const QString &screen : kFirstFrameScreens) {
            for (const QSize size : {QSize(1440, 900), QSize(960, 640)}) {
                const QString tag = QStringLiteral("%1 %2x%3").arg(screen).arg(size.width()).arg(size.height());
                QTest::newRow(qPrintable(tag)) << screen << size;
            }
        }
    }

    void firstFrameShowsTheScreenWhole()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        FakeClock clock;
        IdleScreenApp app(screen);
        app.show(size);
        FirstFrameWatch watch(app.window());
        QTRY_VERIFY(watch.seen());

        for (int t = 0; t < kFirstFrameSettleLimitMs && !app.settled(); t += 50)
            firstFrameTurn(clock, 50);
        QVERIFY2(app.settled(), qPrintable(screen + QStringLiteral(" never settled")));
        for (int t = 0; t < kFirstFrameAfterSettleMs; t += 50)
            firstFrameTurn(clock, 50);

        QStringList missing;
        QStringList moved;
        for (Widget *part : app.window()->findChildren<Widget *>()) {
            // Seen now: shown, and not scrolled out of sight or covered.
            if (!part->isVisible() || part->visibleRegion().isEmpty())
                continue;
            const QString name = QString::fromLatin1(part->metaObject()->className());
            const QRect now(part->mapTo(app.window(), QPoint()), part->size());
            const std::optional<QRect> then = watch.paintedAt(part);
            if (!then)
                missing << name;
            else if (*then != now)
                moved << QStringLiteral("%1 %2 → %3").arg(name, QDebug::toString(*then), QDebug::toString(now));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the first frame: ") + missing.join(u", ")));
        QVERIFY2(moved.isEmpty(), qPrintable(QStringLiteral("moved after the first frame: ") + moved.join(u"; ")));
    }
};

PELLORIA_TEST(TestFirstFrame)

}  // namespace tst_first_frame

#include "tst_first_frame.moc"
