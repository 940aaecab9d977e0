/*
 * Builds a parent-area test environment out of fakes. The constructor sets up the clock, platform,
 * family backend, controls and book server; a start method then adds the state, a REST client
 * where one is needed, and last the router and host window through makeHost(). The host, state and
 * router pointers are null until a start method has run, so that call comes before showing pages,
 * adding books or reading toasts.
 */
#include "parent_area_fixture.h"

#include "data/sync_channel.h"
#include "replies_handled.h"
#include "task_outcome.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "ui/snack_bar.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QTest>

const QString ParentAreaFixture::kChild = QStringLiteral("c1");

namespace {

constexpr int kParentFixtureWidth = 1024;
constexpr int kParentFixtureHeight = 760;

}  // namespace

ParentAreaFixture::ParentAreaFixture()
    : m_clock(std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 30))))
{
    // Installed before the other fakes are built, so whatever reads Clock during their setup
    // already gets the fixed time.
    Clock::setInstance(m_clock.get());
    m_platform = std::make_unique<FakePlatform>();
    auto players = std::make_unique<FakeAudioPlayerFactory>();
    // The pointer is taken before the move empties players; from then on the registry owns the
    // factory and m_players only borrows it.
    m_players = players.get();
    m_platform->registry().registerAudioPlayer(std::move(players));
    m_family = std::make_unique<FakeFamilyBackend>();
    m_family->addChild(kChild, QStringLiteral("小米"), QStringLiteral("older"), QStringLiteral("🐼"));
    m_controls = std::make_unique<FakeFamilyControls>(*m_family);
    m_books = std::make_unique<FakeBookServer>(*m_family);

    FakeBackend &s = m_family->server();
    s.route("DELETE", QStringLiteral("/pages/{id}/recording"), [](const FakeRequest &) { return FakeReply::empty(); });
}

// Tears down users before what they use: the host's root scope holds raw pointers to the router
// and state, the state holds one to the API client, and the controls and book server were built on
// the family backend. The clock is uninstalled before it is freed, so Clock never points at a dead
// object.
ParentAreaFixture::~ParentAreaFixture()
{
    m_host.reset();
    m_router.reset();
    m_state.reset();
    m_api.reset();
    m_books.reset();
    m_controls.reset();
    m_family.reset();
    m_platform.reset();
    Clock::setInstance(nullptr);
    m_clock.reset();
}

// Needs m_state, whose raw pointer goes into the root scope, so the start methods call this last.
// A route's screen name is its pattern, not the visited path: /parent/works/b1 reads as
// /parent/works/:id.
void ParentAreaFixture::makeHost()
{
    Router::Config config;
    const auto page = [](const QString &name) {
        // The name is captured by value because the router keeps the handler after the loop's
        // temporary string is gone.
        return [name](const RouteState &) { return RoutePage{.screenName = name, .create = nullptr}; };
    };
    for (const char *path : {"/child/home",
                             "/child/shelf",
                             "/parent/overview",
                             "/parent/works",
                             "/parent/works/:id",
                             "/parent/works/:id/delete",
                             "/parent/works/:id/recordings/:pageId/delete",
                             "/parent/children",
                             "/parent/children/new",
                             "/parent/children/:id",
                             "/parent/children/:id/delete",
                             "/parent/devices",
                             "/parent/devices/pair",
                             "/parent/devices/:id",
                             "/onboarding/login",
                             "/onboarding/pair",
                             "/parent/settings",
                             "/parent/settings/pin",
                             "/parent/settings/privacy",
                             "/parent/settings/privacy/recordings",
                             "/parent/settings/privacy/close",
                             "/parent/settings/about",
                             "/parent/report",
                             "/gate",
                             "/onboarding/login"})
        config.routes.append({QString::fromLatin1(path), page(QString::fromLatin1(path))});
    config.initialLocation = QStringLiteral("/parent/overview");
    m_router = std::make_unique<Router>(config);
    m_router->start();
    m_host = std::make_unique<QWidget>();
    m_host->resize(kParentFixtureWidth, kParentFixtureHeight);
    MediaScope::attach(m_host.get())->setSize(QSizeF(kParentFixtureWidth, kParentFixtureHeight));
    RootScope *scope = RootScope::attach(m_host.get());
    scope->setAppState(m_state.get());
    scope->setNavigator(m_router.get());
}

// Runs the state with no API client, so the child is put into the state by hand, after load() has
// finished. It carries the same id that addBook() gives its books.
void ParentAreaFixture::startDemo()
{
    m_state = std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr);
    const TaskOutcome load = runTask(m_state->load());
    if (!load.ok())
        qWarning() << "load:" << load.describe();
    Child child;
    child.id = kChild;
    child.nickname = QStringLiteral("小米");
    child.age = AgeBucket::older;
    child.avatar = QStringLiteral("🐼");
    child.years = 7;
    m_state->children() << child;
    makeHost();
}

// The steps depend on each other: the client exists before the state that borrows it, and loading
// comes before the login. A failed step only logs a warning and setup goes on, so the first
// warning in the output is the one to look at when a test fails later.
void ParentAreaFixture::startSignedIn()
{
    m_api = std::make_unique<Api>(m_family->baseUrl());
    m_state = std::make_unique<AppState>(ReleaseConfig::defaults(), m_api.get());
    const TaskOutcome load = runTask(m_state->load());
    if (!load.ok())
        qWarning() << "load:" << load.describe();
    const TaskOutcome signIn = runTask(m_state->loginWithCode(m_family->phone, m_family->smsCode));
    if (!signIn.ok())
        qWarning() << "sign-in:" << signIn.describe();
    if (!m_controls->waitForAuthenticated(1))
        qWarning() << "no hello";
    // The app takes the hello in and may reload what it shows: both done
    // before the parent area opens on it.
    if (!QTest::qWaitFor([this] { return m_state->syncChannel() && m_state->syncChannel()->authenticated(); }))
        qWarning() << "the hello did not arrive";
    if (!waitForRepliesHandled(m_api->client()))
        qWarning() << "the requests after the hello were not answered";
    m_state->openParentAccess();
    makeHost();
}

void ParentAreaFixture::startSignedOut()
{
    m_api = std::make_unique<Api>(m_family->baseUrl());
    m_state = std::make_unique<AppState>(ReleaseConfig::defaults(), m_api.get());
    const TaskOutcome load = runTask(m_state->load());
    if (!load.ok())
        qWarning() << "load:" << load.describe();
    makeHost();
}

void ParentAreaFixture::settle(int turns)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

// Moves in steps of at most 16 ms so that timers and animations see intermediate times: 40 ms
// becomes 16, 16 and 8, with two event-loop turns after each. With zero or less the clock stays
// put and only the final settle() runs.
void ParentAreaFixture::advance(int ms)
{
    constexpr int kStep = 16;
    for (int done = 0; done < ms; done += kStep) {
        m_clock->advance(std::min(kStep, ms - done));
        settle(2);
    }
    settle();
}

// Collects the queue's current toast and the bars found under the host. One toast can turn up in
// both places, hence the removal of duplicates.
QStringList ParentAreaFixture::toasts() const
{
    QStringList out;
    if (SnackBarQueue *queue = SnackBarQueue::of(m_host.get()); queue && queue->current())
        out << queue->current()->props().text;
    for (SnackBar *bar : m_host->findChildren<SnackBar *>())
        out << bar->props().text;
    out.removeDuplicates();
    return out;
}

// Uses up toasts as it searches: each one hidden on the way to the wanted text is gone for later
// checks, so look for several texts in the order they were raised. The search gives up after 20
// rounds.
bool ParentAreaFixture::sawToast(const QString &text)
{
    SnackBarQueue *queue = SnackBarQueue::of(m_host.get());
    for (int i = 0; i < 20; ++i) {
        if (toasts().contains(text))
            return true;
        if (!queue || (!queue->current() && queue->waiting() == 0))
            return false;
        queue->hideCurrent();
        settle();
    }
    return false;
}

// Writes straight into the state, without a request to the backend, so a start method must have
// run. Pages count from 1: book b1 with two texts gets pages b1-p1 and b1-p2.
BookPtr ParentAreaFixture::addBook(const QString &id, const QString &title, const QStringList &texts, bool finished,
                                   int ageSeconds)
{
    auto book = std::make_shared<Book>();
    book->id = id;
    book->child = kChild;
    book->title = title;
    book->life = finished ? BookLifecycle::finished : BookLifecycle::draft;
    // Measured back from the fake clock, so a larger ageSeconds means an older book; the default
    // 60 at 09:30 gives 09:29.
    book->updated = m_clock->now().addSecs(-ageSeconds);
    for (int i = 0; i < texts.size(); ++i) {
        StoryPage page;
        page.id = id + QStringLiteral("-p") + QString::number(i + 1);
        page.index = i + 1;
        page.text = texts.at(i);
        page.illustration = QStringLiteral("night-wash");
        book->pages << page;
    }
    m_state->books() << book;
    return book;
}
