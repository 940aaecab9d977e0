// Devices, pairing, sharing, reports, settings, theme, art style, music and
// listen sessions: the demonstration answers and the requests to the fake
// family backend.
#include "data/app_state.h"

#include "app_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_app_state_devices {

namespace {

// The backend's family and the demonstration child share this id, so the checks work in both
// modes. It is also spelled out in the expected path /children/c1/progress, which has to change
// along with it.
const QString kChild = QStringLiteral("c1");

// Builds the child without AppState, so that its id is known in advance. addChild would hand out
// one of its own.
Child child(const QString &id)
{
    Child c;
    c.id = id;
    c.nickname = QStringLiteral("小米");
    c.avatar = QStringLiteral("🐼");
    return c;
}

// A device as the fake backend lists it, assigned to kChild. The online flag matters beyond the
// listing: deviceRequests expects a command to give true for the device that is online and false
// for the other.
QJsonObject deviceRecord(const QString &id, bool online)
{
    return QJsonObject{{QStringLiteral("id"), id},          {QStringLiteral("kind"), QStringLiteral("child")},
                       {QStringLiteral("childId"), kChild}, {QStringLiteral("name"), QStringLiteral("客厅的平板")},
                       {QStringLiteral("online"), online},  {QStringLiteral("todaySeconds"), 600}};
}

}  // namespace

// Each test begins with a fixture that has a backend, and then picks a mode: serverState signs in
// to that backend, while demoState throws the fixture away and builds one without it. In backend
// mode the tests read the requests that the fake server recorded and steer its answers through the
// controls or through one-time replies. Many checks count notifications or device revisions from a
// starting value, so the place where the spy or the value is taken matters.
class TestAppStateDevices : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_app;

    // Demonstration mode in place of the backend, loaded, with the child.
    AppState *demoState()
    {
        // The old fixture is destroyed first. With the assignment below alone, the new one would
        // be built while the old one still existed.
        m_app.reset();
        m_app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = true});
        // QVERIFY cannot be used in a function that returns a value, so a failed load is logged
        // and the test's own checks have to show it.
        if (!m_app->load())
            qWarning() << "load failed";
        // Put straight into the list, after the load and without switchChild. The theme test
        // depends on this child being treated as the active one.
        m_app->state->children() << child(kChild);
        return m_app->state.get();
    }

    // Signed in; the live channel's hello and the reload it starts have
    // passed before the test looks at requests.
    AppState *serverState()
    {
        // The pointer handed back belongs to m_app and ends with it. demoState replaces m_app, so
        // a test uses one of the two helpers and not both.
        if (!m_app->signIn())
            qWarning() << "sign-in failed";
        return m_app->state.get();
    }

    // Looked up through m_app on each call, so it follows a replaced fixture.
    [[nodiscard]] FakeBackend &server() { return m_app->family->server(); }

    // Reads what has reached the preferences store, not what the state holds in memory. A missing
    // entry gives an empty object, so a check then sees 0 or an undefined value instead of
    // crashing.
    [[nodiscard]] QJsonObject storedSettings()
    {
        const QString text = m_app->platform->preferences().entries().value(AppState::kStateKey);
        return QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("settings")).toObject();
    }

private slots:
    void init()
    {
        // The child joins the family before a test signs in, so that the reload started by the
        // sign-in can already bring it.
        m_app = std::make_unique<AppFixture>();
        m_app->family->addChild(kChild, QStringLiteral("小米"));
    }

    void cleanup() { m_app.reset(); }

    // ---- demonstration

    void demonstrationAnswers()
    {
        auto state = demoState();
        // The usage is written by hand under the child. The device entry has to report the same
        // 321 seconds, although its own childId is null.
        state->usageOf(kChild).dsec = 321;
        const auto devices = runTaskFor(state->listDevices());
        QVERIFY(devices && devices->size() == 1);
        const QJsonObject self = devices->first();
        QCOMPARE(self.value(QLatin1String("id")).toString(), state->deviceId());
        QCOMPARE(self.value(QLatin1String("kind")).toString(), QStringLiteral("parent"));
        // The key must be present and hold null. A missing key gives an undefined value, for which
        // isNull is false.
        QVERIFY(self.value(QLatin1String("childId")).isNull());
        QCOMPARE(self.value(QLatin1String("name")).toString(), AppState::defaultDeviceName());
        QCOMPARE(self.value(QLatin1String("platform")).toString(), Api::platform());
        QCOMPARE(self.value(QLatin1String("todaySeconds")).toInt(), 321);
        QCOMPARE(self.value(QLatin1String("isThisDevice")), QJsonValue(true));
        QCOMPARE(self.value(QLatin1String("state")).toObject().value(QLatin1String("activity")).toString(),
                 QStringLiteral("parent"));

        // The three refusals differ in status: pairing gives 400, while sharing and listening give
        // 0. The error is tested before its status is read, as it is empty after a success.
        TaskOutcome pairing;
        runTaskFor(state->createPairCode(kChild), &pairing);
        QVERIFY(pairing.error && pairing.error->status() == 400);
        QCOMPARE(pairing.error->message(), QStringLiteral("演示模式不能绑定设备，请连接服务端"));
        TaskOutcome sharing;
        runTaskFor(state->createShare(QStringLiteral("b1"), false), &sharing);
        QVERIFY(sharing.error && sharing.error->status() == 0);
        QCOMPARE(sharing.error->message(), QStringLiteral("演示模式不能生成分享链接"));
        TaskOutcome listening;
        runTaskFor(state->openListenSession(), &listening);
        QVERIFY(listening.error && listening.error->status() == 0);
        QCOMPARE(listening.error->message(), QStringLiteral("听故事需要联网"));

        // Unlike creating something, asking works in this mode and gives empty answers. A command
        // is no error either, but returns false.
        QCOMPARE(runTaskFor(state->listShares(QStringLiteral("b1")))->size(), 0);
        QCOMPARE(runTaskFor(state->myReports())->size(), 0);
        QCOMPARE(runTaskFor(state->deviceCommand(QStringLiteral("d1"))), std::optional<bool>(false));
        // The outer optional says that the task delivered, and the empty inner one that there is
        // no progress to show.
        QVERIFY(runTaskFor(state->progress()).value().has_value() == false);

        // An update leaves the revision alone in this mode, but a removal raises it by one, even
        // though d1 is not in the list above.
        const int revision = state->devicesRevision();
        QVERIFY(runTask(state->updateDevice(QStringLiteral("d1"), QStringLiteral("新名字"))).ok());
        QCOMPARE(state->devicesRevision(), revision);
        QVERIFY(runTask(state->removeDevice(QStringLiteral("d1"))).ok());
        QCOMPARE(state->devicesRevision(), revision + 1);
        // No backend, no activity reports.
        state->reportActivity(QStringLiteral("home"));
        // With no report made, there is no key of a last activity.
        QVERIFY(!state->lastActivityKey());
    }

    // ---- devices and pairing

    void deviceRequests()
    {
        auto state = serverState();
        // The slash in the second id serves the path checks further down. That device is also the
        // one that is offline.
        m_app->controls->devices = QJsonArray{deviceRecord(QStringLiteral("d1"), true),
                                              deviceRecord(QStringLiteral("d/2"), false)};
        const auto devices = runTaskFor(state->listDevices());
        QVERIFY(devices && devices->size() == 2);
        QCOMPARE(devices->at(1).value(QLatin1String("id")).toString(), QStringLiteral("d/2"));
        // The last match is taken, because the reload after the sign-in may have asked for the
        // devices already. The date comes from the fixture's clock, not from the day of the run.
        const FakeRequest list = server().requestsTo("GET", QStringLiteral("/parent/devices")).last();
        QCOMPARE(list.query.queryItemValue(QStringLiteral("localDate")), QStringLiteral("2026-03-02"));

        // Kind "parent" never carries a child; kind "child" always does.
        QSignalSpy notified(state, &AppState::notified);
        // The starting value for the checks below: three updates bring it to +3, the removal to
        // +4, and the failed removal leaves it there.
        const int revision = state->devicesRevision();
        QVERIFY(
            runTask(state->updateDevice(QStringLiteral("d1"), std::nullopt, QStringLiteral("parent"), kChild)).ok());
        // The whole body is compared, so a childId would fail the check even if it were null.
        // kChild was passed in and has to be dropped.
        QCOMPARE(server().lastRequest().json().toObject(),
                 (QJsonObject{{QStringLiteral("kind"), QStringLiteral("parent")}}));
        QVERIFY(runTask(state->updateDevice(QStringLiteral("d1"), std::nullopt, QStringLiteral("child"))).ok());
        // Here the key is present with null, because the kind is child and no id was given.
        QCOMPARE(server().lastRequest().json().toObject(),
                 (QJsonObject{{QStringLiteral("kind"), QStringLiteral("child")},
                              {QStringLiteral("childId"), QJsonValue::Null}}));
        // Fields that were not given stay out of the body, so a rename cannot touch the kind or
        // the child.
        QVERIFY(runTask(state->updateDevice(QStringLiteral("d1"), QStringLiteral("书房"))).ok());
        QCOMPARE(server().lastRequest().json().toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("书房")}}));
        QCOMPARE(state->devicesRevision(), revision + 3);
        QCOMPARE(notified.count(), 3);

        // An id is one path segment, whatever it holds.
        QCOMPARE(runTaskFor(state->deviceCommand(QStringLiteral("d/2"))), std::optional<bool>(false));
        // The slash has to travel as %2F. Left bare, it would split the id into the two segments d
        // and 2. rawPath is compared because it still shows the escaped form.
        QCOMPARE(server().lastRequest().rawPath, QByteArray("/parent/devices/d%2F2/command"));
        // The call named no command, so this is the default one.
        QCOMPARE(server().lastRequest().json().toObject().value(QLatin1String("command")).toString(),
                 QStringLiteral("rest"));
        QCOMPARE(runTaskFor(state->deviceCommand(QStringLiteral("d1"))), std::optional<bool>(true));
        QVERIFY(runTask(state->removeDevice(QStringLiteral("d/2"))).ok());
        QCOMPARE(server().lastRequest().method, QByteArray("DELETE"));
        QCOMPARE(server().lastRequest().rawPath, QByteArray("/parent/devices/d%2F2"));
        QCOMPARE(m_app->controls->devices.size(), 1);
        QCOMPARE(state->devicesRevision(), revision + 4);
        // Percent-encoding leaves dots as they are, so this id would still mean the parent segment
        // in a path. The call has to fail instead, and a failed removal must not raise the
        // revision.
        const TaskOutcome dots = runTask(state->removeDevice(QStringLiteral("..")));
        QVERIFY(dots.error);
        QCOMPARE(state->devicesRevision(), revision + 4);

        const auto code = runTaskFor(state->createPairCode(kChild));
        QVERIFY(code);
        QCOMPARE(code->code, m_app->controls->pairCode);
        // The code is valid for 600 seconds, ten minutes, counted on the fixture's clock.
        QCOMPARE(code->expiresAt, m_app->clock->now().addSecs(600));
        QCOMPARE(server().lastRequest().json().toObject().value(QLatin1String("childId")).toString(), kChild);
    }

    // ---- sharing and reports

    void sharesAndReports()
    {
        auto state = serverState();
        // The space in the id checks the escaping on this path as well: b 1 becomes b%201. The
        // argument true comes back as hideName in the listing.
        const auto url = runTaskFor(state->createShare(QStringLiteral("b 1"), true));
        QCOMPARE(url, std::optional<QString>(QStringLiteral("https://share.example.com/s/sh-1")));
        QCOMPARE(server().lastRequest().rawPath, QByteArray("/books/b%201/shares"));
        const auto shares = runTaskFor(state->listShares(QStringLiteral("b 1")));
        QVERIFY(shares && shares->size() == 1);
        QCOMPARE(shares->first().id, QStringLiteral("sh-1"));
        QVERIFY(shares->first().hideName);
        // A share is revoked by its own id, without naming the book.
        QVERIFY(runTask(state->revokeShare(QStringLiteral("sh-1"))).ok());
        QCOMPARE(runTaskFor(state->listShares(QStringLiteral("b 1")))->size(), 0);

        QVERIFY(runTask(state->sendReport(QStringLiteral("content"), QStringLiteral("画得不对"), QStringLiteral("b1")))
                    .ok());
        QVERIFY(runTask(state->sendReport(QStringLiteral("other"), QStringLiteral("建议"), std::nullopt)).ok());
        // A report without a book sends bookId as null. Leaving the key out would fail here, as an
        // undefined value is not null.
        QVERIFY(server().lastRequest().json().toObject().value(QLatin1String("bookId")).isNull());
        // The newest report comes first, so the one sent first stands at index 1 of the two.
        const auto reports = runTaskFor(state->myReports());
        QVERIFY(reports && reports->size() == 2);
        QCOMPARE(reports->at(1).value(QLatin1String("text")).toString(), QStringLiteral("画得不对"));

        // An answer of the wrong shape is an error, not an empty list.
        server().once("GET", QStringLiteral("/reports"), FakeReply::json(QJsonObject{{QStringLiteral("items"), 1}}));
        // The reply prepared above has a number where the list of items belongs. Reading that as
        // no reports would hide a broken answer from the caller.
        TaskOutcome odd;
        runTaskFor(state->myReports(), &odd);
        QVERIFY(!odd.ok());
    }

    // ---- settings

    void saveSettingsSendsAndStores()
    {
        auto state = serverState();
        // settings() gives access to the state's own object, so these are changes in place. The
        // request goes out with saveSettings.
        state->settings().limit = 45;
        state->settings().listen.enabled = true;
        QVERIFY(runTask(state->saveSettings()).ok());
        // The body carries the settings as a whole, not just the two changes: quietStart,
        // contentLevel and images were not touched here and show their default values.
        const QJsonObject body = server().lastRequest().json().toObject();
        QCOMPARE(server().lastRequest().method, QByteArray("PUT"));
        QCOMPARE(body.value(QLatin1String("dailyLimitMinutes")).toInt(), 45);
        QCOMPARE(body.value(QLatin1String("quietStart")).toString(), QStringLiteral("21:00"));
        QCOMPARE(body.value(QLatin1String("contentLevel")).toString(), QStringLiteral("严格"));
        QCOMPARE(body.value(QLatin1String("listen")).toObject().value(QLatin1String("enabled")), QJsonValue(true));
        QCOMPARE(body.value(QLatin1String("listen")).toObject().value(QLatin1String("images")).toInt(), 2);
        // The write to the preferences may still wait in the event loop, so pending events are
        // handled before the store is read.
        QCoreApplication::processEvents();
        QCOMPARE(storedSettings().value(QLatin1String("limit")).toInt(), 45);
    }

    // A refused save undoes nothing: the parent's choice stays in the
    // state, is not stored as saved, and goes with the next save.
    void refusedSettingsStay()
    {
        auto state = serverState();
        // A save that works comes first, so that the store holds a known 45 against which the
        // refused save can be compared.
        state->settings().limit = 45;
        QVERIFY(runTask(state->saveSettings()).ok());
        QTRY_COMPARE(storedSettings().value(QLatin1String("limit")).toInt(), 45);

        // From here on the backend refuses settings with this text until it is reset. The text
        // must reach the outcome unchanged.
        m_app->controls->refuseSettings = QStringLiteral("时长超出范围");
        // Created after the good save, whose notification would otherwise be counted.
        QSignalSpy notified(state, &AppState::notified);
        state->settings().limit = 600;
        state->settings().quiet = false;
        const TaskOutcome refused = runTask(state->saveSettings());
        QVERIFY(refused.error && refused.error->status() == 422);
        QCOMPARE(refused.error->message(), QStringLiteral("时长超出范围"));
        // Memory and store now differ: 600 minutes and no quiet time in the state, 45 minutes and
        // quiet time in the preferences. That lasts until a save succeeds.
        QCOMPARE(state->settings().limit, 600);
        QVERIFY(!state->settings().quiet);
        QCOMPARE(notified.count(), 0);
        // The failed save stored nothing.
        QCoreApplication::processEvents();
        QCOMPARE(storedSettings().value(QLatin1String("limit")).toInt(), 45);
        QCOMPARE(storedSettings().value(QLatin1String("quiet")), QJsonValue(true));

        // The next settings save sends the settings as they stand.
        m_app->controls->refuseSettings.reset();
        // Another field changes this time. The 600 is not set again but still goes out, because
        // the body is built from the settings as they stand.
        state->settings().text = true;
        QVERIFY(runTask(state->saveSettings()).ok());
        QCOMPARE(server().lastRequest().json().toObject().value(QLatin1String("dailyLimitMinutes")).toInt(), 600);
        QCOMPARE(m_app->family->settings.value(QLatin1String("showText")), QJsonValue(true));
    }

    void refusedSettingsKeepALaterSaveInFlight()
    {
        auto state = serverState();
        // The refusal is held back until releaseHeld, and once limits it to a single request, so
        // the second save gets the ordinary answer.
        server().once("PUT", QStringLiteral("/settings"),
                      FakeReply::error(422, QJsonObject{{QStringLiteral("message"), QStringLiteral("不行")}}).held());
        state->settings().limit = 600;
        RunningTask first(state->saveSettings());
        // Waits until the first request has arrived. Without this, the limit could change before
        // the first body was built, or the second save could take the held answer.
        QTRY_COMPARE(server().heldCount(), 1);
        state->settings().limit = 50;
        RunningTask second(state->saveSettings());
        // The second save finishes while the first is still open, so it does not queue behind it.
        QVERIFY(second.wait());
        QVERIFY(second.outcome().ok());
        // The refusal now arrives after a newer save has succeeded. The first caller still gets
        // the error, but the limit of 50 must stay.
        server().releaseHeld();
        QVERIFY(first.wait());
        QVERIFY(first.outcome().error);
        QCOMPARE(state->settings().limit, 50);
    }

    void demoSettingsSaveLocally()
    {
        // With no server to answer, a save comes down to the local store and one notification.
        auto state = demoState();
        QSignalSpy notified(state, &AppState::notified);
        state->settings().limit = 20;
        QVERIFY(runTask(state->saveSettings()).ok());
        QCOMPARE(notified.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(storedSettings().value(QLatin1String("limit")).toInt(), 20);
    }

    // ---- theme, art style, music

    void themeArtStyleAndMusic()
    {
        auto state = demoState();
        QCOMPARE(state->storyTheme(), StoryTheme::bedtime);
        QSignalSpy notified(state, &AppState::notified);
        // Choosing the theme already in use sends no signal. The same goes for watercolor further
        // down, which is the art style at the start.
        QVERIFY(runTask(state->setStoryTheme(StoryTheme::bedtime)).ok());
        QCOMPARE(notified.count(), 0);
        QVERIFY(runTask(state->setStoryTheme(StoryTheme::hangar)).ok());
        QCOMPARE(state->storyTheme(), StoryTheme::hangar);
        // Themes are kept by child id. The default bedtime is expressed by a missing entry, so
        // going back to it removes the entry instead of storing it.
        QCOMPARE(state->storyThemes().value(kChild), StoryTheme::hangar);
        QCOMPARE(notified.count(), 1);
        QVERIFY(runTask(state->setStoryTheme(StoryTheme::bedtime)).ok());
        QVERIFY(!state->storyThemes().contains(kChild));
        QCOMPARE(notified.count(), 2);

        QVERIFY(runTask(state->setArtStyle(ArtStyle::watercolor)).ok());
        QCOMPARE(notified.count(), 2);
        QVERIFY(runTask(state->setArtStyle(ArtStyle::crayon)).ok());
        QCOMPARE(state->artStyle(), ArtStyle::crayon);
        QVERIFY(runTask(state->setBgmEnabled(true)).ok());
        QVERIFY(state->bgmEnabled());
        // Crayon raises the count from 2 to 3 and the music raises it to 4, while the watercolor
        // call added nothing.
        QCOMPARE(notified.count(), 4);
        // Art style and music lie at the top level of the stored state, beside the settings
        // object, so storedSettings cannot reach them.
        const QJsonObject stored = QJsonDocument::fromJson(
                                       m_app->platform->preferences().entries().value(AppState::kStateKey).toUtf8())
                                       .object();
        QCOMPARE(stored.value(QLatin1String("artStyle")).toString(), QStringLiteral("crayon"));
        QCOMPARE(stored.value(QLatin1String("bgmEnabled")), QJsonValue(true));

        // Without a child there is no theme to set.
        state->children().clear();
        // The task ends without an error but has no effect, and the theme reads as the default
        // again.
        QVERIFY(runTask(state->setStoryTheme(StoryTheme::clouds)).ok());
        QCOMPARE(state->storyTheme(), StoryTheme::bedtime);
        QVERIFY(state->storyThemes().isEmpty());
    }

    // ---- listening and progress

    void listenSessions()
    {
        auto state = serverState();
        // Listen mode is off by default.
        TaskOutcome off;
        runTaskFor(state->openListenSession(), &off);
        QVERIFY(off.error && off.error->status() == 403);
        QCOMPARE(off.error->message(), QStringLiteral("现在还不能听故事"));

        // Changed in memory without a save, which is enough for the session to open further down.
        state->settings().listen.enabled = true;
        // Quiet hours refuse it too.
        m_app->clock->setNow(QDateTime(QDate(2026, 3, 2), QTime(22, 0)));
        // 22:00 lies after the quiet start of 21:00 that the settings are shown to have by
        // default, and enabling listen mode does not override it. 10:00, set next, lies outside
        // the quiet time.
        TaskOutcome quiet;
        runTaskFor(state->openListenSession(), &quiet);
        QVERIFY(quiet.error && quiet.error->status() == 403);
        m_app->clock->setNow(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));

        // The theme is chosen before the session opens, because the session takes it over as its
        // partnerTheme.
        QVERIFY(runTask(state->setStoryTheme(StoryTheme::fireflies)).ok());
        const auto session = runTaskFor(state->openListenSession());
        QVERIFY(session);
        QCOMPARE(session->id, QStringLiteral("ls-1"));
        QCOMPARE(session->partnerTheme, QStringLiteral("fireflies"));
        QCOMPARE(state->listenSession(), session);
        QCOMPARE(server().lastRequest().json().toObject().value(QLatin1String("childId")).toString(), kChild);

        // Another session is stopped on the server but the current one stays.
        ListenSession other;
        // Made by hand with an id that differs from the current session's, which is how closing
        // tells the two apart.
        other.id = QStringLiteral("ls-old");
        QVERIFY(runTask(state->closeListenSession(other)).ok());
        QCOMPARE(server().lastRequest().rawPath, QByteArray("/listen/sessions/ls-old/stop"));
        QCOMPARE(state->listenSession(), session);
        // Without clear the current one stays too; with it, it goes.
        QVERIFY(runTask(state->closeListenSession(*session, false)).ok());
        QCOMPARE(state->listenSession(), session);
        // The server now answers the stop with 500, and still the task succeeds and the session is
        // dropped. Leaving listen mode must not hang on the server.
        server().setErrorForPath(QStringLiteral("/listen/sessions/ls-1/stop"), 500);
        QVERIFY(runTask(state->closeListenSession(*session)).ok());
        QVERIFY(!state->listenSession());
    }

    void progressForTheActiveChild()
    {
        auto state = serverState();
        m_app->controls->progress = QJsonObject{{QStringLiteral("activeSeconds"), 1200},
                                                {QStringLiteral("booksThisWeek"), 3}};
        // progress takes no child, so the id in the path checked below has to come from the active
        // one. The outer optional tells that the task delivered, and the inner one that there is
        // progress.
        const auto progress = runTaskFor(state->progress());
        QVERIFY(progress && progress->has_value());
        QCOMPARE((*progress)->value(QLatin1String("booksThisWeek")).toInt(), 3);
        const FakeRequest request = server().lastRequest();
        QCOMPARE(request.path, QStringLiteral("/children/c1/progress"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("localDate")), QStringLiteral("2026-03-02"));
    }
};

PELLORIA_GUILESS_TEST(TestAppStateDevices)

}  // namespace tst_app_state_devices

#include "tst_app_state_devices.moc"
