// The rest screen: the guide says goodnight once after the first frame and
// again on every tap, the way home, the way to ask a parent for more time,
// and the whole window as shown.
#include "screens/child/rest_screen.h"

#include "app_fixture.h"
#include "core/device_voice.h"
#include "fake_text_to_speech.h"
#include "screen_window.h"
#include "story/services.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "wait_for_task.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/kid_header.h"
#include "widgets/mascot.h"
#include "widgets/round_button.h"
#include "window_composition.h"

#include <QTest>

#include <memory>

namespace tst_rest_screen {

namespace {

// Handlers run in one pass may post events for the next, so eight passes let a short chain of them
// finish before a check.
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
    // init() builds the members from the state up to the services, and show() adds the window.
    // cleanup() releases them the other way round, because the later ones are handed plain
    // pointers to the earlier ones.
    std::unique_ptr<AppFixture> m_app;
    // Not owned: init() moves the factory into the platform's registry and keeps this pointer to
    // read what was spoken.
    FakeTextToSpeechFactory *m_voices = nullptr;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<ScreenWindow> m_window;

    // Builds the window at the given size and puts a new rest screen under its host. The three
    // routes are the screen itself and the two places its controls lead to; m_services must
    // already exist, as the window takes it by plain pointer.
    RestScreen *show(QSize size)
    {
        m_window = std::make_unique<ScreenWindow>(m_app->state.get(),
                                                  ScreenWindow::Options{.routes = {QStringLiteral("/child/rest"),
                                                                                   QStringLiteral("/child/home"),
                                                                                   QStringLiteral("/gate")},
                                                                        .initial = QStringLiteral("/child/rest"),
                                                                        .size = size,
                                                                        .services = m_services.get()});
        return m_window->show(new RestScreen(m_window->host()));
    }

    // Until the factory has made a voice there is nothing to ask, and the list is simply empty.
    [[nodiscard]] QStringList spoken() const { return m_voices->voice() ? m_voices->voice()->spoken() : QStringList(); }

private slots:
    void init()
    {
        // Quiet hours: past 21:00.
        m_app = std::make_unique<AppFixture>(
            AppFixture::Options{.start = QDateTime(QDate(2026, 3, 2), QTime(21, 30)), .demonstration = true});
        // The voice is reached through static functions, so what an earlier test left there has to
        // go before this test registers its own factory.
        DeviceVoice::resetForTesting();
        auto factory = std::make_unique<FakeTextToSpeechFactory>();
        // Taken before the move below, which leaves the unique_ptr empty.
        m_voices = factory.get();
        m_app->platform->registry().registerTextToSpeech(std::move(factory));
        // The factory must be registered by now; waiting for the task to end means no test starts
        // with the voice half set up.
        waitForTask(DeviceVoice::init());
        QVERIFY(m_app->load());
        m_services = std::make_unique<Services>(m_app->state.get());
    }

    void cleanup()
    {
        // The window goes first, since it was given pointers to the state and the services. The
        // fixture goes last, so the platform with the registered factory is still there while the
        // voice is reset.
        m_window.reset();
        m_services.reset();
        m_app->state.reset();
        DeviceVoice::resetForTesting();
        m_app.reset();
    }

    void saysGoodnightOnceThenOnEveryTap()
    {
        RestScreen *rest = show(QSize(1280, 810));
        // Checked before settle(), so the line must be spoken by the time show() returns; the
        // passes after it would bring out a second one.
        QCOMPARE(spoken(), QStringList{RestScreen::kLine});
        settle();
        QCOMPARE(spoken().size(), 1);  // once per visit
        rest->mascot()->props().onTap();
        rest->bubble()->props().onTap();
        rest->mascot()->props().onTap();
        // One line from the visit and three from the taps make four.
        QCOMPARE(spoken(), QStringList(4, RestScreen::kLine));
        QCOMPARE(rest->mascot()->props().mood, Mood::rest);
        QVERIFY(!rest->mascot()->props().greet);
    }

    void waysOut_data()
    {
        // The number picks the case in the switch of waysOut(); 3 stands for the Escape key, which
        // has no widget of its own.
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
        QVERIFY(m_app->state->limitReached());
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
            // Sent as a real key press, unlike the other cases, which call the button's callback
            // directly.
            QTest::keyClick(rest, Qt::Key_Escape);
            break;
        }
        // The whole location is compared, query included, so asking a parent must also carry
        // destination=extend.
        QCOMPARE(m_window->router()->currentLocation().toString(), location);
    }

    void guideSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSizeF>("guide");
        QTest::newRow("tablet") << QSize(1280, 810) << QSizeF(260, 250);
        QTest::newRow("portrait tablet") << QSize(800, 1100) << QSizeF(260, 250);
        QTest::newRow("phone") << QSize(390, 844) << QSizeF(200, 190);
        // Too low for the whole guide: it gives way, so that both buttons
        // stay in reach without scrolling.
        QTest::newRow("phone landscape") << QSize(844, 390) << QSizeF(260, 120);
    }
    void guideSize()
    {
        QFETCH(QSize, window);
        QFETCH(QSizeF, guide);
        RestScreen *rest = show(window);
        const QSizeF shown(rest->mascot()->size());
        // Only the 844 by 390 row falls below 500. There the guide must be lower than 120 yet keep
        // its shape of 260 / 120, about 2.17: at a height of 108 a width of 234 fits, while 260
        // would be too wide.
        if (window.height() > 500)
            QCOMPARE(shown, guide);
        else
            QVERIFY(shown.height() < guide.height()
                    && qAbs(shown.width() / shown.height() - guide.width() / guide.height()) < 0.05);
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QVERIFY_IN_REACH(m_window->host(), (QList<QWidget *>{rest->header(), rest->bubble(), rest->homeButton(),
                                                             rest->askParentButton()}));
        // The size is part of the name, as in rest.1280x810, so the four rows do not share one.
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("rest.%1x%2").arg(window.width()).arg(window.height()));
    }
};

PELLORIA_TEST(TestRestScreen)

}  // namespace tst_rest_screen

#include "tst_rest_screen.moc"
