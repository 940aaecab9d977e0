/*
 * Binds the four story ports in one of two ways: chosen by whether the application state has an
 * API client, or taken as given from Ports. Either way the container becomes the QObject parent of
 * the ports, so they are destroyed with it.
 */
#include "story/services.h"

#include "data/app_state.h"
#include "story/fake_narrator.h"
#include "story/fake_recorder.h"
#include "story/fake_story_backend.h"
#include "story/real_services.h"
#include "story/remote_story_backend.h"

#include <QPointer>

Services::Services(AppState *app, QObject *parent)
    : QObject(parent)
{
    // A null app counts as having no client, so it also selects the demonstration branch.
    Api *api = app ? app->api() : nullptr;
    m_demonstration = api == nullptr;
    if (api) {
        m_recorder = new RealRecorder(this);
        // The guide and the page reader get separate narrator objects, each with its own theme
        // getter.
        m_narrator = new AudioNarrator(api, themeOf(app), this);
        m_pageNarrator = new AudioNarrator(api, themeOf(app), this);
        m_backend = new RemoteStoryBackend(api, this);
    } else {
        m_recorder = new FakeRecorder(app, this);
        m_narrator = new FakeNarrator(this);
        m_pageNarrator = new FakeNarrator(this);
        m_backend = new FakeStoryBackend(app, this);
    }
}

Services::Services(Ports ports, QObject *parent)
    : QObject(parent)
    , m_demonstration(ports.demonstration)
    , m_backend(ports.backend)
    , m_recorder(ports.recorder)
    , m_narrator(ports.narrator)
    , m_pageNarrator(ports.pageNarrator)
{
    // Ports may be partly filled, so null entries are skipped. One object given for both narrators
    // is simply reparented twice to the same container.
    for (QObject *port : {static_cast<QObject *>(m_backend), static_cast<QObject *>(m_recorder),
                          static_cast<QObject *>(m_narrator), static_cast<QObject *>(m_pageNarrator)}) {
        if (port)
            port->setParent(this);
    }
}

std::function<QString()> Services::themeOf(AppState *app)
{
    // The guarded pointer lets the getter outlive the application state; it then returns an empty
    // name instead of reading a deleted object.
    return [state = QPointer<AppState>(app)] { return state ? state->storyTheme().name() : QString(); };
}
