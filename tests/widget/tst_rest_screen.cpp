// The rest screen: the guide says goodnight once after the first frame and
// again on every tap, the way home, the way to ask a parent for more time,
// and the whole window as shown.
#include "screens/child/rest_screen.h"

#include "app/router.h"
#include "core/device_voice.h"
#include "data/app_state.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "fake_text_to_speech.h"
#include "story/services.h"
#include "task_outcome.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "wait_for_task.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/kid_header.h"
#include "widgets/mascot.h"
#include "widgets/round_button.h"
#if __has_include("window_composition.h")
#include "window_composition.h"
#else
// Until the composition helper is in: the window's own grab, saved for review.
#include <QDir>
#define QVERIFY_COMPOSED(shown_, name_)                                                                       \
    do {                                                                                                     \
        QCoreApplication::processEvents();                                                                   \
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/../composed"));          \
        QVERIFY((shown_)->window()->grab().save(QCoreApplication::applicationDirPath() +                     \
                                               QStringLiteral("/../composed/") + (name_) + QStringLiteral(".png"))); \
    } while (false)
#endif

#include <QtTest>

#include <memory>

namespace {

void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

class TestRestScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    FakeTextToSpeechFactory *m_voices = nullptr;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_host;

    RestScreen *show(QSize size)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(size);
        MediaScope::attach(m_host.get())->setSize(QSizeF(size));
        RootScope *scope = RootScope::attach(m_host.get());
        scope->setAppState(m_state.get());
        scope->setNavigator(m_router.get());
        scope->setServices(m_services.get());
        auto *rest = new RestScreen(m_host.get());
        rest->setGeometry(m_host->rect());
        m_host->show();
        settle();
        rest->ensureBuilt();
        return rest;
    }

    [[nodiscard]] QStringList spoken() const { return m_voices->voice() ? m_voices->voice()->spoken() : QStringList(); }

private slots:
    void init()
    {
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(21, 30)));
        Clock::setInstance(m_clock.get());
        DeviceVoice::resetForTesting();
        m_platform = std::make_unique<FakePlatform>();
        auto factory = std::make_unique<FakeTextToSpeechFactory>();
        m_voices = factory.get();
        m_platform->registry().registerTextToSpeech(std::move(factory));
        waitForTask(DeviceVoice::init());
        m_state = std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr);
        QVERIFY(runTask(m_state->load()).ok());
        m_services = std::make_unique<Services>(m_state.get());
        Router::Config config;
        for (const char *path : {"/child/rest", "/child/home", "/gate"})
            config.routes.append({QString::fromLatin1(path), [](const RouteState &s) {
                                      return RoutePage{.screenName = s.location.path(), .create = nullptr};
                                  }});
        config.initialLocation = QStringLiteral("/child/rest");
        m_router = std::make_unique<Router>(config);
        m_router->start();
    }

    void cleanup()
    {
        m_host.reset();
        m_router.reset();
        m_services.reset();
        m_state.reset();
        DeviceVoice::resetForTesting();
        m_platform.reset();
        Clock::setInstance(nullptr);
        m_clock.reset();
    }

    void saysGoodnightOnceThenOnEveryTap()
    {
        RestScreen *rest = show(QSize(1280, 810));
        QCOMPARE(spoken(), QStringList{RestScreen::kLine});
        settle();
        QCOMPARE(spoken().size(), 1);  // once per visit
        rest->mascot()->props().onTap();
        rest->bubble()->props().onTap();
        rest->mascot()->props().onTap();
        QCOMPARE(spoken(), QStringList(4, RestScreen::kLine));
        QCOMPARE(rest->mascot()->props().mood, Mood::rest);
        QVERIFY(!rest->mascot()->props().greet);
    }

    void waysOut_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("location");
        QTest::newRow("回首页") << 0 << "/child/home";
        QTest::newRow("header back") << 1 << "/child/home";
        QTest::newRow("请家长帮忙") << 2 << "/gate?destination=extend";
        QTest::newRow("escape") << 3 << "/child/home";
    }
    void waysOut()
    {
        QFETCH(int, control);
        QFETCH(QString, location);
        // Quiet hours hold: the way home is open all the same.
        QVERIFY(m_state->limitReached());
        RestScreen *rest = show(QSize(1280, 810));
        switch (control) {
        case 0:
            QCOMPARE(rest->homeButton()->props().label, QStringLiteral("回首页"));
            rest->homeButton()->props().onTap();
            break;
        case 1:
            rest->header()->backButton()->props().onTap();
            break;
        case 2:
            QCOMPARE(rest->askParentButton()->props().label, QStringLiteral("请家长帮忙"));
            rest->askParentButton()->props().onTap();
            break;
        case 3:
            QTest::keyClick(rest, Qt::Key_Escape);
            break;
        }
        QCOMPARE(m_router->currentLocation().toString(), location);
    }

    void guideSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSizeF>("guide");
        QTest::newRow("tablet") << QSize(1280, 810) << QSizeF(260, 250);
        QTest::newRow("portrait tablet") << QSize(800, 1100) << QSizeF(260, 250);
        QTest::newRow("phone") << QSize(390, 844) << QSizeF(200, 190);
        QTest::newRow("phone landscape") << QSize(844, 390) << QSizeF(260, 120);
    }
    void guideSize()
    {
        QFETCH(QSize, window);
        QFETCH(QSizeF, guide);
        RestScreen *rest = show(window);
        QCOMPARE(QSizeF(rest->mascot()->size()), guide);
        QVERIFY_COMPOSED(m_host.get(), QStringLiteral("rest.%1x%2").arg(window.width()).arg(window.height()));
    }
};

QTEST_MAIN(TestRestScreen)
#include "tst_rest_screen.moc"
