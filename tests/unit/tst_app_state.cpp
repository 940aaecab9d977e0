// The application state without a backend: the device id, the state
// document, saving, damaged documents and the demonstration sign-in.
#include "data/app_state.h"
#include "data/json_text_writer.h"
#include "platform/file_preferences_store.h"
#include "platform/system_identity.h"

#include "app_fixture.h"
#include "faulty_disk.h"
#include "process_memory.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QByteArrayView>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_app_state {

namespace {

// The raw documents in the tests below spell out the same number, so a change here has to be made
// there too.
const QString kPhone = QStringLiteral("13800000000");

// The top-level keys of a JSON object text, in the order they are written.
QStringList topLevelKeys(const QByteArray &text)
{
    // Parsing into a QJsonObject would sort the keys, so their order is read off the text itself,
    // following only strings and nesting depth. The text is taken to be complete JSON.
    QStringList keys;
    int depth = 0;
    bool inString = false;
    // True where the next string at depth 1 is a key: after the outer brace and after each comma
    // at that depth. In {"a":"b","c":1} it is spent on "a", so "b" is passed over, and the comma
    // sets it again for "c".
    bool expectKey = false;
    QByteArray current;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\') {
                // The byte after a backslash is taken as it is, so an escaped quote does not end
                // the string. Escapes are not decoded, which is enough for keys that have none.
                current += text.at(++i);
                continue;
            }
            if (c == '"') {
                inString = false;
                if (depth == 1 && expectKey)
                    keys << QString::fromUtf8(current);
                expectKey = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            current.clear();
        } else if (c == '{' || c == '[') {
            ++depth;
            // Entering a nested container clears the flag, so its own keys are not collected; the
            // next comma back at depth 1 sets it again.
            expectKey = depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return keys;
}

// The same arguments give equal books, so a test can compare a book read back from the store with
// a newly made one instead of keeping the first.
BookPtr makeBook(const QString &id, const QString &child, int pages)
{
    auto book = std::make_shared<Book>();
    book->id = id;
    book->child = child;
    book->title = QStringLiteral("小熊找月亮 ") + id;
    book->life = BookLifecycle::finished;
    // A fixed instant instead of the current time; otherwise two books made at different moments
    // would not compare equal.
    book->created = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
    book->updated = book->created;
    for (int i = 0; i < pages; ++i) {
        StoryPage page;
        page.id = QStringLiteral("%1-p%2").arg(id).arg(i);
        // The index counts from 1 while the page id and the picture address count from 0: the
        // first page of b1 is b1-p0 with index 1.
        page.index = i + 1;
        page.text = QStringLiteral("第%1页：小熊走进了森林，看见一只会唱歌的萤火虫。").arg(i + 1);
        page.illustration = QStringLiteral("https://cdn.example.com/art/%1-%2.webp").arg(id).arg(i);
        page.child = page.text;
        // One entry for each UTF-16 unit of the text, so the list is as long as text.size().
        page.tim = QList<int>(page.text.size(), 120);
        book->pages << page;
    }
    return book;
}

// Only the id and the nickname vary; tests tell children apart by these two.
Child makeChild(const QString &id, const QString &name)
{
    Child child;
    child.id = id;
    child.nickname = name;
    child.avatar = QStringLiteral("🐼");
    child.years = 5;
    return child;
}

// text with insert put in front of the first occurrence of marker, or in
// front of its last byte for no marker.
QByteArray insertedBefore(const QByteArray &text, const QByteArray &marker, const QByteArray &insert)
{
    // With no marker the insert lands before the closing brace: {"a":1} is 7 bytes, so at is 6,
    // and inserting ,"x":2 gives {"a":1,"x":2}.
    const qsizetype at = marker.isEmpty() ? text.size() - 1 : text.indexOf(marker);
    // A marker that is not found stops the whole run. Going on would hand the test an undamaged
    // document, and its checks would then say nothing about damage. An empty text without a marker
    // ends here too, with at being -1.
    if (at < 0)
        qFatal("no %s in the document", marker.constData());
    return text.left(at) + insert + text.mid(at);
}

// Containers nested levels deep.
QByteArray nestedBrackets(int levels, bool closed)
{
    // For 3 levels this is [[[]]] when closed and [[[ when left open.
    return QByteArray(levels, '[') + (closed ? QByteArray(levels, ']') : QByteArray());
}

}  // namespace

// Tests put a document into the preferences, start the application with loadedState(), check what
// was read, then often drop the state and start again. The preferences belong to the fixture's
// platform and outlive each state, which is what makes a restart see earlier writes. State
// pointers are borrowed from the fixture and end with the next restart or with
// m_app->state.reset().
class TestAppState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_app;

    // The application (re)started on this device: a new state, loaded. The
    // fixture keeps it; the one before goes.
    AppState *loadedState()
    {
        // The result of the restart is not checked here, since several tests start on purpose from
        // a store that cannot be read or written. A pointer from an earlier call must not be used
        // after this.
        m_app->restart();
        return m_app->state.get();
    }

    // A signed-in demonstration family: one child, two books, a sticker, a theme.
    AppState *familyState()
    {
        auto state = loadedState();
        // The demonstration sign-in is finished before the children and books are added, so they
        // belong to a signed-in state.
        runTask(state->login(kPhone));
        state->children() << makeChild(QStringLiteral("c1"), QStringLiteral("小米"))
                          << makeChild(QStringLiteral("c2"), QStringLiteral("豆豆"));
        state->books() << makeBook(QStringLiteral("b1"), QStringLiteral("c1"), 3)
                       << makeBook(QStringLiteral("b2"), QStringLiteral("c2"), 1);
        state->setIntro(true);
        // This marks the active child, which is c1, the first one added; documentRoundTrips() and
        // signOutKeepsDeviceSettings() look for exactly that id.
        state->markMicCoachDone();
        state->changed();
        // The save is awaited, so the store already holds the whole family when a test receives
        // the state and can take its text or write count as a starting point.
        runTask(state->save());
        return state;
    }

    // Looks at the entries of the store directly, so it still answers while reads are set to fail.
    // A missing document gives an empty string.
    QString storedDocument() { return m_app->platform->preferences().entries().value(AppState::kStateKey); }

    // familyState() with a PIN, as its stored bytes; no state is left running.
    QByteArray familyDocumentWithPin()
    {
        auto state = familyState();
        // The nested damage test looks for 45 again to tell settings that were kept from settings
        // that fell back to their default.
        state->settings().limit = 45;
        runTask(state->setupPin(QStringLiteral("1234")));
        runTask(state->save());
        // The state goes before the bytes are taken: its destructor may still write a pending
        // change, and a running state could later write over the document a test is about to
        // damage.
        m_app->state.reset();
        return *m_app->platform->preferences().getBytes(AppState::kStateKey);
    }

    // Signs in with one child, 小米, without waiting for a save.
    static void login(AppState &state)
    {
        runTask(state.login(kPhone));
        // The child is added without changed(), so it reaches the store only with a later save.
        state.children() << makeChild(QStringLiteral("c1"), QStringLiteral("小米"));
    }

private slots:
    // Qt Test runs this before each test function and each data row, so each row starts with empty
    // preferences and its own clock.
    void init() { m_app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = true}); }

    // Runs even after a failed check has left the test function early, so no state lives on into
    // the next test.
    void cleanup() { m_app.reset(); }

    void firstStartMakesDeviceIdAndNoDocument()
    {
        auto state = loadedState();
        // The anchored pattern must cover the whole id: dev- and exactly 20 digits or lower-case
        // letters, with nothing before or after.
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("dev-[0-9a-z]{20}")))
                     .match(state->deviceId())
                     .hasMatch(),
                 qPrintable(state->deviceId()));
        // The id is written at the first start, without any change or save; the state document is
        // not, as the next check shows.
        QCOMPARE(m_app->platform->preferences().entries().value(AppState::kDeviceIdKey), state->deviceId());
        QVERIFY(!m_app->platform->preferences().entries().contains(AppState::kStateKey));
        QVERIFY(!state->signedIn());
        QVERIFY(state->online());
        QCOMPARE(state->hasPin(), std::optional<bool>(false));  // demonstration: no stored hash

        // The id is never made again.
        const QString first = state->deviceId();
        // The first state is dropped so that the next one can get the id only from the store.
        m_app->state.reset();
        QCOMPARE(loadedState()->deviceId(), first);
    }

    void documentKeepsKeyOrderAndEveryKey()
    {
        auto state = loadedState();
        const QByteArray text = state->stateDocument().toUtf8();
        // The order matters for damaged documents. What stands before the damage can be read, so
        // phone, pinHash and children survive a break in the books, while settings, written last,
        // do not. The nested damage test also counts on draftConflicts following books directly.
        const QStringList expected{"phone",   "terms",          "voice",   "consentAt",   "intro",    "micCoach",
                                   "pinHash", "children",       "active",  "storyThemes", "artStyle", "bgmEnabled",
                                   "books",   "draftConflicts", "collect", "usage",       "settings"};
        QCOMPARE(topLevelKeys(text), expected);
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        // A key that is absent would read as undefined, for which isNull() is false. The check
        // therefore shows that the key is written even when it has no value.
        QVERIFY(object.value(QLatin1String("phone")).isNull());
        QVERIFY(object.value(QLatin1String("consentAt")).isNull());
        QCOMPARE(object.value(QLatin1String("artStyle")).toString(), QStringLiteral("watercolor"));
    }

    void documentRoundTrips()
    {
        auto state = familyState();
        const QString before = state->stateDocument();
        // Without the old state, everything below can come only from the stored document.
        m_app->state.reset();

        auto again = loadedState();
        QCOMPARE(again->phone(), std::optional<QString>(kPhone));
        QVERIFY(again->signedIn());
        QVERIFY(again->intro());
        // Equality to the millisecond holds because the consent was stamped from the fixture's
        // clock and nobody has advanced it since.
        QCOMPARE(again->consentAt()->toMSecsSinceEpoch(), m_app->clock->now().toMSecsSinceEpoch());
        QCOMPARE(again->children().size(), 2);
        QCOMPARE(again->books().size(), 2);
        QCOMPARE(*again->books().at(0), *makeBook(QStringLiteral("b1"), QStringLiteral("c1"), 3));
        QCOMPARE(again->micCoach(), QStringList{QStringLiteral("c1")});
        // Comparing the whole text also covers the keys that are not checked one by one above.
        QCOMPARE(again->stateDocument(), before);
        QVERIFY(m_app->platform->preferences().entries().value(AppState::kStateBackupKey).isEmpty());
    }

    void changesOfOneTurnAreSavedOnce()
    {
        auto state = familyState();
        // The family has been written already, so only the difference to this count matters.
        const int writes = m_app->platform->preferences().writeCount(AppState::kStateKey);
        state->setIntro(false);
        state->changed();
        state->children()[0].nickname = QStringLiteral("小米粒");
        state->changed();
        state->changed();
        // Three calls to changed() and still no write: the save waits for the event loop, which is
        // why the pending flag is checked before events are processed.
        QCOMPARE(m_app->platform->preferences().writeCount(AppState::kStateKey), writes);
        QVERIFY(state->savePending());
        QCoreApplication::processEvents();
        // The one write comes after all three changes, so it carries the last nickname.
        QCOMPARE(m_app->platform->preferences().writeCount(AppState::kStateKey), writes + 1);
        QVERIFY(storedDocument().contains(QStringLiteral("小米粒")));
        QVERIFY(!state->savePending());

        // Destroyed before the next turn: the change is still written.
        state->children()[0].nickname = QStringLiteral("米米");
        state->changed();
        m_app->state.reset();
        QVERIFY(storedDocument().contains(QStringLiteral("米米")));
    }

    void booksEditedInPlaceAreSavedAgain()
    {
        auto state = familyState();
        // Both books are stored in their first form before the edit, so the later save has to
        // notice that one of them is different.
        runTask(state->save());
        // BookPtr is a shared pointer. The edit goes through it into the book the state holds,
        // while the list itself and the pointer in it stay the same, so neither can tell the save
        // that something changed.
        const BookPtr book = state->books().at(1);
        book->title = QStringLiteral("改过的书名");
        book->pages[0].text = QStringLiteral("改过的一页");
        state->changed();
        QCoreApplication::processEvents();
        m_app->state.reset();

        auto again = loadedState();
        QCOMPARE(again->books().at(1)->title, QStringLiteral("改过的书名"));
        QCOMPARE(again->books().at(1)->pages.at(0).text, QStringLiteral("改过的一页"));
        // The book that was not touched must come back unchanged next to the edited one.
        QCOMPARE(*again->books().at(0), *makeBook(QStringLiteral("b1"), QStringLiteral("c1"), 3));
    }

    void anAwaitedSaveReportsAFailedWrite()
    {
        auto state = familyState();
        const QString before = storedDocument();
        m_app->platform->preferences().setFailWrites(true);
        state->children()[0].nickname = QStringLiteral("米米");
        // The failure goes to the caller that waits for this save; the changed nickname stays in
        // memory.
        QVERIFY(!runTask(state->save()).ok());
        state->changed();
        QCoreApplication::processEvents();  // the coalesced save only logs
        QCOMPARE(storedDocument(), before);
        m_app->platform->preferences().setFailWrites(false);
        // Nothing is edited again before this save, so it can only be writing the nickname the
        // failed ones left behind.
        QVERIFY(runTask(state->save()).ok());
        QVERIFY(storedDocument().contains(QStringLiteral("米米")));
    }

    void unreadableDocumentFailsSavesUntilItIsKept()
    {
        const QString stored = QStringLiteral(
            R"({"phone":"13800000000","terms":true,"voice":true,"children":[],"books":[]})");
        m_app->platform->preferences().set(AppState::kStateKey, stored);
        // Reads must fail before the state is loaded: the state then knows that a document may
        // exist but not what it holds.
        m_app->platform->preferences().setFailReads(true);
        auto state = loadedState();
        login(*state);

        // Overwriting the document would lose it: every save says so, the
        // coalesced one in the log, and tries again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const TaskOutcome saving = runTask(state->save());
            QVERIFY2(!saving.ok(), qPrintable(saving.describe()));
            state->changed();
            QCoreApplication::processEvents();
            QCOMPARE(storedDocument(), stored);
        }

        // Readable again: it is kept under the backup key, then the save goes through.
        m_app->platform->preferences().setFailReads(false);
        QVERIFY(runTask(state->save()).ok());
        QCOMPARE(m_app->platform->preferences().entries().value(AppState::kStateBackupKey), stored);
        QVERIFY(storedDocument().contains(QStringLiteral("小米")));
    }

    void backupThatCannotBeWrittenFailsSavesUntilItIs()
    {
        // "children" is missing: the document is kept as a backup before the
        // readable part is written over it.
        const QString damaged = QStringLiteral(R"({"phone":"13800000000","terms":true,"voice":true,"books":[]})");
        m_app->platform->preferences().set(AppState::kStateKey, damaged);
        // Writes fail before loading, so the backup that loading a damaged document calls for
        // cannot be made at that moment.
        m_app->platform->preferences().setFailWrites(true);
        auto state = loadedState();
        // The readable part is used even though its backup is still owed; phone, terms and voice
        // are enough to be signed in.
        QVERIFY(state->signedIn());
        QVERIFY(!runTask(state->save()).ok());
        QCOMPARE(storedDocument(), damaged);

        m_app->platform->preferences().setFailWrites(false);
        state->children() << makeChild(QStringLiteral("c1"), QStringLiteral("小米"));
        QVERIFY(runTask(state->save()).ok());
        // The backup holds the text as it was found, without the child added since, so it was
        // taken before the new document went over it.
        QCOMPARE(m_app->platform->preferences().entries().value(AppState::kStateBackupKey), damaged);
        QVERIFY(storedDocument().contains(QStringLiteral("小米")));
    }

    void savesWithTheFileStoreLandInOrderAndReportFailures()
    {
        QTemporaryDir folder;
        const QString preferences = folder.path() + QStringLiteral("/preferences");
        // The store is registered before the state is made, so this state loads and writes through
        // files from the start.
        m_app->platform->registry().registerPreferences(std::make_unique<FilePreferencesStore>(preferences));
        auto state = loadedState();
        login(*state);

        // Two saves in quick succession: both complete, the last one wins.
        state->children()[0].nickname = QStringLiteral("第一版");
        // RunningTask begins the save without waiting for it, so the second save is asked for
        // while the first may still be writing.
        RunningTask first(state->save());
        state->children()[0].nickname = QStringLiteral("第二版");
        RunningTask second(state->save());
        QVERIFY(first.wait());
        QVERIFY(second.wait());
        QVERIFY2(first.outcome().ok(), qPrintable(first.outcome().describe()));
        QVERIFY2(second.outcome().ok(), qPrintable(second.outcome().describe()));
        // Each call opens a new store on the folder, so the text comes from the disk and not from
        // anything the running state's store may hold in memory.
        const auto storedText = [&preferences] { return FilePreferencesStore(preferences).get(AppState::kStateKey); };
        QVERIFY(storedText()->contains(QStringLiteral("第二版")));
        QVERIFY(!storedText()->contains(QStringLiteral("第一版")));

        // A pending change is on disk once finishWrites() returns (at quit).
        state->children()[0].nickname = QStringLiteral("第三版");
        state->changed();
        // No events are processed after changed(), so the coalesced save has not run;
        // finishWrites() has to start it and wait until it is on disk.
        state->finishWrites();
        QVERIFY(storedText()->contains(QStringLiteral("第三版")));

        // A write that fails on the worker reaches the awaiting caller.
        QVERIFY(QFile::remove(preferences + QStringLiteral("/state.v1")));
        // A folder now stands under the name of the document's file, so the write fails without
        // any change to permissions.
        QVERIFY(QDir().mkpath(preferences + QStringLiteral("/state.v1")));
        const TaskOutcome failed = runTask(state->save());
        // done is checked on its own so that a save that never finishes is not taken for one that
        // failed.
        QVERIFY(failed.done);
        QVERIFY2(!failed.otherError.isEmpty(), qPrintable(failed.describe()));
    }

    void aFailedSaveIsKnownWithItsCauseAndRetriedOnTheClock_data()
    {
        // Both causes go through the same steps, so the retry and the single notice must not
        // depend on why the write was refused.
        QTest::addColumn<int>("cause");
        QTest::newRow("disk full") << int(WriteFailure::diskFull);
        QTest::newRow("not writable") << int(WriteFailure::notWritable);
    }

    void aFailedSaveIsKnownWithItsCauseAndRetriedOnTheClock()
    {
        QFETCH(int, cause);
        QTemporaryDir folder;
        FaultyDisk disk;
        // The test keeps disk after handing out its store, so it can start and stop the failures
        // while the state is running.
        m_app->platform->registry().registerPreferences(disk.store(folder.path()));
        auto state = loadedState();
        login(*state);
        // A first good save gives stored() a document to read and before a text that the refused
        // write must leave alone.
        runTask(state->save());
        const auto stored = [&folder] { return *FilePreferencesStore(folder.path()).get(AppState::kStateKey); };
        const QString before = stored();
        // Created after signing in and saving, so the counts below start from zero at the first
        // change.
        QSignalSpy notified(state, &AppState::notified);

        // The disk refuses: the state knows why, says so once, keeps the change.
        disk.failWith(WriteFailure(cause));
        state->children()[0].nickname = QStringLiteral("米米");
        state->changed();
        // The write runs on another thread and its result needs the event loop, so the test waits
        // for the failure instead of checking at once.
        QVERIFY(QTest::qWaitFor([&] { return state->saveFailure().has_value(); }));
        QCOMPARE(int(*state->saveFailure()), cause);
        QCOMPARE(state->saveFailureSerial(), quint64(1));
        QCOMPARE(notified.count(), 2);  // the change, then the failure
        QVERIFY(state->hasUnsavedChanges());
        QCOMPARE(stored(), before);
        QCOMPARE(state->children()[0].nickname, QStringLiteral("米米"));

        // Still refused at the retry: no new notice.
        const int refused = disk.refused();
        m_app->clock->advance(AppState::kSaveRetryMs);
        // The refusal comes back from the writer's thread and arms the next retry.
        QVERIFY(QTest::qWaitFor([&] { return disk.refused() > refused && state->saveRetryScheduled(); }));
        QCOMPARE(notified.count(), 2);
        QCOMPARE(state->saveFailureSerial(), quint64(1));

        // Room again: the next retry lands the change and clears the failure.
        disk.failWith(std::nullopt);
        // One millisecond short of the interval the retry is not due, so the failure must still
        // stand although the disk has room. The single millisecond below completes the interval
        // and sets it off.
        m_app->clock->advance(AppState::kSaveRetryMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(state->saveFailure().has_value());
        m_app->clock->advance(1);
        QVERIFY(QTest::qWaitFor([&] { return !state->saveFailure(); }));
        // Two notices from before plus one for the failure going away, so a screen that shows it
        // learns that it can stop.
        QCOMPARE(notified.count(), 3);
        QVERIFY(stored().contains(QStringLiteral("米米")));
        QVERIFY(!state->hasUnsavedChanges());

        // Nothing more is written on the clock once it landed.
        const int written = disk.written();
        // Ten intervals pass at once; a retry left armed would write again and raise the count.
        m_app->clock->advance(10 * AppState::kSaveRetryMs);
        QCoreApplication::processEvents();
        QCOMPARE(disk.written(), written);
    }

    void aChangedCauseIsANewFailure()
    {
        QTemporaryDir folder;
        FaultyDisk disk;
        m_app->platform->registry().registerPreferences(disk.store(folder.path()));
        auto state = loadedState();
        login(*state);
        disk.failWith(WriteFailure::diskFull);
        QVERIFY(!runTask(state->save()).ok());
        QCOMPARE(state->saveFailure(), std::optional(WriteFailure::diskFull));
        disk.failWith(WriteFailure::notWritable);
        QVERIFY(!runTask(state->save()).ok());
        QCOMPARE(state->saveFailure(), std::optional(WriteFailure::notWritable));
        // The serial rises when the cause changes. The same cause refused again leaves it at 1, as
        // the retry test above checks.
        QCOMPARE(state->saveFailureSerial(), quint64(2));
    }

    void quittingWritesWhatAFailedSaveLeft()
    {
        QTemporaryDir folder;
        FaultyDisk disk;
        m_app->platform->registry().registerPreferences(disk.store(folder.path()));
        auto state = loadedState();
        login(*state);
        disk.failWith(WriteFailure::diskFull);
        state->changed();
        // Waits until the refusal has reached the state, so the change is known to be unsaved
        // before the disk gets room again.
        QVERIFY(QTest::qWaitFor([&] { return state->saveFailure().has_value(); }));

        // Room again before the retry is due: the last save at quit writes it.
        disk.failWith(std::nullopt);
        // The clock is never advanced here, so the armed retry cannot be what writes the document.
        state->finishWrites();
        QVERIFY(FilePreferencesStore(folder.path()).get(AppState::kStateKey)->contains(QStringLiteral("小米")));
    }

    void notifiesBeforeSaving()
    {
        auto state = familyState();
        QSignalSpy spy(state, &AppState::notified);
        state->changed();
        // The count is already 1 before any events are processed: listeners are told inside
        // changed(), while the save still waits for its turn.
        QCOMPARE(spy.count(), 1);
        QCoreApplication::processEvents();
    }

    void micCoachIsSavedOncePerChild()
    {
        auto state = loadedState();
        state->markMicCoachDone();  // no child: nothing
        state->children() << makeChild(QStringLiteral("c1"), QStringLiteral("小米"));
        QVERIFY(state->needsMicCoach());
        QSignalSpy spy(state, &AppState::notified);
        // The first round marks the child and saves; the second finds it marked and must not write
        // again. Events are processed in each round, because two marks in one turn would be merged
        // into one write and hide a repeat.
        for (int i = 0; i < 2; ++i) {
            state->markMicCoachDone();
            QCoreApplication::processEvents();
        }
        QCOMPARE(m_app->platform->preferences().writeCount(AppState::kStateKey), 1);
        QVERIFY(!state->needsMicCoach());
        // The mark is saved without a notice, unlike a change reported through changed().
        QCOMPARE(spy.count(), 0);
    }

    void damagedDocumentLosesNothingReadable_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("children");
        QTest::addColumn<int>("books");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("backup");

        const QByteArray book = QJsonDocument(makeBook(QStringLiteral("b1"), QStringLiteral("c1"), 2)->toJson())
                                    .toJson(QJsonDocument::Compact);
        const QByteArray child = QJsonDocument(makeChild(QStringLiteral("c1"), QStringLiteral("小米")).toJson())
                                     .toJson(QJsonDocument::Compact);
        // Ends with a comma, so each row can go on with the keys it needs.
        const QByteArray head = R"({"phone":"13800000000","terms":true,"voice":true,"intro":true,"pinHash":"abc",)";

        // Many keys, such as settings, are absent here and still no backup is expected. Not every
        // missing key is damage, but a missing children list is, as the next row shows.
        QTest::newRow("whole") << head + R"("children":[)" + child + R"(],"books":[)" + book + "]}" << 1 << 1 << true
                               << false;
        // The book is kept although its child is not in the document.
        QTest::newRow("children missing") << head + R"("books":[)" + book + "]}" << 0 << 1 << true << true;
        // Four entries: a book, an object whose id is a number, a plain text and the book again.
        // The two in the middle are dropped and reading goes on, which leaves 2; the repeated id
        // does not reduce the count.
        QTest::newRow("one book broken") << head + R"("children":[)" + child + R"(],"books":[)" + book
                                                + R"(,{"id":7},"x",)" + book + "]}"
                                         << 1 << 2 << true << true;
        QTest::newRow("one child broken")
            << head + R"("children":[{"nickname":1},)" + child + R"(],"books":[)" + book + "]}" << 1 << 1 << true
            << true;
        // A terms value that is not a boolean does not count as agreement, so the family is read
        // but not signed in. This row has no pinHash, so no PIN is expected either.
        QTest::newRow("terms of another type")
            << QByteArray(R"({"phone":"13800000000","terms":"yes","voice":true,"children":[)") + child
                   + R"(],"books":[)" + book + "]}"
            << 1 << 1 << false << true;
        // The text of the phone never ends, so not even that first value is used.
        QTest::newRow("not json") << QByteArray("{\"phone\":\"138") << 0 << 0 << false << true;
        // A write that stopped half-way: everything before the cut is read.
        const QByteArray whole = head + R"("children":[)" + child + R"(],"books":[)" + book + "," + book + "]}";
        // Half a book's length is taken off the end. The closing ]} is only 2 bytes of that, so
        // the cut falls inside the second book, and the child and the first book stand whole
        // before it.
        QTest::newRow("cut in the second book") << whole.left(whole.size() - book.size() / 2) << 1 << 1 << true << true;
        // The last 20 bytes belong to the only child, so no child is left; the keys in head are
        // complete and keep the family signed in.
        QTest::newRow("cut in the children")
            << (head + R"("children":[)" + child).chopped(20) << 0 << 0 << true << true;
    }

    void damagedDocumentLosesNothingReadable()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, children);
        QFETCH(int, books);
        QFETCH(bool, signedIn);
        QFETCH(bool, backup);

        m_app->platform->preferences().set(AppState::kStateKey, QString::fromUtf8(document));
        auto state = loadedState();
        QCOMPARE(state->children().size(), children);
        QCOMPARE(state->books().size(), books);
        QCOMPARE(state->signedIn(), signedIn);
        // The row's own text says whether a PIN is expected.
        QCOMPARE(state->hasPin(), std::optional<bool>(document.contains("pinHash")));
        const QString kept = m_app->platform->preferences().entries().value(AppState::kStateBackupKey);
        // For the undamaged row the backup is empty and differs from the document, so the
        // comparison gives false as expected.
        QCOMPARE(kept == QString::fromUtf8(document), backup);
        // The first screen says so; all that was readable is here already.
        QCOMPARE(state->storedStateDamaged(), backup);
        QCOMPARE(state->damagedStateNotice().has_value(), backup);
        // The backup holds nothing that could be read beyond what the state already has, so there
        // is nothing to offer.
        QVERIFY(!state->keptStateGain().any());

        // The next save writes what was readable; a restart reads it back.
        state->changed();
        runTask(state->save());
        m_app->state.reset();
        auto again = loadedState();
        QCOMPARE(again->children().size(), children);
        QCOMPARE(again->books().size(), books);
        // Neither the save nor the second start may replace the backup; it would otherwise end up
        // holding the repaired text and lose the damaged original.
        QCOMPARE(m_app->platform->preferences().entries().value(AppState::kStateBackupKey), kept);
        QVERIFY(!again->storedStateDamaged());
    }

    // What the kept copy of a damaged document still holds comes back from
    // the parent area when it is missing here; nothing here is lost by it.
    void keptCopyBringsBackWhatIsMissing()
    {
        const QByteArray book = QJsonDocument(makeBook(QStringLiteral("b1"), QStringLiteral("c1"), 2)->toJson())
                                    .toJson(QJsonDocument::Compact);
        // Its child c9 appears in no list of children, here or in the copy.
        const QByteArray stranger = QJsonDocument(makeBook(QStringLiteral("b9"), QStringLiteral("c9"), 1)->toJson())
                                        .toJson(QJsonDocument::Compact);
        const QByteArray child = QJsonDocument(makeChild(QStringLiteral("c1"), QStringLiteral("小米")).toJson())
                                     .toJson(QJsonDocument::Compact);
        const QByteArray whole = R"({"phone":"13800000000","terms":true,"voice":true,"pinHash":"abc","children":[)"
                                 + child + R"(],"books":[)" + book + "," + stranger + ","
                                 + QJsonDocument(makeBook(QStringLiteral("b2"), QStringLiteral("c1"), 2)->toJson())
                                       .toJson(QJsonDocument::Compact)
                                 + "]}";
        // Of the 40 bytes, 2 are the closing ]} and 38 belong to b2, the last book. The child, b1
        // and b9 stay whole before the cut.
        const QByteArray cut = whole.left(whole.size() - 40);
        m_app->platform->preferences().set(AppState::kStateKey, QString::fromUtf8(cut));
        auto state = loadedState();
        QCOMPARE(state->children().size(), 1);
        QVERIFY(state->bookById(QStringLiteral("b1")));
        QVERIFY(state->damagedStateNotice()->contains(QStringLiteral("能读出的部分都已找回")));

        // Later the book goes and another child comes; the copy has the book.
        state->deleteBook(QStringLiteral("b1"));
        // b9 is removed as well, so that only the rule about its missing child can keep it from
        // coming back.
        state->deleteBook(QStringLiteral("b9"));
        state->children() << makeChild(QStringLiteral("c2"), QStringLiteral("豆豆"));
        state->changed();
        const AppState::KeptStateGain gain = state->keptStateGain();
        // Only b1 counts. The child c1 is still here, b9 has no child on either side, and b2 was
        // cut and cannot be read.
        QCOMPARE(gain, (AppState::KeptStateGain{.children = 0, .books = 1, .other = 0}));
        // The notice has changed: now that the copy holds something missing here, it names the
        // page in the parent area.
        QVERIFY(state->damagedStateNotice()->contains(QStringLiteral("隐私与 AI 说明")));

        QSignalSpy notified(state, &AppState::notified);
        // The restore reports the same gain that was announced, and listeners are told once for
        // all of it.
        QCOMPARE(state->restoreKeptState(), gain);
        QCOMPARE(notified.count(), 1);
        QVERIFY(state->bookById(QStringLiteral("b1")));
        QCOMPARE(state->children().size(), 2);  // nothing here went
        // The book of a child that exists nowhere does not come back.
        QVERIFY(!state->bookById(QStringLiteral("b9")));
        QVERIFY(!state->keptStateGain().any());
        // A second restore finds nothing missing and changes nothing, so repeating it does no
        // harm.
        QCOMPARE(state->restoreKeptState(), AppState::KeptStateGain());
        // The copy is only read; it stays byte for byte after the restore.
        QCOMPARE(m_app->platform->preferences().entries().value(AppState::kStateBackupKey), QString::fromUtf8(cut));
    }

    void deeplyNestedDamageKeepsWhatCameBefore_data()
    {
        // The marker is the end of the books list, so the damage goes in as one more entry after
        // the two good books, and its leading comma keeps the list well formed up to there.
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<int>("books");
        QTest::addColumn<bool>("settingsKept");

        // Deep enough that a reader using a stack frame for each level could run out of stack.
        constexpr int levels = 100'000;
        // After the last book: the list and every key after it are lost.
        QTest::newRow("closed brackets in the books")
            << QByteArray("],\"draftConflicts\"") << "," + nestedBrackets(levels, true) << 2 << false;
        // Here nothing closes the brackets, so the rest of the document is swallowed by the
        // nesting.
        QTest::newRow("open brackets in the books")
            << QByteArray("],\"draftConflicts\"") << "," + nestedBrackets(levels, false) << 2 << false;
        // For 2 levels this would be {"a":{"a":1}}, which is valid JSON: it is the depth alone
        // that counts as damage.
        QTest::newRow("objects in the books")
            << QByteArray("],\"draftConflicts\"")
            << "," + QByteArray("{\"a\":").repeated(levels) + "1" + QByteArray(levels, '}') << 2 << false;
        // A key of its own after the settings: nothing is lost.
        QTest::newRow("closed brackets at the end")
            << QByteArray() << ",\"x\":" + nestedBrackets(levels, true) << 2 << true;
    }

    // 100 000 levels of nesting: read in linear time and bounded memory,
    // and everything before them kept.
    void deeplyNestedDamageKeepsWhatCameBefore()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, damage);
        QFETCH(int, books);
        QFETCH(bool, settingsKept);

        const QByteArray whole = familyDocumentWithPin();
        const QByteArray document = insertedBefore(whole, marker, damage);
        m_app->platform->preferences().setBytes(AppState::kStateKey, document);
        // The peak never goes down, so the difference shows only memory the load needed beyond all
        // earlier use. The large document is built before this point and is not counted.
        const qint64 peakBefore = process_memory::peakResident();
        auto state = loadedState();
        const qint64 grown = process_memory::peakResident() - peakBefore;
        // Where the measure says nothing the limit is skipped. Elsewhere loading may raise the
        // peak by less than 64 MiB, which is 67,108,864 bytes.
        if (process_memory::kMeaningful)
            QVERIFY2(grown < 64 * 1024 * 1024, QByteArray::number(grown));

        QVERIFY(state->signedIn());
        QCOMPARE(state->children().size(), 2);
        QCOMPARE(state->books().size(), books);
        QCOMPARE(state->hasPin(), std::optional<bool>(true));
        QVERIFY(state->intro());
        QCOMPARE(state->settings().limit, settingsKept ? 45 : ParentSettings().limit);
        // This holds in the last row as well, where every known key was read: a part too deep to
        // take in is reported even if nothing the state uses was lost.
        QVERIFY(state->storedStateDamaged());
        QVERIFY(state->damagedStateNotice()->contains(QStringLiteral("能读出的部分都已找回")));
        QCOMPARE(m_app->platform->preferences().getBytes(AppState::kStateBackupKey), std::optional(document));
    }

    void bytesThatAreNotUtf8AreDamage_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("children");
        QTest::addColumn<int>("books");
        // False only for the row that breaks the key: the bytes go in front of Hash, inside
        // pinHash, so the PIN is not found under its name.
        QTest::addColumn<bool>("pin");

        // In a value: only that text changes (U+FFFD for each bad sequence).
        QTest::newRow("stray byte in a nickname") << QByteArray("豆豆") << QByteArray("\xff") << 2 << 2 << true;
        // These two bytes would spell a slash in a longer form than UTF-8 allows, so they must not
        // be read as one.
        QTest::newRow("overlong slash in a page text")
            << QByteArray("小熊走进") << QByteArray("\xc0\xaf") << 2 << 2 << true;
        // The first two bytes of a three-byte character; the next character begins before the
        // third arrives.
        QTest::newRow("half a character in a title")
            << QByteArray("找月亮") << QByteArray("\xe6\x89") << 2 << 2 << true;
        // In a key: that key is not found.
        QTest::newRow("surrogate in a key") << QByteArray("Hash\"") << QByteArray("\xed\xa0\x80") << 2 << 2 << false;
        // Between records: what comes before is read.
        QTest::newRow("between the books")
            << QByteArray("{\"author\":null,\"child\":\"c2\"") << QByteArray("\xfe") << 2 << 1 << true;
    }

    // Bytes that are not UTF-8 are damage as any other: the notice, the
    // original bytes kept as they were, everything else read.
    void bytesThatAreNotUtf8AreDamage()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, bytes);
        QFETCH(int, children);
        QFETCH(int, books);
        QFETCH(bool, pin);

        const QByteArray document = insertedBefore(familyDocumentWithPin(), marker, bytes);
        // Makes sure the inserted bytes really broke the encoding; otherwise the checks below
        // would pass or fail for another reason.
        QVERIFY(!QByteArrayView(document).isValidUtf8());
        // Set as bytes, because a QString could not carry the bad sequences unchanged.
        m_app->platform->preferences().setBytes(AppState::kStateKey, document);
        auto state = loadedState();
        QCOMPARE(state->children().size(), children);
        QCOMPARE(state->books().size(), books);
        QCOMPARE(state->hasPin(), std::optional<bool>(pin));
        QVERIFY(state->storedStateDamaged());
        QVERIFY(state->damagedStateNotice().has_value());
        QCOMPARE(m_app->platform->preferences().getBytes(AppState::kStateBackupKey), std::optional(document));

        // The next save writes UTF-8; the start after it finds nothing wrong
        // and the kept bytes stay as they were.
        state->changed();
        runTask(state->save());
        // The replaced sequences are written as proper characters, so the same damage is not found
        // again at the next start.
        QVERIFY(QByteArrayView(*m_app->platform->preferences().getBytes(AppState::kStateKey)).isValidUtf8());
        m_app->state.reset();
        auto again = loadedState();
        QVERIFY(!again->storedStateDamaged());
        QCOMPARE(again->children().size(), children);
        QCOMPARE(again->books().size(), books);
        QCOMPARE(m_app->platform->preferences().getBytes(AppState::kStateBackupKey), std::optional(document));
    }

    void randomBytesAreKeptAsTheyWere_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make a failing row repeatable with the same bytes.
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }

    // Bytes overwritten at random on the disk: the file kept aside is the
    // damaged file itself, byte for byte, never the repaired text.
    void randomBytesAreKeptAsTheyWere()
    {
        QFETCH(quint32, seed);
        // The document is made with the first store, before the file store takes its place, so the
        // folder holds nothing but the damaged file written below.
        QByteArray document = familyDocumentWithPin();
        QTemporaryDir folder;
        m_app->platform->registry().registerPreferences(std::make_unique<FilePreferencesStore>(folder.path()));
        QRandomGenerator random(seed);
        // Eight positions anywhere in the document; a position may come up twice, and a new byte
        // may equal the old one.
        for (int i = 0; i < 8; ++i)
            document[random.bounded(int(document.size()))] = char(random.bounded(256));
        // Written last, so none of the random bytes can replace it and each seed gives a document
        // that counts as damaged.
        document[random.bounded(int(document.size()))] = char(0xff);  // never UTF-8
        // The store's own naming is used, so the file lies where the state will look for it.
        const QString path = folder.path() + QLatin1Char('/')
                             + FilePreferencesStore::fileNameForKey(AppState::kStateKey);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(document), document.size());
        // Closing flushes the bytes to disk before the state reads them.
        file.close();

        auto state = loadedState();
        QVERIFY(state->storedStateDamaged());
        // How much survives depends on where the bytes fell, so only the upper bound, the two
        // children of the family, can be stated.
        QVERIFY(state->children().size() <= 2);
        QFile kept(folder.path() + QLatin1Char('/') + FilePreferencesStore::fileNameForKey(AppState::kStateBackupKey));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), document);
    }

    void storyThemesKeepOnlyThemes()
    {
        m_app->platform->preferences().set(
            AppState::kStateKey,
            QStringLiteral(
                R"({"children":[],"books":[],"storyThemes":{"c1":"hangar","c2":"volcano","c3":7},"bgmEnabled":"yes"})"));
        auto state = loadedState();
        // "volcano" is not a known theme and 7 is not a text, so only the entry of c1 is left.
        QCOMPARE(state->storyThemes().size(), 1);
        QCOMPARE(state->storyThemes().value(QStringLiteral("c1")), StoryTheme::hangar);
        QVERIFY(!state->bgmEnabled());
        // Unknown themes and a bgmEnabled that is not a boolean fall back quietly. Unlike a terms
        // value of the wrong type, they make no backup.
        QVERIFY(!m_app->platform->preferences().entries().contains(AppState::kStateBackupKey));
    }

    void failedWriteKeepsThePreviousDocument()
    {
        // A crash between two saves: the first document is whole, the second
        // never happened (the store replaces the entry atomically or not at all).
        auto state = familyState();
        const QString first = storedDocument();
        m_app->platform->preferences().setFailWrites(true);
        state->children().clear();
        state->books().clear();
        state->changed();
        // The result is left aside, since the write is meant to fail; what counts is that the
        // stored text stays as it was.
        runTask(state->save());
        QCOMPARE(storedDocument(), first);
        // The state goes while writes still fail. If they worked again first, its last save on
        // destruction could store the emptied family.
        m_app->state.reset();
        m_app->platform->preferences().setFailWrites(false);

        auto again = loadedState();
        QCOMPARE(again->children().size(), 2);
        QCOMPARE(again->books().size(), 2);
    }

    void demoSignInAndPairing()
    {
        auto state = loadedState();
        QSignalSpy spy(state, &AppState::notified);
        QVERIFY(runTask(state->loginWithCode(kPhone, QStringLiteral("000000"))).ok());
        QVERIFY(state->signedIn());
        QCOMPARE(spy.count(), 1);
        // The sign-in saves through the event loop, so the phone is in the store only after this
        // turn.
        QCoreApplication::processEvents();
        QVERIFY(storedDocument().contains(kPhone));
        // A demonstration sign-in puts nothing into the secure store.
        QVERIFY(m_app->platform->secureStore().entries().isEmpty());

        const TaskOutcome pairing = runTask(state->pairWithCode(QStringLiteral("123456")));
        // The refusal arrives as an error with a status and a message, in the same shape as an
        // answer from a server, though the demonstration has no client to ask one.
        QVERIFY(pairing.error);
        QCOMPARE(pairing.error->status(), 400);
        QCOMPARE(pairing.error->message(), QStringLiteral("演示模式不需要绑定"));
        // The refused pairing leaves the earlier sign-in as it was.
        QCOMPARE(state->phone(), std::optional<QString>(kPhone));
    }

    void signOutKeepsDeviceSettings()
    {
        auto state = familyState();
        QVERIFY(runTask(state->signedOut()).ok());
        QVERIFY(!state->signedIn());
        QVERIFY(state->children().isEmpty());
        QVERIFY(state->books().isEmpty());
        QVERIFY(state->intro());
        // The mark for c1 stays although the child is gone from the list, so it is not asked for
        // again when the family signs in on this device.
        QCOMPARE(state->micCoach(), QStringList{QStringLiteral("c1")});
    }

    void closeAccountForgetsTheFamily()
    {
        auto state = familyState();
        const QString deviceId = state->deviceId();
        QVERIFY(runTask(state->closeAccount()).ok());
        // The entry is removed, not written empty. Only the device id stays, because it names the
        // device and not the family.
        QVERIFY(!m_app->platform->preferences().entries().contains(AppState::kStateKey));
        QCOMPARE(m_app->platform->preferences().entries().value(AppState::kDeviceIdKey), deviceId);
        // Closing the account clears the intro and the coach marks too, which signing out keeps.
        QVERIFY(!state->intro());
        QVERIFY(state->micCoach().isEmpty());
        QVERIFY(!state->signedIn());

        // A later save writes no family data back.
        state->changed();
        QCoreApplication::processEvents();
        // A document exists again after this change, so its content has to be checked, not its
        // absence.
        QVERIFY(!storedDocument().contains(QStringLiteral("小米")));
        QVERIFY(!storedDocument().contains(kPhone));
        m_app->state.reset();

        auto again = loadedState();
        QCOMPARE(again->deviceId(), deviceId);
        QVERIFY(!again->signedIn());
        QVERIFY(again->children().isEmpty());
    }

    void exportInDemoMode()
    {
        auto state = familyState();
        const auto data = runTaskFor(state->exportData());
        // An export that failed would give no value, so this is checked before the object is used.
        QVERIFY(data);
        QCOMPARE(data->value(QLatin1String("children")).toArray().size(), 2);
        QCOMPARE(data->value(QLatin1String("books")).toArray().at(0).toObject().value(QLatin1String("id")).toString(),
                 QStringLiteral("b1"));
    }

    void jsonWriterRoundTrips()
    {
        // The text mixes characters that need escaping with one outside the basic plane, stored as
        // two UTF-16 units. Among the numbers, 2147483648 is one above the largest 32-bit integer
        // and 1e20 is beyond 64 bits.
        const QJsonObject value{
            {QStringLiteral("text"), QStringLiteral("引号\"反斜杠\\换行\n制表\t\u0001🐼")},
            {QStringLiteral("numbers"), QJsonArray{0, -3, 1.5, 1e20, 2147483648.0, -0.25}},
            {QStringLiteral("flags"), QJsonArray{true, false, QJsonValue()}},
            {QStringLiteral("nested"),
             QJsonObject{{QStringLiteral("a"), QJsonArray{}}, {QStringLiteral("b"), QJsonObject{}}}},
        };
        const QString text = JsonTextWriter::write(value);
        QJsonParseError error;
        const QJsonDocument back = QJsonDocument::fromJson(text.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(back.object(), value);
        // Stricter than the comparison above: the writer must give the same bytes as Qt's compact
        // form, including its escapes and number format.
        QCOMPARE(text.toUtf8(), QJsonDocument(value).toJson(QJsonDocument::Compact));
    }

    void newIdHasItsForm()
    {
        auto state = loadedState();
        const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("draft-(\\d+)-(\\d+)")));
        for (int i = 0; i < 50; ++i) {
            const auto match = form.match(state->newId(QStringLiteral("draft")));
            QVERIFY(match.hasMatch());
            // The first number is the clock's time in milliseconds times 1000, so 1765000000000
            // would give 1765000000000000. It is the same for all fifty ids, as the clock does not
            // move.
            QCOMPARE(match.captured(1).toLongLong(), m_app->clock->now().toMSecsSinceEpoch() * 1000);
            QVERIFY(match.captured(2).toInt() <= 9998);
        }
        QCOMPARE(AppState::defaultDeviceName(), Api::deviceName());
    }

    // The device describes the system it runs on, not a fixed computer.
    void deviceIdentityComesFromTheSystem()
    {
        QVERIFY(!Api::deviceName().isEmpty());
        QVERIFY(Api::deviceName().size() <= 64);
#if defined(Q_OS_LINUX)
        QCOMPARE(Api::platform(), QStringLiteral("Linux"));
        QVERIFY(Api::deviceName() != QStringLiteral("Mac"));
#elif defined(Q_OS_MACOS)
        QCOMPARE(Api::platform(), QStringLiteral("macOS"));
#endif
        // Outer whitespace is removed and the two inner spaces become one.
        QCOMPARE(SystemIdentity::modelFromFirmware(QStringLiteral(" ThinkPad  X1\n")), QStringLiteral("ThinkPad X1"));
        // A filler text left in the firmware is not a model name and gives an empty string.
        QCOMPARE(SystemIdentity::modelFromFirmware(QStringLiteral("To be filled by O.E.M.\n")), QString());
        // A name of 200 characters is cut to 64, the same limit that is checked for the device
        // name above.
        QCOMPARE(SystemIdentity::modelFromFirmware(QString(200, QLatin1Char('x'))).size(), 64);
    }
};

PELLORIA_GUILESS_TEST(TestAppState)

}  // namespace tst_app_state

#include "tst_app_state.moc"
