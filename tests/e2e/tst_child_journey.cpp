// A child's whole way through the application in demonstration mode, as the
// program starts it: the first start on the sign-in page, the parent's PIN,
// the child's profile, meeting the guide, home, a whole book told by voice
// with one redraw, the finish screen, the shelf, the book read aloud, the
// sticker album; then the window is closed and the program started again,
// with everything kept. Controls are clicked with the mouse where they show,
// on the fake clock; every step's window is saved in the build folder.
#include "fake_clock.h"
#include "fake_platform.h"
#include "journey.h"
#include "task_outcome.h"

#include "app/router.h"
#include "app/vellowen_app.h"
#include "core/device_voice.h"
#include "core/sfx.h"
#include "data/app_state.h"
#include "main.h"
#include "test_runner.h"
#include "ui/media_scope.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <memory>

namespace tst_child_journey {

namespace {

// One run of the program: its window, the start-up, and what start-up left
// to the application object (the state), taken down as the process would end.
class ChildJourneyRun
{
public:
    ChildJourneyRun()
        : m_window(std::make_unique<QWidget>())
    {
        m_window->resize(1280, 800);
        m_window->show();
        m_start = std::make_unique<RunningTask>(appMain(m_window.get()));
    }
    ~ChildJourneyRun() { quit(); }
    ChildJourneyRun(const ChildJourneyRun &) = delete;
    ChildJourneyRun &operator=(const ChildJourneyRun &) = delete;

    [[nodiscard]] bool started() const { return m_start && m_start->outcome().done; }
    [[nodiscard]] QWidget *window() const { return m_window.get(); }
    [[nodiscard]] VellowenApp *root() const
    {
        return m_window ? m_window->findChild<VellowenApp *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    [[nodiscard]] QString path() const
    {
        VellowenApp *app = root();
        return app ? app->router()->currentPath() : QString();
    }
    [[nodiscard]] static AppState *state()
    {
        return QCoreApplication::instance()->findChild<AppState *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The person closes the window; the program ends: the window goes, the
    // state writes what it still holds and goes too.
    void quit()
    {
        if (!m_window)
            return;
        m_window->close();
        QCoreApplication::processEvents();
        m_window.reset();
        qDeleteAll(QCoreApplication::instance()->findChildren<AppState *>(Qt::FindDirectChildrenOnly));
        m_start.reset();
    }

private:
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<RunningTask> m_start;
};

}  // namespace

class TestChildJourney : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        MediaScope::setPlatformReduceMotion(false);
        DeviceVoice::resetForTesting();
        Sfx::resetForTesting();
    }
    void cleanup()
    {
        DeviceVoice::resetForTesting();
        Sfx::resetForTesting();
    }

    void fromTheFirstStartToABookKept()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(18, 30)));
        FakePlatform platform;
        auto run = std::make_unique<ChildJourneyRun>();
        Journey j(QStringLiteral("child"), clock, [&] { return run ? run->window() : nullptr; });
        const auto at = [&](const QString &path, int limitMs = 5000) {
            return j.until([&] { return run->path() == path; }, limitMs);
        };

        // ---- first start: the sign-in page
        JOURNEY_CHECK(j, j.until([&] { return run->started(); }, 5000));
        JOURNEY_CHECK(j, at(QStringLiteral("/onboarding/login")));
        j.advance(600);
        JOURNEY_STEP(j, "first start");

        // ---- the parent signs in
        JOURNEY_CHECK(j, j.typeInto(QStringLiteral("手机号"), QStringLiteral("13800000000")));
        JOURNEY_CHECK(j, j.click(QStringLiteral("获取验证码")));
        JOURNEY_CHECK(j, j.typeInto(QStringLiteral("验证码"), QStringLiteral("2468")));
        JOURNEY_CHECK(j, j.click(QStringLiteral("我已阅读并同意用户协议与儿童个人信息保护规则")));
        JOURNEY_CHECK(j, j.click(QStringLiteral("我单独同意采集孩子语音，用于生成故事")));
        JOURNEY_STEP(j, "sign-in filled");
        JOURNEY_CHECK(j, j.click(QStringLiteral("登录并继续")));
        JOURNEY_CHECK(j, at(QStringLiteral("/onboarding/pin")));
        j.advance(600);

        // ---- the parental PIN, twice
        JOURNEY_STEP(j, "pin");
        for (const QChar digit : QStringLiteral("2580"))
            JOURNEY_CHECK(j, j.click(QString(digit)));
        j.advance(1000);
        JOURNEY_STEP(j, "pin again");
        for (const QChar digit : QStringLiteral("2580"))
            JOURNEY_CHECK(j, j.click(QString(digit)));
        JOURNEY_CHECK(j, at(QStringLiteral("/onboarding/child")));
        j.advance(600);

        // ---- the child's profile
        JOURNEY_STEP(j, "profile");
        JOURNEY_CHECK(j, j.typeInto(QStringLiteral("孩子昵称"), QStringLiteral("乐乐")));
        JOURNEY_CHECK(j, j.click(QStringLiteral("6–8 岁")));
        JOURNEY_STEP(j, "profile filled");
        JOURNEY_CHECK(j, j.click(QStringLiteral("和灯灯见面")));
        JOURNEY_CHECK(j, at(QStringLiteral("/onboarding/intro")));
        j.advance(600);

        // ---- meeting the guide
        JOURNEY_STEP(j, "guide");
        JOURNEY_CHECK(j, j.click(QStringLiteral("试着说一句")));
        j.advance(1500);
        JOURNEY_STEP(j, "guide listening");
        JOURNEY_CHECK(j, j.click(QStringLiteral("结束录音")));
        JOURNEY_CHECK(j, j.control(QStringLiteral("去讲故事"), 10000));
        j.advance(400);
        JOURNEY_STEP(j, "guide reply");
        JOURNEY_CHECK(j, j.click(QStringLiteral("去讲故事")));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/home")));
        j.advance(800);

        // ---- home: a new story
        JOURNEY_STEP(j, "home");
        JOURNEY_CHECK(j, j.click(QStringLiteral("讲个新故事")));
        JOURNEY_CHECK(j, j.until([&] { return run->path().startsWith(QStringLiteral("/story/")); }));
        const QString storyPath = run->path();
        j.advance(1500);
        JOURNEY_STEP(j, "story opens");

        // ---- four pages told by voice, the second drawn again
        for (int page = 1; page <= 4; ++page) {
            // The guide may offer ideas first; the child says it herself.
            const QString speak = j.oneOf({QStringLiteral("开始说话"), QStringLiteral("说个结尾"),
                                           QStringLiteral("我自己说")},
                                          60000);
            JOURNEY_CHECK(j, !speak.isEmpty());
            JOURNEY_STEP(j, QStringLiteral("page %1 ready").arg(page));
            JOURNEY_CHECK(j, j.click(speak));
            j.advance(1500);
            JOURNEY_STEP(j, QStringLiteral("page %1 listening").arg(page));
            JOURNEY_CHECK(j, j.control(QStringLiteral("对"), 60000));
            JOURNEY_STEP(j, QStringLiteral("page %1 confirm").arg(page));
            JOURNEY_CHECK(j, j.click(QStringLiteral("对")));
            j.advance(3000);
            JOURNEY_STEP(j, QStringLiteral("page %1 drawing").arg(page));
            const QString next = page < 4 ? QStringLiteral("讲下一页") : QStringLiteral("给绘本起名");
            JOURNEY_CHECK(j, j.control(next, 120000));
            j.advance(1500);
            JOURNEY_STEP(j, QStringLiteral("page %1 drawn").arg(page));
            if (page == 2) {
                JOURNEY_CHECK(j, j.click(QStringLiteral("再画一张")));
                JOURNEY_STEP(j, "redraw asked");
                JOURNEY_CHECK(j, j.click(QStringLiteral("直接重画")));
                JOURNEY_CHECK(j, j.control(next, 120000));
                j.advance(1500);
                JOURNEY_STEP(j, "page 2 redrawn");
                JOURNEY_CHECK(j, ChildJourneyRun::state()->books().size() == 1);
                JOURNEY_CHECK(j, ChildJourneyRun::state()->books().first()->pages.value(1).redraw == 1);
            }
            JOURNEY_CHECK(j, j.click(next));
        }

        // ---- a title, and the book is bound
        JOURNEY_CHECK(j, j.until([&] { return !ChildJourneyRun::state()->books().isEmpty(); }));
        const BookPtr book = ChildJourneyRun::state()->books().first();
        JOURNEY_CHECK(j, j.until([&] { return !book->pages.isEmpty(); }));
        j.advance(2000);
        JOURNEY_STEP(j, "naming");
        // The demonstration offers two titles; the child takes the first.
        const QString title = QStringLiteral("小兔子去月亮");
        JOURNEY_CHECK(j, j.control(title, 60000));
        JOURNEY_STEP(j, "titles");
        JOURNEY_CHECK(j, j.click(title));
        JOURNEY_CHECK(j, j.until([&] { return run->path().endsWith(QStringLiteral("/done")); }, 120000));
        j.advance(1500);

        // ---- the finish screen
        JOURNEY_STEP(j, "finished");
        JOURNEY_CHECK(j, book->life == BookLifecycle::finished);
        JOURNEY_CHECK(j, book->pages.size() == 4);
        JOURNEY_CHECK(j, j.click(QStringLiteral("放进书架")));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/home")));
        j.advance(800);
        JOURNEY_STEP(j, "home with a book");

        // ---- the shelf
        JOURNEY_CHECK(j, j.click(QStringLiteral("书架")));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/shelf")));
        j.advance(800);
        JOURNEY_STEP(j, "shelf");
        JOURNEY_CHECK(j, j.click(QStringLiteral("读一读")));
        JOURNEY_CHECK(j, j.until([&] { return run->path().endsWith(QStringLiteral("/read")); }));
        j.advance(1500);

        // ---- read aloud to the end
        JOURNEY_STEP(j, "reader");
        JOURNEY_CHECK(j, j.control(QStringLiteral("再听一遍"), 120000));
        j.advance(600);
        JOURNEY_STEP(j, "read to the end");
        JOURNEY_CHECK(j, j.click(QStringLiteral("回书架")));
        JOURNEY_CHECK(j, j.until([&] { return run->path().startsWith(QStringLiteral("/child/shelf")); }));
        j.advance(800);
        JOURNEY_STEP(j, "shelf after reading");
        JOURNEY_CHECK(j, j.click(QStringLiteral("返回")));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/home")));

        // ---- the sticker album
        JOURNEY_CHECK(j, j.click(QStringLiteral("收集册")));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/collection")));
        j.advance(800);
        JOURNEY_STEP(j, "album");
        JOURNEY_CHECK(j, j.control(QStringLiteral("已获得 1 枚，共 12 枚贴纸")));
        JOURNEY_CHECK(j, j.click(QStringLiteral("返回")));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/home")));
        const QString bookId = book->id;
        const QString bookTitle = book->title;

        // ---- the window is closed, the program started again
        run->quit();
        run = std::make_unique<ChildJourneyRun>();
        JOURNEY_CHECK(j, j.until([&] { return run->started(); }, 5000));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/home")));
        j.advance(800);
        JOURNEY_STEP(j, "started again");
        AppState *state = ChildJourneyRun::state();
        JOURNEY_CHECK(j, state && state->activeChild() && state->activeChild()->nickname == QStringLiteral("乐乐"));
        JOURNEY_CHECK(j, state->bookById(bookId) && state->bookById(bookId)->title == bookTitle);
        JOURNEY_CHECK(j, state->bookById(bookId)->pages.size() == 4);
        JOURNEY_CHECK(j, j.click(QStringLiteral("书架")));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/shelf")));
        j.advance(800);
        JOURNEY_STEP(j, "shelf kept");
        JOURNEY_CHECK(j, j.control(QStringLiteral("收藏 ") + bookTitle));
        JOURNEY_CHECK(j, j.click(QStringLiteral("返回")));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/home")));
        JOURNEY_CHECK(j, j.click(QStringLiteral("收集册")));
        JOURNEY_CHECK(j, at(QStringLiteral("/child/collection")));
        j.advance(800);
        JOURNEY_STEP(j, "album kept");
        JOURNEY_CHECK(j, j.control(QStringLiteral("已获得 1 枚，共 12 枚贴纸")));
        run.reset();
    }
};

PELLORIA_TEST(TestChildJourney)

}  // namespace tst_child_journey

#include "tst_child_journey.moc"
