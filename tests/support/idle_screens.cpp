/*
 * Prepares the account state one named screen needs, opens the real root widget on it, and tells
 * when that screen has come to rest. The constructor does the state work and picks the location;
 * show() builds the root from both, so settled() stays false until show() has run. The names in
 * screens() and the constructor's comparisons must agree: an unknown name logs a warning and
 * leaves the location empty.
 */
#include "idle_screens.h"

#include "shelf_books.h"
#include "task_outcome.h"

#include "app/app_state_binding.h"
#include "app/router.h"
#include "app/vellowen_app.h"
#include "config/release_config.h"
#include "data/app_state.h"
#include "screens/child/reader_screen.h"
#include "screens/story/story_screen.h"
#include "story/story_controller.h"
#include "ui/routes.h"

#include <QDebug>

namespace {

const QString kIdleChild = QStringLiteral("小米");
const QString kIdleDraftId = QStringLiteral("idle-draft");
const QString kIdleBookId = QStringLiteral("idle-book");

// Logs a failed step and lets the set-up go on, so look for this warning first when a screen comes
// up wrong.
void idleExpectOk(const TaskOutcome &outcome, const char *what)
{
    if (!outcome.ok())
        qWarning() << "idle screens:" << what << outcome.describe();
}

}  // namespace

const QList<IdleScreenApp::Screen> &IdleScreenApp::screens()
{
    static const QList<Screen> list = {
        {QStringLiteral("sign-in"), true},
        {QStringLiteral("home"), false},
        // A younger child's fresh story: "点一张图" with the story openings.
        {QStringLiteral("story-choosing"), false},
        // A draft of two pages continued from home: its last page on the stage.
        {QStringLiteral("story-page"), false},
        {QStringLiteral("reader"), false},
        {QStringLiteral("shelf"), false},
        {QStringLiteral("parent-overview"), false},
        // The parent's PIN asked for, the keypad shown.
        {QStringLiteral("gate"), false},
        {QStringLiteral("settings"), false},
    };
    return list;
}

QStringList IdleScreenApp::names()
{
    QStringList out;
    for (const Screen &screen : screens())
        out << screen.name;
    return out;
}

IdleScreenApp::IdleScreenApp(const QString &screen)
    : m_name(screen)
    , m_state(std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr))
{
    idleExpectOk(runTask(m_state->load()), "load");
    // Returns before the login below, so the sign-in page meets a signed-out state.
    if (screen == QStringLiteral("sign-in")) {
        m_location = QString(Routes::login);
        return;
    }
    idleExpectOk(runTask(m_state->login(QStringLiteral("13800000000"))), "sign-in");
    idleExpectOk(runTask(m_state->setupPin(QStringLiteral("2580"))), "PIN");
    const Child child = m_state->addChild(kIdleChild, AgeBucket::younger, QStringLiteral("🐰"));
    m_state->markMicCoachDone();
    // The books belong to the child through child.id, so the child has to be added first.
    m_state->books() << shelfBook(kIdleBookId, child.id, BookLifecycle::finished, 4, 30)
                     << shelfBook(QStringLiteral("idle-book-2"), child.id, BookLifecycle::finished, 3, 90);
    if (screen == QStringLiteral("home")) {
        m_location = QString(Routes::childHome);
    } else if (screen == QStringLiteral("story-choosing")) {
        // The location contains the new draft's id, so the draft is made before the root opens.
        m_location = Routes::story(m_state->createDraft(false)->id);
    } else if (screen == QStringLiteral("story-page")) {
        // Added for this screen alone: the home and shelf screens show an account with two
        // finished books and no draft.
        m_state->books() << shelfBook(kIdleDraftId, child.id, BookLifecycle::draft, 2, 10);
        m_location = Routes::story(kIdleDraftId) + QStringLiteral("?from=home");
    } else if (screen == QStringLiteral("reader")) {
        m_location = QStringLiteral("/books/") + kIdleBookId + QStringLiteral("/read?from=home");
    } else if (screen == QStringLiteral("shelf")) {
        m_location = QString(Routes::shelf);
    } else if (screen == QStringLiteral("parent-overview")) {
        // Parent pages need this access opened first; the gate screen leaves it out, as the PIN
        // request is what it shows.
        m_state->openParentAccess();
        m_location = QString(Routes::parentOverview);
    } else if (screen == QStringLiteral("gate")) {
        m_location = QString(Routes::gate);
    } else if (screen == QStringLiteral("settings")) {
        m_state->openParentAccess();
        m_location = QString(Routes::settings);
    } else {
        qWarning() << "idle screens: no screen" << screen;
    }
}

IdleScreenApp::~IdleScreenApp()
{
    // The root works on a raw pointer to the state, so it has to go first.
    m_root.reset();
    m_state.reset();
}

void IdleScreenApp::show(QSize size)
{
    // On a second call the new root is built before the old one is destroyed, both on the same
    // state.
    m_root = std::make_unique<VellowenApp>(bindAppState(m_state.get()), m_location);
    m_root->resize(size);
    m_root->show();
}

QWidget *IdleScreenApp::window() const
{
    return m_root.get();
}

bool IdleScreenApp::settled() const
{
    if (!m_root)
        return false;
    QWidget *screen = m_root->router()->currentScreen();
    // The query is cut off before comparing: "/books/idle-book/read?from=home" is matched as
    // "/books/idle-book/read". If the router went to another page, this stays false.
    if (!screen || m_root->router()->currentPath() != m_location.section(QLatin1Char('?'), 0, 0))
        return false;
    if (auto *story = qobject_cast<StoryScreen *>(screen)) {
        const StorySessionController *c = story->controller();
        // Left alone, a story asks its question, waits a while, then offers
        // ideas and waits for the child from there on.
        return c && !c->speaking() && !c->choosingSeed() && c->phase() == StoryPhase::ideas;
    }
    if (auto *reader = qobject_cast<ReaderScreen *>(screen))
        return reader->controller()->coverPhase() == ReaderScreen::CoverPhase::reading;
    return true;
}
