// Parental controls on the fake clock: the usage clock and its day rollover,
// limits, quiet hours, the extension, spoken counts, parent access and the
// PIN, in demonstration mode and against the fake family backend.
#include "data/app_state.h"

#include "app_fixture.h"
#include "replies_handled.h"
#include "task_outcome.h"
#include "test_runner.h"

#include "log_capture.h"
#include <QJsonDocument>
#include <QSignalSpy>

#include <QTest>

#include <memory>

namespace tst_app_state_parental {

using PinRefusal = AppState::PinRefusal;

}  // namespace tst_app_state_parental

// Lets QTest::addColumn and QFETCH carry this optional in the gate table below. The macro has to
// stand at global scope, so the test's namespace is closed before it and opened again after it,
// with the PinRefusal alias already declared.
Q_DECLARE_METATYPE(std::optional<tst_app_state_parental::PinRefusal>)

namespace tst_app_state_parental {

namespace {

const QString kChild = QStringLiteral("c1");

// What runTaskFor yields for gateByPin: the outer optional is "finished".
using GateResult = std::optional<std::optional<PinRefusal>>;
// in_place fills the outer optional with an empty inner one: finished, and no refusal. A plain
// std::nullopt here would empty the outer one and read as "not finished".
const GateResult kOpened{std::in_place, std::nullopt};
// Both optionals are filled: the task finished and its answer is a refusal. The first number in a
// PinRefusal is the count of failures, the second the seconds to wait.
GateResult refusedWith(PinRefusal refusal)
{
    return GateResult{std::in_place, refusal};
}

// Sets only the id, nickname and avatar; every other field keeps its default.
Child child(const QString &id, const QString &nickname)
{
    Child c;
    c.id = id;
    c.nickname = nickname;
    c.avatar = QStringLiteral("🐼");
    return c;
}

}  // namespace

// Each test starts on a fresh demonstration fixture, and the tests that need a server swap it
// through replaceApp. Time moves only by the fake clock: advance lets the seconds be counted one
// after another, while setNow puts the clock at a chosen moment, for example past midnight.
class TestAppStateParental : public QObject
{
    Q_OBJECT

private:
    // Owns the state, the clock and the fake server. Pointers and references taken from it in a
    // test are good only until replaceApp or cleanup destroys it.
    std::unique_ptr<AppFixture> m_app;

    // A loaded demonstration state with one active child, counting in the child area.
    AppState *demoState()
    {
        // QVERIFY expands to a plain return, which a function with a return value cannot use, so a
        // failed load is only logged and shows up in the checks of the calling test.
        if (!m_app->load())
            qWarning("the demonstration state did not load");
        AppState *state = m_app->state.get();
        state->children() << child(kChild, QStringLiteral("小米"));
        state->setInChildArea(true);
        return state;
    }

    // Another application in place of the demonstration one (against the
    // backend unless told otherwise); nothing loaded yet.
    AppFixture &replaceApp(AppFixture::Options options = {})
    {
        // The old fixture is gone before the new one is built. With the assignment below alone,
        // both would exist for a moment, because make_unique runs first.
        m_app.reset();
        m_app = std::make_unique<AppFixture>(options);
        return *m_app;
    }

    // Keeps the date and sets the seconds to zero, so a change of hour never starts a new day.
    void setTime(int hour, int minute)
    {
        m_app->clock->setNow(QDateTime(m_app->clock->now().date(), QTime(hour, minute)));
    }

    // Reads what was written to the preferences, not the state in memory. With no entry, or one
    // that does not parse, the result is an empty object, so contains() simply says no.
    [[nodiscard]] QJsonObject storedUsage()
    {
        const QString text = m_app->platform->preferences().entries().value(AppState::kStateKey);
        return QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("usage")).toObject();
    }

private slots:
    void init() { m_app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = true}); }

    void cleanup() { m_app.reset(); }

    // ---- the usage clock

    void nearLimitNoticeOncePerDay()
    {
        auto state = demoState();
        QCOMPARE(state->settings().limit, 30);
        // The limit of 30 minutes is 1,800 s, so 1,498 leaves 302 s: the next two ticks fall just
        // before and exactly on the 300 s mark.
        state->usageOf(kChild).sec = 1498;
        QSignalSpy notified(state, &AppState::notified);

        m_app->clock->advance(1000);  // 1,499: 301 s left
        QVERIFY(!state->limitNotice());
        QCOMPARE(notified.count(), 0);

        m_app->clock->advance(1000);  // 1,500: 300 s left
        QVERIFY(state->limitNotice());
        QVERIFY(state->nearLimit());
        // The mark sits in the day's usage record, so it outlives the clearing of the notice below
        // and keeps a second one from appearing.
        QVERIFY(state->usageOf(kChild).alerted);
        QCOMPARE(notified.count(), 1);

        // Consumed by the home screen, it never comes back the same day.
        state->clearLimitNotice();
        // Sixty more ticks end at 1,560 with 240 s left, still under the 300 s mark, so only the
        // alerted mark holds the notice back.
        m_app->clock->advance(60 * 1000);
        QVERIFY(!state->limitNotice());
        QCOMPARE(notified.count(), 1);
        QCOMPARE(state->usageOf(kChild).sec, 1560);
        // dsec started at 0 and took just the 2 + 60 ticks of this test, while sec started at
        // 1,498 and took the same 62.
        QCOMPARE(state->usageOf(kChild).dsec, 62);
    }

    // A second counts only when both conditions hold. Each of the first two parts switches off one
    // of them for 5 s and expects no change; the third has both on and gets exactly 5.
    void countsOnlyInChildAreaWithAppInFront()
    {
        auto state = demoState();
        state->setInChildArea(false);
        m_app->clock->advance(5000);
        QCOMPARE(state->usageOf(kChild).sec, 0);
        state->setInChildArea(true);
        state->setAppResumed(false);
        m_app->clock->advance(5000);
        QCOMPARE(state->usageOf(kChild).sec, 0);
        state->setAppResumed(true);
        m_app->clock->advance(5000);
        QCOMPARE(state->usageOf(kChild).sec, 5);

        // No child: nothing counts, not even under "-".
        auto empty = std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr);
        QVERIFY(runTask(empty->load()).ok());
        empty->setInChildArea(true);
        m_app->clock->advance(3000);
        QVERIFY(!empty->usage().contains(QStringLiteral("-")));
    }

    // The save depends on the total, not on the ticks since the start: from 100, four ticks reach
    // 104 and write nothing, and the fifth reaches 105 and writes.
    void savesAtMultiplesOfFifteenCountedSeconds()
    {
        auto state = demoState();
        state->usageOf(kChild).sec = 100;  // the next multiple of 15 is 105
        m_app->clock->advance(4000);
        // Gives a write that was left to the event loop its chance to land, so that the absence
        // checked next means something.
        QCoreApplication::processEvents();
        QVERIFY(!storedUsage().contains(kChild));
        m_app->clock->advance(1000);
        QCoreApplication::processEvents();
        QCOMPARE(storedUsage().value(kChild).toObject().value(QLatin1String("sec")).toInt(), 105);
    }

    // 1,799 + 1 is exactly 30 × 60, and at that point the state changes from near the limit to
    // limit reached; the two are never true together here.
    void limitUsedUpNotifiesEveryTick()
    {
        auto state = demoState();
        state->usageOf(kChild).sec = 1799;
        m_app->clock->advance(1000);
        QCOMPARE(state->remainingSeconds(), 0);
        QVERIFY(state->limitReached());
        QVERIFY(!state->nearLimit());
        // Created after the tick that used up the limit, so it counts just the three ticks that
        // follow, one notification each.
        QSignalSpy notified(state, &AppState::notified);
        m_app->clock->advance(3000);
        QCOMPARE(notified.count(), 3);
        QCOMPARE(state->usageOf(kChild).sec, 1803);
        // 1,803 s are past the limit by 3, yet the rest is held at 0 and does not turn negative.
        QCOMPARE(state->remainingSeconds(), 0);
    }

    void newDayResetsTimeButKeepsSpokenCounts()
    {
        auto state = demoState();
        Usage &u = state->usageOf(kChild);
        u.sec = 1700;
        u.dsec = 900;
        u.alerted = true;
        // Five characters count, 星星和月光; the comma and the exclamation mark do not.
        state->recordSpoken(QStringLiteral("星星，和月光！"));
        state->grantExtension();
        QVERIFY(state->extensionActive());

        m_app->clock->setNow(QDateTime(QDate(2026, 3, 3), QTime(0, 0, 1)));
        // Asked for again, not read through u, which was taken before the date changed.
        const Usage &fresh = state->usageOf(kChild);
        QCOMPARE(fresh.date, QStringLiteral("2026-03-03"));
        QCOMPARE(fresh.sec, 0);
        QCOMPARE(fresh.dsec, 0);
        QVERIFY(!fresh.alerted);
        QCOMPARE(fresh.chars, 5);
        // 月光 stands before 星星 although it was spoken after it, so the list does not follow the
        // order of speech.
        QCOMPARE(fresh.words, (QStringList{QStringLiteral("月光"), QStringLiteral("星星")}));
        // The extension belongs to the day it was granted on: its minutes and its end are both
        // cleared, not merely out of date.
        QVERIFY(!state->extensionActive());
        QCOMPARE(state->extensionMinutes(), 0);
        QVERIFY(!state->extensionUntil());
    }

    // Reports go out when the total reaches a multiple of 30: 990, 1,020 and 1,230 here. The reply
    // carries a total that may raise the local one but never lower it, and counts only for the day
    // it was asked on.
    void usageReportKeepsTheLargerTotal()
    {
        AppFixture &app = replaceApp();
        FakeFamilyBackend &family = *app.family;
        family.addChild(kChild, QStringLiteral("小米"));
        QVERIFY(app.signIn());
        AppState *state = app.state.get();
        state->setInChildArea(true);
        const QString path = QStringLiteral("/children/c1/usage");

        // The tick that reaches 990 reports this device's seconds.
        state->usageOf(kChild).sec = 989;
        state->usageOf(kChild).dsec = 119;
        // Held back so that the local count can move on between the request and its reply. It has
        // to be in place before the tick below sends the report.
        family.server().once("POST", path, FakeReply::json(QJsonObject{{QStringLiteral("activeSeconds"), 900}}).held());
        m_app->clock->advance(1000);
        QTRY_COMPARE(family.server().heldCount(), 1);
        const QJsonObject body = family.server().requestsTo("POST", path).last().json().toObject();
        QCOMPARE(body.value(QLatin1String("localDate")).toString(), QStringLiteral("2026-03-02"));
        // 119 + 1: the report carries dsec, the seconds of this device, and not the total of 990.
        QCOMPARE(body.value(QLatin1String("activeSeconds")).toInt(), 120);

        // Meanwhile the count went on to 1,000: a reply of 900 keeps it.
        state->usageOf(kChild).sec = 1000;
        family.server().releaseHeld();
        // The value expected next is the one already there, so without this wait the check would
        // pass before the reply had been looked at.
        QVERIFY(waitForRepliesHandled(app.api->client()));
        QCOMPARE(state->usageOf(kChild).sec, 1000);

        // A reply of 1,200 raises it (the next report comes at 1,020).
        family.server().once("POST", path, FakeReply::json(QJsonObject{{QStringLiteral("activeSeconds"), 1200}}));
        // From 1,000 the twentieth tick reaches 1,020 and sends the report; the reply of 1,200 is
        // above that and replaces it.
        m_app->clock->advance(20 * 1000);
        QTRY_COMPARE(state->usageOf(kChild).sec, 1200);
        QVERIFY(state->online());

        // A reply that arrives after midnight does not count against the new day.
        state->usageOf(kChild).sec = 1229;
        family.server().once("POST", path,
                             FakeReply::json(QJsonObject{{QStringLiteral("activeSeconds"), 5000}}).held());
        m_app->clock->advance(1000);
        QTRY_COMPARE(family.server().heldCount(), 1);
        // The day changes while the reply is still held. The check before the release shows the
        // new day at 0, the one after it that the 5,000 was dropped.
        m_app->clock->setNow(QDateTime(QDate(2026, 3, 3), QTime(0, 0, 5)));
        QCOMPARE(state->usageOf(kChild).sec, 0);
        family.server().releaseHeld();
        QVERIFY(waitForRepliesHandled(app.api->client()));
        QCOMPARE(state->usageOf(kChild).sec, 0);
    }

    void usageReportOfflineMarksOffline()
    {
        AppFixture &app = replaceApp({.unreachable = true});
        // With no server in reach there is nobody to sign in with, so the token goes straight into
        // the client, before the load.
        app.api->setToken(QStringLiteral("t"));
        QVERIFY(app.load());
        AppState *state = app.state.get();
        state->children() << child(kChild, QStringLiteral("小米"));
        state->setInChildArea(true);
        // One tick short of 30, the first total that sends a report. The report fails and marks
        // the state offline, but the counted second stays.
        state->usageOf(kChild).sec = 29;
        m_app->clock->advance(1000);
        QTRY_VERIFY(!state->online());
        QCOMPARE(state->usageOf(kChild).sec, 30);
    }

    // ---- limits, quiet hours and the extension

    void quietHours_data()
    {
        // The start belongs to the quiet hours and the end does not. When the start is later than
        // the end, the span runs over midnight, so 21:00 to 07:00 covers 00:00 and 06:59.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("quiet");
        const QString night = QStringLiteral("21:00");
        const QString morning = QStringLiteral("07:00");
        QTest::newRow("06:59 before the end") << night << morning << QTime(6, 59) << true;
        QTest::newRow("07:00 the end") << night << morning << QTime(7, 0) << false;
        QTest::newRow("20:59 before the start") << night << morning << QTime(20, 59) << false;
        QTest::newRow("21:00 the start") << night << morning << QTime(21, 0) << true;
        QTest::newRow("00:00 past midnight") << night << morning << QTime(0, 0) << true;
        QTest::newRow("same day 13:00-14:00 inside")
            << QStringLiteral("13:00") << QStringLiteral("14:00") << QTime(13, 30) << true;
        QTest::newRow("same day 13:00-14:00 at end")
            << QStringLiteral("13:00") << QStringLiteral("14:00") << QTime(14, 0) << false;
        // Equal times mean no quiet hours at all, not a whole day of them. The 23:00 row matters
        // because a span treated as running over midnight would include it.
        QTest::newRow("equal start and end at it") << night << night << QTime(21, 0) << false;
        QTest::newRow("equal start and end later") << night << night << QTime(23, 0) << false;
    }

    void quietHours()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QTime, time);
        QFETCH(bool, quiet);
        auto state = demoState();
        state->settings().qs = start;
        state->settings().qe = end;
        m_app->clock->setNow(QDateTime(m_app->clock->now().date(), time));
        QCOMPARE(state->quietNow(), quiet);
        // The child has used next to nothing of the 30 minutes, so quiet hours are the only thing
        // that can make the limit count as reached.
        QCOMPARE(state->limitReached(), quiet);
        // The switch wins over the times: with it off, even the rows inside the span are not
        // quiet.
        state->settings().quiet = false;
        QVERIFY(!state->quietNow());
    }

    void extensionArithmeticAndQuietHours()
    {
        auto state = demoState();
        // Ten minutes over the limit and, from the next line on, inside quiet hours too, so one
        // extension has to lift both.
        state->usageOf(kChild).sec = 40 * 60;
        setTime(21, 30);
        QVERIFY(state->quietNow());
        QVERIFY(state->limitReached());

        state->grantExtension();
        QCOMPARE(state->extensionMinutes(), 25);  // 40 + 15 - 30
        // The extension ends after 30 minutes on the clock, 21:30 to 22:00, whatever number of
        // minutes it adds to the limit.
        QCOMPARE(*state->extensionUntil(), m_app->clock->now().addSecs(30 * 60));
        QVERIFY(state->extensionActive());
        QVERIFY(!state->quietNow());
        // 30 + 25 = 55 minutes, and with 40 used that leaves the 15 checked next. Adding a plain
        // 15 would give 45 and leave only 5.
        QCOMPARE(state->limitMinutes(), 55);
        QCOMPARE(state->remainingSeconds(), 15 * 60);
        QVERIFY(!state->limitReached());

        // Ends with extensionUntil: the limit and quiet hours are back.
        m_app->clock->setNow(*state->extensionUntil());
        QVERIFY(!state->extensionActive());
        QCOMPARE(state->limitMinutes(), 30);
        QVERIFY(state->quietNow());

        // Little used: the plain step.
        state->usageOf(kChild).sec = 5 * 60;
        // 5 + 15 − 30 is below zero, so the plain step of 15 applies. It replaces the 25 of the
        // ended extension and is not added to it.
        state->grantExtension();
        QCOMPARE(state->extensionMinutes(), 15);
    }

    void recordSpokenCountsCharactersAndWordsOnce()
    {
        auto state = demoState();
        state->recordSpoken(QStringLiteral("天上有 星星，一闪一闪！ Hi, yes?"));
        // Chinese characters and Latin letters count one each, spaces and punctuation not at all:
        // 天上有 3, 星星 2, 一闪一闪 4, Hi 2 and yes 3 make 14.
        QCOMPARE(state->usageOf(kChild).chars, 14);
        state->recordSpoken(QStringLiteral("星星和森林"));
        state->recordSpoken(QStringLiteral("又是星星"));
        // 星星 occurs in all three texts but is listed once; the characters below still add up for
        // every text, 23 in all.
        QCOMPARE(state->usageOf(kChild).words, (QStringList{QStringLiteral("星星"), QStringLiteral("森林")}));
        QCOMPARE(state->usageOf(kChild).chars, 14 + 5 + 4);
    }

    // ---- parent access

    void parentAccessLastsSixHundredSeconds()
    {
        auto state = demoState();
        QSignalSpy notified(state, &AppState::notified);
        state->openParentAccess();
        QVERIFY(state->parentAccess());
        QCOMPARE(notified.count(), 1);
        // Still open after 599 s and closed at 600, so the last moment is not included.
        m_app->clock->setNow(m_app->clock->now().addSecs(599));
        QVERIFY(state->parentAccess());
        m_app->clock->setNow(m_app->clock->now().addSecs(1));
        QVERIFY(!state->parentAccess());
        state->openParentAccess();
        state->closeParentAccess();
        QVERIFY(!state->parentAccess());
        // Closing also clears the end time, so nothing is left that could make access look open
        // again.
        QVERIFY(!state->parentAccessUntil());
    }

    // ---- the PIN

    void pinProblem_data()
    {
        // An expected empty text means the PIN is accepted. The format rows come first, then the
        // PINs that have the right form but are too easy to guess.
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("problem");
        const QString format = QStringLiteral("家长密码是 4 位数字");
        const QString weak = QStringLiteral("这个密码太容易被猜到，换一个吧");
        QTest::newRow("three digits") << QStringLiteral("123") << format;
        QTest::newRow("a letter") << QStringLiteral("12a4") << format;
        QTest::newRow("five digits") << QStringLiteral("24680") << format;
        // A pattern ending in $ can accept a final newline, so this row holds the check to the
        // whole text.
        QTest::newRow("final newline") << QStringLiteral("2468\n") << format;
        QTest::newRow("leading space") << QStringLiteral(" 2468") << format;
        // Unicode counts these and the Arabic-Indic ones below as digits too, so a general digit
        // test would let them through; only 0 to 9 are accepted.
        QTest::newRow("full-width digits") << QStringLiteral("２４６８") << format;
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("٢٤٦٨") << format;
        QTest::newRow("empty") << QString() << format;
        // One digit four times, and runs up or down from either end of the digits.
        for (const char *pin : {"0000", "1111", "2222", "3333", "4444", "5555", "6666", "7777", "8888", "9999", "1234",
                                "4321", "0123", "9876"})
            QTest::newRow(pin) << QString::fromLatin1(pin) << weak;
        QTest::newRow("fine") << QStringLiteral("2468") << QString();
        // The zero in front has to count as one of the four digits, so a PIN is handled as text
        // and not as a number.
        QTest::newRow("fine with zero") << QStringLiteral("0912") << QString();
    }

    void pinProblem()
    {
        QFETCH(QString, pin);
        QFETCH(QString, problem);
        QCOMPARE(AppState::pinProblem(pin).value_or(QString()), problem);
    }

    void demoPinSetupGateChangeAndReset()
    {
        auto state = demoState();
        QCOMPARE(state->hasPin(), std::optional<bool>(false));
        QVERIFY(runTask(state->setupPin(QStringLiteral("2468"))).ok());
        QCOMPARE(state->hasPin(), std::optional<bool>(true));
        // Setting up a PIN does not open parent access, unlike the reset further down; the gate
        // still has to be passed.
        QVERIFY(!state->parentAccess());

        QCOMPARE(runTaskFor(state->gateByPin(QStringLiteral("1357"))), refusedWith(PinRefusal{1, 0}));
        QVERIFY(!state->parentAccess());
        QCOMPARE(runTaskFor(state->gateByPin(QStringLiteral("2468"))), kOpened);
        QVERIFY(state->parentAccess());

        QVERIFY(runTask(state->changePin(QStringLiteral("1357"))).ok());
        state->closeParentAccess();
        // The old PIN is refused at once after the change. The count reads 1 again, in spite of
        // the wrong try made before the gate was opened.
        QCOMPARE(runTaskFor(state->gateByPin(QStringLiteral("2468"))), refusedWith(PinRefusal{1, 0}));

        // Reset: the code must be 4 to 6 digits, the whole of it.
        for (const QString &code :
             {QStringLiteral("123"), QStringLiteral("1234567"), QStringLiteral("1234\n"), QStringLiteral("12a4")}) {
            // The demonstration refuses with the same kind of error as a server would give, a
            // status of 400 with a message, so callers need no separate path.
            const TaskOutcome bad = runTask(state->resetPin(code, QStringLiteral("8642")));
            QVERIFY2(bad.error && bad.error->status() == 400 && bad.error->message() == QStringLiteral("验证码不正确"),
                     qPrintable(code + QLatin1Char(' ') + bad.describe()));
        }
        QVERIFY(!state->parentAccess());
        // No text message was asked for before this, so in demonstration mode a code of the right
        // form is enough.
        QVERIFY(runTask(state->resetPin(QStringLiteral("123456"), QStringLiteral("8642"))).ok());
        QVERIFY(state->parentAccess());
        state->closeParentAccess();
        QCOMPARE(runTaskFor(state->gateByPin(QStringLiteral("8642"))), kOpened);

        QCOMPARE(runTaskFor(state->refreshPinStatus()), std::optional<bool>(true));
        QCOMPARE(runTaskFor(state->sendPinResetSms()), std::optional<QString>(QStringLiteral("138****0000")));
    }

    void demoPinHashIsSaltedSha256()
    {
        auto state = demoState();
        QVERIFY(runTask(state->setupPin(QStringLiteral("2468"))).ok());
        // Worked out here on its own, so a change of the prefix, the digest or the lower-case hex
        // form fails the test.
        const QByteArray expected =
            QCryptographicHash::hash(QByteArrayLiteral("morvatle-kex:2468"), QCryptographicHash::Sha256).toHex();
        QCOMPARE(state->pinHash(), std::optional<QString>(QString::fromLatin1(expected)));
    }

    void gateByPinAgainstServer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("detail");
        QTest::addColumn<std::optional<PinRefusal>>("expected");
        // Builds the error's detail: the code that decides the result, a message, and whatever
        // extra fields a row needs.
        const auto detail = [](const char *code, QJsonObject extra = {}) {
            extra.insert(QStringLiteral("code"), QString::fromLatin1(code));
            extra.insert(QStringLiteral("message"), QStringLiteral("不对"));
            return extra;
        };
        // A locked gate is reported as 5 failures, though the reply names no count. The wait is
        // retryAfter, and 60 s when it is absent, zero, negative or not a number; a fraction is
        // cut off, 42.7 to 42.
        QTest::newRow("locked without retryAfter") << 423 << detail("pin_locked") << std::optional(PinRefusal{5, 60});
        QTest::newRow("locked for 90 s") << 423 << detail("pin_locked", {{QStringLiteral("retryAfter"), 90}})
                                         << std::optional(PinRefusal{5, 90});
        QTest::newRow("locked, fractional")
            << 423 << detail("pin_locked", {{QStringLiteral("retryAfter"), 42.7}}) << std::optional(PinRefusal{5, 42});
        QTest::newRow("locked for no time")
            << 423 << detail("pin_locked", {{QStringLiteral("retryAfter"), 0}}) << std::optional(PinRefusal{5, 60});
        QTest::newRow("locked, negative")
            << 423 << detail("pin_locked", {{QStringLiteral("retryAfter"), -30}}) << std::optional(PinRefusal{5, 60});
        QTest::newRow("locked, not a number") << 423 << detail("pin_locked", {{QStringLiteral("retryAfter"), "soon"}})
                                              << std::optional(PinRefusal{5, 60});
        QTest::newRow("wrong, third failure")
            << 403 << detail("pin_wrong", {{QStringLiteral("failed"), 3}}) << std::optional(PinRefusal{3, 0});
        // Without a count in the reply, the refusal stands for one failure.
        QTest::newRow("wrong without count") << 403 << detail("pin_wrong") << std::optional(PinRefusal{1, 0});
        // An error code that the gate does not treat specially still ends as a plain refusal and
        // opens nothing.
        QTest::newRow("other code") << 500 << detail("boom") << std::optional(PinRefusal{1, 0});
    }

    void gateByPinAgainstServer()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, detail);
        QFETCH(std::optional<PinRefusal>, expected);
        AppFixture &app = replaceApp();
        QVERIFY(app.signIn());
        FakeFamilyBackend &family = *app.family;
        Api &api = *app.api;
        AppState *state = app.state.get();

        // Set before the call and used up by it, so it replaces the fake server's own answer for
        // this one request.
        family.server().once("POST", QStringLiteral("/parent-session/pin"), FakeReply::error(status, detail));
        TaskOutcome outcome;
        const auto result = runTaskFor(state->gateByPin(QStringLiteral("2468")), &outcome);
        // A refusal is a result and not an error, so the task has to end well. This also comes
        // first because the next line dereferences the result, which is empty if the task did not
        // finish.
        QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
        QCOMPARE(*result, expected);
        QVERIFY(!state->parentAccess());
        QVERIFY(!api.parentSession());
    }

    void gateByPinServerPaths()
    {
        // Starts before the sign-in, so the checks at the end cover the log lines of every step.
        LogCapture log;
        AppFixture &app = replaceApp();
        QVERIFY(app.signIn());
        FakeFamilyBackend &family = *app.family;
        FakeFamilyControls &controls = *app.controls;
        Api &api = *app.api;
        AppState *state = app.state.get();
        QCOMPARE(state->hasPin(), std::optional<bool>(true));

        // Success: the session value goes into the client, and parent access opens.
        QCOMPARE(runTaskFor(state->gateByPin(*controls.pin)), kOpened);
        QCOMPARE(api.parentSession(), std::optional<QString>(controls.parentToken));
        QVERIFY(state->parentAccess());
        // The parent session is sent with parent requests: the PIN change works.
        QVERIFY(runTask(state->changePin(QStringLiteral("1357"))).ok());
        QCOMPARE(controls.pin, std::optional<QString>(QStringLiteral("1357")));
        // Closing access also drops the session from the client. The PIN change that worked a
        // moment ago is now refused with 403, which shows that the session was what allowed it.
        state->closeParentAccess();
        QVERIFY(!api.parentSession());
        const TaskOutcome refused = runTask(state->changePin(QStringLiteral("2468")));
        QVERIFY(refused.error && refused.error->status() == 403);

        // The server counts failures.
        QCOMPARE(runTaskFor(state->gateByPin(QStringLiteral("0000"))), refusedWith(PinRefusal{1, 0}));
        QCOMPARE(runTaskFor(state->gateByPin(QStringLiteral("0001"))), refusedWith(PinRefusal{2, 0}));

        // No PIN on the server: the error goes on and hasPin becomes false.
        controls.pin.reset();
        TaskOutcome missing;
        // The answer itself is of no interest here: a missing PIN is neither a pass nor a wrong
        // try, so the error is handed on to the caller.
        runTaskFor(state->gateByPin(QStringLiteral("1357")), &missing);
        QVERIFY(missing.error && missing.error->code() == QStringLiteral("pin_missing"));
        QCOMPARE(state->hasPin(), std::optional<bool>(false));

        // Reset by text message opens access with the server's session.
        QCOMPARE(runTaskFor(state->sendPinResetSms()), std::optional<QString>(controls.maskedPhone));
        const TaskOutcome wrong = runTask(state->resetPin(QStringLiteral("000000"), QStringLiteral("8642")));
        QVERIFY(wrong.error && wrong.error->code() == QStringLiteral("code_wrong"));
        // One successful reset does three things: it opens access, makes the PIN known as set and
        // stores the session in the client.
        QVERIFY(runTask(state->resetPin(controls.resetCode, QStringLiteral("8642"))).ok());
        QVERIFY(state->parentAccess());
        QCOMPARE(state->hasPin(), std::optional<bool>(true));
        QCOMPARE(api.parentSession(), std::optional<QString>(controls.parentToken));

        // Setup that asks for a text-message check first.
        controls.setupNeedsSms = true;
        // The need for a text message arrives as an ordinary error with its own code, which the
        // caller can tell from a failure.
        const TaskOutcome needSms = runTask(state->setupPin(QStringLiteral("2468")));
        QVERIFY(needSms.error && needSms.error->code() == QStringLiteral("need_sms"));

        QVERIFY2(!log.text().contains(controls.parentToken), qPrintable(log.text()));
        QVERIFY(!log.text().contains(family.loginToken.toString()));
    }

    void gateByPinOfflinePassesTheError()
    {
        AppFixture &app = replaceApp({.unreachable = true});
        QVERIFY(app.load());
        AppState *state = app.state.get();
        TaskOutcome outcome;
        runTaskFor(state->gateByPin(QStringLiteral("2468")), &outcome);
        // Status 0 marks a request that got no reply. It must not turn into a refusal, or being
        // offline would look like a wrong PIN.
        QVERIFY2(outcome.error && outcome.error->status() == 0, qPrintable(outcome.describe()));
    }

    // Replies that do not plainly answer. Each is read by the client: none
    // fails on the network.
    void unreadableReplies_data()
    {
        // Shared by the two tests below. Every row is sent with status 200, so the body alone
        // makes the reply unusable.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        const QByteArray json = "application/json";
        QTest::newRow("empty body") << QByteArray() << json;
        QTest::newRow("{}") << QByteArray("{}") << json;
        QTest::newRow("null") << QByteArray("null") << json;
        QTest::newRow("a string") << QByteArray(R"("true")") << json;
        // The right keys with good values, but wrapped in a list: they must not be picked out of
        // it.
        QTest::newRow("a list") << QByteArray(R"([{"hasPin":true,"parentToken":"p-9"}])") << json;
        // A text is not taken for true and a number is not taken for a session.
        QTest::newRow("wrong types") << QByteArray(R"({"hasPin":"yes","parentToken":7})") << json;
        QTest::newRow("null values") << QByteArray(R"({"hasPin":null,"parentToken":null})") << json;
        // The kind of page a wireless network puts in place of the real answer until one logs in,
        // also with status 200.
        QTest::newRow("HTML") << QByteArray("<!DOCTYPE html><html><body>请先登录无线网络</body></html>")
                              << QByteArray("text/html; charset=utf-8");
    }

    // The PIN status changes only on a reply that says it plainly; anything
    // else is a failed refresh that leaves it as it was, so that no bad
    // reply can bring up the page that sets a new PIN. The full refresh goes
    // on without it.
    void unreadablePinStatusChangesNothing_data() { unreadableReplies_data(); }
    void unreadablePinStatusChangesNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        AppFixture &app = replaceApp();
        QVERIFY(app.signIn());
        AppState *state = app.state.get();
        QCOMPARE(state->hasPin(), std::optional<bool>(true));
        // Set after the sign-in, which has already learned that a PIN exists. It stays in place
        // for later requests too, so the full refresh and the restart below meet the same bad
        // reply.
        app.family->server().on("GET", QStringLiteral("/parent-pin/status"), FakeReply::raw(body, 200, contentType));

        QSignalSpy notified(state, &AppState::notified);
        TaskOutcome outcome;
        runTaskFor(state->refreshPinStatus(), &outcome);
        // A status other than 0 shows that the reply did arrive and was rejected for its content,
        // not lost on the network.
        QVERIFY2(outcome.error && outcome.error->status() != 0, qPrintable(outcome.describe()));
        QCOMPARE(outcome.error->message(), ApiError::kFailedMessage);
        QCOMPARE(state->hasPin(), std::optional<bool>(true));
        // Nothing changed, so nobody is told.
        QCOMPARE(notified.count(), 0);

        QVERIFY(runTask(state->refreshAll()).ok());
        QCOMPARE(state->hasPin(), std::optional<bool>(true));
        // At the next start nothing is known, and nothing is learned either.
        QVERIFY(app.restart());
        // Unknown, which is not the same as false: the earlier answer is not carried over a
        // restart, and the bad reply adds none.
        QCOMPARE(app.state->hasPin(), std::nullopt);
        QVERIFY(app.state->signedIn());
    }

    // The parent area opens only on a reply that carries the parent's
    // session: otherwise the check failed (it is no wrong PIN either), and
    // a PIN reset that cannot be read changes nothing.
    void unreadableSessionRepliesOpenNothing_data() { unreadableReplies_data(); }
    void unreadableSessionRepliesOpenNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        AppFixture &app = replaceApp();
        QVERIFY(app.signIn());
        AppState *state = app.state.get();
        FakeBackend &server = app.family->server();
        server.on("POST", QStringLiteral("/parent-session/pin"), FakeReply::raw(body, 200, contentType));
        server.on("POST", QStringLiteral("/parent-pin/reset"), FakeReply::raw(body, 200, contentType));

        TaskOutcome gate;
        // The PIN sent is the right one, so only the unreadable reply can be the reason for the
        // failure.
        runTaskFor(state->gateByPin(*app.controls->pin), &gate);
        QVERIFY2(gate.error && gate.error->status() != 0, qPrintable(gate.describe()));
        QCOMPARE(gate.error->message(), ApiError::kFailedMessage);
        QVERIFY(!state->parentAccess());
        QVERIFY(!app.api->parentSession());

        // Brings the known status to false before the reset is tried. Were it still true, a reset
        // that wrongly marked the PIN as set would go unnoticed.
        app.controls->pin.reset();
        QCOMPARE(runTaskFor(state->refreshPinStatus()), std::optional<bool>(false));
        const TaskOutcome reset = runTask(state->resetPin(app.controls->resetCode, QStringLiteral("8642")));
        QVERIFY2(reset.error && reset.error->status() != 0, qPrintable(reset.describe()));
        QVERIFY(!state->parentAccess());
        QVERIFY(!app.api->parentSession());
        QCOMPARE(state->hasPin(), std::optional<bool>(false));
    }

    void refreshPinStatusNotifiesWithServer()
    {
        AppFixture &app = replaceApp();
        QVERIFY(app.signIn());
        FakeFamilyControls &controls = *app.controls;
        AppState *state = app.state.get();
        // Removed after the sign-in had found a PIN, so the refresh brings a real change from true
        // to false.
        controls.pin.reset();
        // Created after the sign-in so that its notifications are not counted; the refresh has to
        // give exactly one.
        QSignalSpy notified(state, &AppState::notified);
        QCOMPARE(runTaskFor(state->refreshPinStatus()), std::optional<bool>(false));
        QCOMPARE(state->hasPin(), std::optional<bool>(false));
        QCOMPARE(notified.count(), 1);
    }
};

PELLORIA_GUILESS_TEST(TestAppStateParental)

}  // namespace tst_app_state_parental

#include "tst_app_state_parental.moc"
