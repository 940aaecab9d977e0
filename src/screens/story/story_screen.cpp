/*
 * Runs one visit to a story draft, from the first frame to the navigation that ends it. The
 * constructor attaches a session and a view to the draft, and after the first show either begins
 * the session or lets the cover open first, which then begins it. Session changes pass through
 * onChange() to the view and its exits through onExit(). Waits for motions and saving are
 * coroutines; the screen may be destroyed during one, so they test a QPointer before touching
 * members again. m_leaving keeps back() and onExit() from starting a second way out.
 */
#include "screens/story/story_screen.h"

#include "core/media_cache.h"
#include "data/app_state.h"
#include "screens/story/story_labels.h"
#include "screens/story/story_view.h"
#include "story/services.h"
#include "story/story_controller.h"
#include "ui/after_first_show.h"
#include "ui/animation_controller.h"
#include "ui/announcer.h"
#include "ui/busy_flag.h"
#include "ui/key_handler.h"
#include "ui/kid_toast.h"
#include "ui/navigator.h"
#include "ui/page_entrance.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/draft_copy.h"
#include "widgets/kid_scene.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

// m_props is declared before m_opening, so the moved-in value is ready when m_opening copies it.
// From then on m_opening goes its own way: it is cleared once the cover is open, while
// m_props.opening stays as given.
StoryScreen::StoryScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_bindingMotion(new AnimationController(this, kBindingMs))
    , m_coverMotion(new AnimationController(this, kCoverOpenMs, kCoverCloseMs))
    , m_opening(m_props.opening)
{
    KeyHandler::install(this, [this](const QKeyEvent &event) {
        if (event.key() != Qt::Key_Escape)
            return false;
        TaskGuard::launch(this, back());
        return true;
    });

    AppState *app = appState();
    const BookPtr draft = app ? app->bookById(m_props.draftId) : nullptr;
    if (!draft || draft->life != BookLifecycle::draft) {
        // Nothing to tell: an empty scene until the first frame, then home.
        m_empty = new KidScene({.child = new QWidget, .bg = SceneBg::story}, this);
        QPointer<StoryScreen> self(this);
        runAfterFirstShow(this, [self] {
            if (self && !self->m_leaving) {
                self->m_leaving = true;
                self->navigate(QString(Routes::childHome));
            }
        });
        // Leaves m_controller and m_view null, which is why the other methods test them before
        // use.
        return;
    }

    if (Services *s = services()) {
        s->pageNarrator()->stop();
        // The session is handed this same narrator below, so for an entry under the cover it is
        // silenced before the session exists. Other entries leave it alone here.
        if (m_props.opening)
            s->narrator()->stop();
    }
    attachSession(draft);
    if (m_opening) {
        // The first frame under the closed cover already shows the resumed
        // stage, and its pictures are on their way while the page comes in.
        m_controller->previewResume();
        QStringList pictures{draft->coverAsset()};
        if (!draft->pages.isEmpty())
            pictures << draft->pages.last().illustration;
        // A review may stand on a page other than the last, so that picture is fetched too. The
        // phase is only meaningful here after previewResume(), and the bound test skips an index
        // past the pages, which at() must not get.
        if (m_controller->phase() == StoryPhase::review && m_controller->reviewIndex() < draft->pages.size())
            pictures << draft->pages.at(m_controller->reviewIndex()).illustration;
        // A missing cover or illustration is an empty string and is not worth a request.
        pictures.removeAll(QString());
        MediaCache::prefetch(pictures);
        // The view was made in attachSession(), before previewResume() moved the session, so it
        // gets its props again.
        refreshView();
        // The cover stands where the shelf's cover flies to.
        m_view->ensureBuilt();
    }
    if (AppState *observed = appState()) {
        m_hasCopy = observed->hasDraftConflict(m_props.draftId);
        connect(observed, &AppState::notified, this, [this] {
            AppState *state = appState();
            const bool hasCopy = state && state->hasDraftConflict(m_props.draftId);
            // The state notifies about many things; comparing with the remembered flag refreshes
            // the view only when the answer flips.
            if (hasCopy != m_hasCopy) {
                m_hasCopy = hasCopy;
                refreshView();
            }
        });
    }
    QPointer<StoryScreen> self(this);
    runAfterFirstShow(this, [self] {
        // The screen may have been left or destroyed between the constructor and the first show,
        // so everything is tested again.
        if (!self || self->m_leaving || !self->m_controller)
            return;
        if (self->m_opening)
            self->waitForCoverEntrance();
        else
            self->m_controller->begin(self->m_props.from.has_value());
    });
}

StoryScreen::~StoryScreen()
{
    // Pending waits are answered here so that no coroutine stays suspended on a screen that is
    // gone. The cover run reports false, and the binding run is marked cancelled before it
    // completes, so its waiter finds the flag set when it resumes.
    if (m_coverRun)
        m_coverRun->set(false);
    if (m_bindingRun) {
        *m_bindingRun->cancelled = true;
        m_bindingRun->done.complete();
    }
    if (m_controller) {
        // Disconnected before dispose(), so a signal sent while the session shuts down cannot
        // reach a half-destroyed screen.
        disconnect(m_controller, nullptr, this, nullptr);
        m_controller->dispose();
    }
}

void StoryScreen::setProps(Props props)
{
    // Only stores the values: the session, the view and m_opening go on as they are, and later
    // steps read the new props when they need them.
    m_props = std::move(props);
}

AppState *StoryScreen::appState() const
{
    return RootScope::appStateOf(this);
}

Services *StoryScreen::services() const
{
    return RootScope::servicesOf(this);
}

void StoryScreen::detachSession()
{
    if (!m_controller)
        return;
    disconnect(m_controller, nullptr, this, nullptr);
    m_controller->dispose();
    // Deferred, so the controller still exists while the view, which was given a pointer to it, is
    // deleted below.
    m_controller->deleteLater();
    m_controller = nullptr;
    delete m_view;
    m_view = nullptr;
}

void StoryScreen::attachSession(BookPtr draft)
{
    Services *s = services();
    AppState *app = appState();
    // The session takes null for the backend, narrator and recorder when no services are in scope.
    // It is a child of the screen, which therefore owns it.
    m_controller = new StorySessionController(app, s ? s->backend() : nullptr, std::move(draft),
                                              s ? s->narrator() : nullptr, s ? s->recorder() : nullptr, this);
    // The screen listens first, so its reactions come before the view's rebuild.
    connect(m_controller, &StorySessionController::changed, this, &StoryScreen::onChange);
    connect(m_controller, &StorySessionController::exits, this,
            [this](const StoryExit &exit) { TaskGuard::launch(this, onExit(exit)); });
    m_view = new StoryView(viewProps(), this);
    m_view->setGeometry(rect());
    m_view->show();
    // The phase at attachment is the baseline: onChange() announces only a phase that differs from
    // it.
    m_lastPhase = m_controller->phase();
    startBinding(false);
}

StoryView::Props StoryScreen::viewProps()
{
    // Opening and closing share one motion. Outside these two moves, or with reduced motion, the
    // view gets no cover animation at all.
    const bool coverMoves = (m_opening || m_closingCover) && !reduceMotion();
    return {.controller = m_controller,
            .bindingMotion = m_bindingMotion,
            .onBack = [this] { TaskGuard::launch(this, back()); },
            .onOpenLatest = [this] { TaskGuard::launch(this, openLatest()); },
            .onKeepMine = [this] { TaskGuard::launch(this, keepMyDraft()); },
            .keepingCopy = m_keepingCopy,
            .coverAnimation = coverMoves ? m_coverMotion : nullptr,
            .savingBack = m_savingBack,
            .closingCover = m_closingCover};
}

void StoryScreen::refreshView()
{
    if (m_view)
        m_view->setProps(viewProps());
}

void StoryScreen::resizeEvent(QResizeEvent *event)
{
    // The view and the empty scene are in no layout, so they are stretched to the screen by hand.
    Widget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
    if (m_empty)
        m_empty->setGeometry(rect());
}

void StoryScreen::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton) {
        TaskGuard::launch(this, back());
        event->accept();
        return;
    }
    Widget::mouseReleaseEvent(event);
}

void StoryScreen::startBinding(bool run)
{
    if (m_bindingRun) {
        // The earlier run is over for whoever waited on it.
        m_bindingRun->done.complete();
        m_bindingRun.reset();
    }
    // When nothing will play, the value goes straight to its end and no run is stored, so onExit()
    // has nothing to wait for.
    if (!run || m_bindingMotion->wouldJump()) {
        m_bindingMotion->setValue(1.0);
        return;
    }
    m_bindingRun = BindingRun{};
    // The listener keeps its own copy of the run. Copies share the cancelled flag through its
    // shared_ptr, so setting it reaches a waiter even after m_bindingRun was reset or replaced.
    const BindingRun current = *m_bindingRun;
    QPointer<StoryScreen> self(this);
    // The listener must drop its own connection, whose handle exists only once connect() has
    // returned, so both share it through a pointer. Left connected, it would fire again at the end
    // of each later run.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_bindingMotion, &AnimationController::ended, this,
                          [current, connection](AnimationController::End end) {
                              QObject::disconnect(*connection);
                              if (end == AnimationController::End::cancelled)
                                  *current.cancelled = true;
                              Completion(current.done).complete();
                          });
    // Started after connecting, so an end reported at once is not missed.
    m_bindingMotion->forward(0.0);
}

void StoryScreen::onChange()
{
    StorySessionController *c = m_controller;
    if (!c)
        return;
    AppState *app = appState();
    if (app) {
        // The activity normally names the page, such as "第 3 页"; in a conflict, or once naming has
        // started, the stage text takes its place.
        const QString detail = storyDraftInConflict(*c) || c->namingStarted()
                                   ? stageLabel(*c)
                                   : QStringLiteral("第 ") + QString::number(c->pageNumber()) + QStringLiteral(" 页");
        app->reportActivity(QStringLiteral("story"), detail);
    }
    if (c->hint()) {
        // Copied before clearHint() empties the source, and cleared before the toast, so a change
        // signalled meanwhile finds no hint to show again.
        const QString hint = *c->hint();
        c->clearHint();
        showKidToast(this, hint);
    }
    if (m_lastPhase != c->phase()) {
        // Stored before the reactions below, so a nested change in the same phase neither restarts
        // the binding nor announces twice.
        m_lastPhase = c->phase();
        // Entering completing starts the motion; entering another phase releases a running one's
        // waiter and shows its end.
        startBinding(c->phase() == StoryPhase::completing);
        Announcer::instance().announce(this, stageLabel(*c) + QStringLiteral("。") + c->prompt(), Qt::LeftToRight);
    }
    if (m_view)
        m_view->refresh();
}

QCoro::Task<> StoryScreen::onExit(StoryExit exit)
{
    QPointer<StoryScreen> self(this);
    // A finished book waits for a running binding motion, and goes on at once when none runs. The
    // run is copied because m_bindingRun may be reset or replaced during the wait.
    if (std::holds_alternative<ExitFinished>(exit) && m_bindingRun) {
        const BindingRun run = *m_bindingRun;
        co_await run.done;
        if (*run.cancelled || !self)
            co_return;
    }
    // Tested after the wait, because another exit may have been taken during it.
    if (m_leaving)
        co_return;
    m_leaving = true;
    if (const auto *finished = std::get_if<ExitFinished>(&exit)) {
        navigate(Routes::bookDone(finished->bookId), QVariant::fromValue(finished->awarded));
    } else if (const auto *gate = std::get_if<ExitGate>(&exit)) {
        // Encoding keeps a "?" or "&" inside the destination from being read as part of the gate's
        // own query: "/a?b=1" becomes "%2Fa%3Fb%3D1".
        navigate(QString(Routes::gate) + QStringLiteral("?destination=")
                 + QString::fromUtf8(QUrl::toPercentEncoding(gate->destination)));
    } else if (std::holds_alternative<ExitRest>(exit)) {
        navigate(QString(Routes::rest));
    } else if (std::holds_alternative<ExitShelf>(exit)) {
        co_await returnToShelf();
    } else {
        navigate(QString(Routes::childHome));
    }
}

QCoro::Task<> StoryScreen::back()
{
    QPointer<StoryScreen> self(this);
    if (m_leaving || m_savingBack || !m_controller)
        co_return;
    if (m_opening) {
        // The cover has not opened: nothing was begun, so nothing is saved.
        m_leaving = true;
        // The false answer makes turnCover() return without finishing the opening, so the session
        // is not begun on the way out.
        if (m_coverRun)
            m_coverRun->set(false);
        m_coverMotion->stop();
        goToShelf(false);
        co_return;
    }
    StorySessionController *c = m_controller;
    if (m_props.from == QStringLiteral("shelf")) {
        // Blocks a second back during the save and, through viewProps(), tells the view that
        // saving is under way.
        m_savingBack = true;
        refreshView();
        // The exit comes back through the exits signal to onExit(), which sets m_leaving. Finding
        // it still false after this wait is taken to mean that the session stayed.
        co_await c->persistAndExit(StoryExit(ExitShelf{}));
        if (self && !m_leaving) {
            // A conflict showed up while leaving: back to the live screen,
            // which shows it.
            m_savingBack = false;
            refreshView();
        }
        co_return;
    }
    co_await c->persistAndExit(StoryExit(ExitHome{}));
}

QCoro::Task<> StoryScreen::returnToShelf()
{
    QPointer<StoryScreen> self(this);
    AppState *app = appState();
    const BookPtr found = app ? app->bookById(m_props.draftId) : nullptr;
    // Only a draft that still exists as a draft and is not in conflict gets the closing cover;
    // otherwise the shelf is opened directly, with saved as false.
    const bool saved = m_controller && !storyDraftInConflict(*m_controller) && found
                       && found->life == BookLifecycle::draft;
    if (saved && !reduceMotion()) {
        m_closingCover = true;
        refreshView();
        const bool closed = co_await runCover(false);
        // A run that was cut short ends here without navigating; whoever cut it decides what comes
        // next.
        if (!self || !closed)
            co_return;
    }
    goToShelf(saved);
}

QCoro::Task<bool> StoryScreen::runCover(bool forward)
{
    QPointer<StoryScreen> self(this);
    // One cover run at a time: the earlier waiter is told false before the new run takes its
    // place.
    if (m_coverRun)
        m_coverRun->set(false);
    OneShot<bool> run;
    m_coverRun = run;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_coverMotion, &AnimationController::ended, this,
                          [run, connection](AnimationController::End end) {
                              QObject::disconnect(*connection);
                              OneShot<bool>(run).set(end == AnimationController::End::completed);
                          });
    if (forward)
        m_coverMotion->forward(0.0);
    else
        m_coverMotion->reverse(1.0);
    const bool completed = co_await run;
    // By now the member may hold a newer run, so only this one's own entry is cleared. The result
    // is a local and can be returned even when the screen is gone.
    if (self && m_coverRun && m_coverRun->sameAs(run))
        m_coverRun.reset();
    co_return completed;
}

void StoryScreen::waitForCoverEntrance()
{
    // Called after the first show and possibly again from mediaChanged(), so an open cover, a
    // leaving screen or a turn under way is ignored.
    if (!m_opening || m_leaving || m_coverTurning)
        return;
    if (reduceMotion()) {
        finishCoverOpening();
        return;
    }
    QPointer<StoryScreen> self(this);
    PageEntrance::whenEntered(this, [self] {
        // Asked again when the page has entered: back may have been pressed, or reduced motion may
        // have finished the opening meanwhile.
        if (self && self->m_opening && !self->m_leaving && !self->m_coverTurning)
            TaskGuard::launch(self, self->turnCover());
    });
}

QCoro::Task<> StoryScreen::turnCover()
{
    QPointer<StoryScreen> self(this);
    // Not cleared again, so one screen turns its cover at most once, even if two entrance
    // callbacks arrive.
    m_coverTurning = true;
    const bool opened = co_await runCover(true);
    if (!self || !opened)
        co_return;
    finishCoverOpening();
}

void StoryScreen::finishCoverOpening()
{
    // Both the turned cover and the reduced-motion path end here; clearing m_opening below lets
    // only the first go on to begin the session.
    if (m_leaving || !m_opening)
        return;
    AppState *app = appState();
    // The state may have changed while the cover was shut: a draft that is gone leads to the
    // shelf, one that became a finished book to that book's page.
    const BookPtr found = app ? app->bookById(m_props.draftId) : nullptr;
    if (!found) {
        m_leaving = true;
        navigate(QString(Routes::shelf));
        return;
    }
    if (found->life != BookLifecycle::draft) {
        m_leaving = true;
        navigate(Routes::bookDone(found->id));
        return;
    }
    // Cleared before a new view is attached or the old one refreshed, so viewProps() no longer
    // passes the cover motion.
    m_opening = false;
    if (m_controller && m_controller->draft() != found) {
        // The state replaced the draft meanwhile: tell the record it holds now.
        detachSession();
        attachSession(found);
    }
    refreshView();
    if (m_controller)
        m_controller->begin(true);
}

void StoryScreen::mediaChanged()
{
    Widget::mediaChanged();
    if (!reduceMotion())
        return;
    // Motion was just turned off: every motion shows its end, and whoever
    // waits on one goes on as if it had run.
    if (m_bindingRun) {
        const BindingRun run = *m_bindingRun;
        m_bindingRun.reset();
        // Completed with the flag still false, so onExit() goes on to the finished book. It comes
        // before setValue(), because an end reported as cancelled would set that flag.
        Completion(run.done).complete();
        m_bindingMotion->setValue(1.0);
    } else if (m_bindingMotion->isAnimating()) {
        m_bindingMotion->setValue(1.0);
    }
    if (m_opening || m_closingCover) {
        if (m_coverRun) {
            OneShot<bool> run = *m_coverRun;
            m_coverRun.reset();
            // Answered true before stop(), since the listener in runCover() turns any end other
            // than completed into false, and the opening or closing would then not go on.
            run.set(true);
            m_coverMotion->stop();
        } else if (m_opening && !m_coverTurning) {
            QPointer<StoryScreen> self(this);
            // The cover still waits for the page to come in. On the next turn of the event loop
            // waitForCoverEntrance() sees reduced motion and finishes the opening directly.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->waitForCoverEntrance();
            });
        }
    }
    refreshView();
}

QCoro::Task<> StoryScreen::openLatest()
{
    QPointer<StoryScreen> self(this);
    // The two conflict choices exclude each other, and each ignores a second press while it runs.
    if (m_reloading || m_keepingCopy)
        co_return;
    AppState *app = appState();
    if (!app)
        co_return;
    // The application state can go away during the wait just as the screen can, so it has a guard
    // of its own.
    QPointer<AppState> appGuard(app);
    BusyFlag reloading(this, m_reloading);
    if (const BookPtr draft = app->bookById(m_props.draftId); draft && draft->life == BookLifecycle::draft) {
        co_await app->draftForResume(draft);
        if (!self || !appGuard)
            co_return;
    }
    // Looked up again, because the reload may have replaced, finished or removed the record.
    const BookPtr found = app->bookById(m_props.draftId);
    if (!found) {
        navigate(QString(Routes::shelf));
        co_return;
    }
    if (found->life != BookLifecycle::draft) {
        navigate(Routes::bookDone(found->id));
        co_return;
    }
    if (found->draftSyncRevision == -1)
        co_return;  // the newest state did not arrive: the scene stays
    app->clearDraftSaveFeedback(found->id);
    // The newly made id in "open" gives this visit a location of its own, although the draft is
    // the same. An absent origin becomes "shelf".
    const QString location = RouteLocation::build(Routes::story(found->id),
                                                  {{QStringLiteral("from"),
                                                    m_props.from.value_or(QStringLiteral("shelf"))},
                                                   {QStringLiteral("open"), app->newId(QStringLiteral("resume"))}});
    navigate(location, m_props.shelfPlace ? QVariant(m_props.shelfPlace->toExtra()) : QVariant());
}

QCoro::Task<> StoryScreen::keepMyDraft()
{
    QPointer<StoryScreen> self(this);
    if (m_reloading || m_keepingCopy)
        co_return;
    AppState *app = appState();
    if (!app)
        co_return;
    // The callback passes the changed flag on to the view; it tests the guard because the screen
    // may not outlive the copying.
    BusyFlag keeping(this, m_keepingCopy, [self] {
        if (self)
            self->refreshView();
    });
    const BookPtr copy = co_await keepDraftCopy(this, app, m_props.draftId);
    // Without a copy there is no navigation, and the conflict scene stays.
    if (!self || !copy)
        co_return;
    navigate(RouteLocation::build(QString(Routes::shelf), {{QStringLiteral("copy"), copy->id}}));
}

void StoryScreen::goToShelf(bool saved)
{
    // An entry that brought no shelf place still hands one over, built from this draft's id and
    // the present order of the books.
    DraftShelfPlace place = m_props.shelfPlace.value_or([this] {
        QStringList order;
        if (AppState *app = appState())
            for (const BookPtr &book : app->myBooks())
                order << book->id;
        return DraftShelfPlace(m_props.draftId, order, 0, false);
    }());
    navigate(place.location(saved), place.toExtra());
}

void StoryScreen::navigate(const QString &location, QVariant extra)
{
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(location, std::move(extra));
}
