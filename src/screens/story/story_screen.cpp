#include "screens/story/story_screen.h"

#include "ui/navigator.h"
#include "data/app_state.h"
#include "screens/story/story_labels.h"
#include "screens/story/story_view.h"
#include "story/services.h"
#include "story/story_controller.h"
#include "ui/after_first_show.h"
#include "ui/animation_controller.h"
#include "ui/announcer.h"
#include "ui/key_handler.h"
#include "ui/kid_toast.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/kid_scene.h"
#include "core/media_cache.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

StoryScreen::StoryScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_bindingMotion(new AnimationController(this, kBindingMs))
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
        return;
    }

    if (Services *s = services()) {
        s->pageNarrator()->stop();
        if (m_props.opening)
            s->narrator()->stop();
    }
    attachSession(draft);
    if (m_props.opening) {
        // The cover opening itself is not built yet: the first frame already
        // shows the resumed stage, then the visit begins as resumed.
        m_controller->previewResume();
        QStringList pictures{draft->coverAsset()};
        if (!draft->pages.isEmpty())
            pictures << draft->pages.last().illustration;
        if (m_controller->phase() == StoryPhase::review && m_controller->reviewIndex() < draft->pages.size())
            pictures << draft->pages.at(m_controller->reviewIndex()).illustration;
        pictures.removeAll(QString());
        MediaCache::prefetch(pictures);
    }
    QPointer<StoryScreen> self(this);
    runAfterFirstShow(this, [self] {
        if (!self || self->m_leaving || !self->m_controller)
            return;
        self->m_controller->begin(self->m_props.from.has_value());
    });
}

StoryScreen::~StoryScreen()
{
    if (m_bindingRun) {
        *m_bindingRun->cancelled = true;
        m_bindingRun->done.complete();
    }
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
        m_controller->dispose();
    }
}

void StoryScreen::setProps(Props props)
{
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

void StoryScreen::attachSession(BookPtr draft)
{
    Services *s = services();
    AppState *app = appState();
    m_controller = new StorySessionController(app, s ? s->backend() : nullptr, std::move(draft),
                                              s ? s->narrator() : nullptr, s ? s->recorder() : nullptr, this);
    // The screen listens first, so its reactions come before the view's rebuild.
    connect(m_controller, &StorySessionController::changed, this, &StoryScreen::onChange);
    connect(m_controller, &StorySessionController::exits, this,
            [this](const StoryExit &exit) { TaskGuard::launch(this, onExit(exit)); });
    m_view = new StoryView({.controller = m_controller,
                            .bindingMotion = m_bindingMotion,
                            .onBack = [this] { TaskGuard::launch(this, back()); }},
                           this);
    m_view->setGeometry(rect());
    m_view->show();
    m_lastPhase = m_controller->phase();
    startBinding(false);
}

void StoryScreen::resizeEvent(QResizeEvent *event)
{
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
    if (!run || m_bindingMotion->wouldJump()) {
        m_bindingMotion->setValue(1.0);
        return;
    }
    m_bindingRun = BindingRun{};
    const BindingRun current = *m_bindingRun;
    QPointer<StoryScreen> self(this);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_bindingMotion, &AnimationController::ended, this,
                          [current, connection](AnimationController::End end) {
                              QObject::disconnect(*connection);
                              if (end == AnimationController::End::cancelled)
                                  *current.cancelled = true;
                              Completion(current.done).complete();
                          });
    m_bindingMotion->forward(0.0);
}

void StoryScreen::onChange()
{
    StorySessionController *c = m_controller;
    if (!c)
        return;
    AppState *app = appState();
    if (app) {
        const QString detail = storyDraftInConflict(*c) || c->namingStarted()
                                   ? stageLabel(*c)
                                   : QStringLiteral("第 ") + QString::number(c->pageNumber()) + QStringLiteral(" 页");
        app->reportActivity(QStringLiteral("story"), detail);
    }
    if (c->hint()) {
        const QString hint = *c->hint();
        c->clearHint();
        showKidToast(this, hint);
    }
    if (m_lastPhase != c->phase()) {
        m_lastPhase = c->phase();
        startBinding(c->phase() == StoryPhase::completing);
        Announcer::instance().announce(this, stageLabel(*c) + QStringLiteral("。") + c->prompt(), Qt::LeftToRight);
    }
    if (m_view)
        m_view->refresh();
}

QCoro::Task<> StoryScreen::onExit(StoryExit exit)
{
    QPointer<StoryScreen> self(this);
    if (std::holds_alternative<ExitFinished>(exit) && m_bindingRun) {
        const BindingRun run = *m_bindingRun;
        co_await run.done;
        if (*run.cancelled || !self)
            co_return;
    }
    if (m_leaving)
        co_return;
    m_leaving = true;
    if (const auto *finished = std::get_if<ExitFinished>(&exit)) {
        navigate(Routes::bookDone(finished->bookId),
                 QVariant::fromValue(finished->awarded));
    } else if (const auto *gate = std::get_if<ExitGate>(&exit)) {
        navigate(QString(Routes::gate) + QStringLiteral("?destination=") + QString::fromUtf8(QUrl::toPercentEncoding(gate->destination)));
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
    StorySessionController *c = m_controller;
    if (m_props.from == QStringLiteral("shelf")) {
        m_savingBack = true;
        co_await c->persistAndExit(StoryExit(ExitShelf{}));
        if (self && !m_leaving)
            m_savingBack = false;
        co_return;
    }
    co_await c->persistAndExit(StoryExit(ExitHome{}));
}

QCoro::Task<> StoryScreen::returnToShelf()
{
    AppState *app = appState();
    const BookPtr found = app ? app->bookById(m_props.draftId) : nullptr;
    const bool saved = m_controller && !storyDraftInConflict(*m_controller) && found
                       && found->life == BookLifecycle::draft;
    // The closing cover belongs with the cover opening; until then the
    // shelf follows at once.
    goToShelf(saved);
    co_return;
}

void StoryScreen::goToShelf(bool saved)
{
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
