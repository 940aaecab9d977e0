#pragma once

#include "app/router.h"
#include "data/api.h"
#include "data/app_state.h"
#include "fake_audio_player.h"
#include "fake_book_server.h"
#include "fake_clock.h"
#include "fake_family_backend.h"
#include "fake_family_controls.h"
#include "fake_platform.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

// One parent-area page on the fake clock, in demonstration mode or signed in
// against the fake family backend, in a host window that carries the root
// scope (state and router) the pages look for. The router knows the parent
// area's locations as empty pages, so tests read where a page went.
// The family backend answers the children's routes (POST /children, PATCH
// and DELETE /children/{id}); the fixture adds DELETE /pages/{id}/recording.
//
//     ParentAreaFixture f;
//     f.startDemo();                      // or f.startSignedIn()
//     auto *page = f.show(new WorksScreen(f.host()));
class ParentAreaFixture
{
public:
    ParentAreaFixture();
    ~ParentAreaFixture();

    // Demonstration mode with one child "小米" (c1, 6–8, 5 years).
    void startDemo();
    // Signed in as the family with the child c1 on the backend; books added to
    // books() beforehand arrive with the sign-in.
    void startSignedIn();
    // A REST client on the family backend, nobody signed in (pairing a device).
    void startSignedOut();

    template<class S>
    S *show(S *page)
    {
        page->setGeometry(m_host->rect());
        page->show();
        m_host->show();
        settle();
        return page;
    }
    // Lets posted events, builds and quick replies run (a few turns, no clock).
    void settle(int turns = 8);
    // Advances the fake clock in frame steps (animations, delays), settling between.
    void advance(int ms);

    [[nodiscard]] QWidget *host() const { return m_host.get(); }
    [[nodiscard]] AppState *state() const { return m_state.get(); }
    [[nodiscard]] Router *router() const { return m_router.get(); }
    [[nodiscard]] FakeClock *clock() const { return m_clock.get(); }
    [[nodiscard]] FakeFamilyBackend *family() const { return m_family.get(); }
    [[nodiscard]] FakeFamilyControls *controls() const { return m_controls.get(); }
    [[nodiscard]] FakeBookServer *books() const { return m_books.get(); }
    [[nodiscard]] FakeBackend &server() const { return m_family->server(); }
    [[nodiscard]] FakeAudioPlayerFactory *players() const { return m_players; }
    [[nodiscard]] FakePlatform *platform() const { return m_platform.get(); }

    // The adult toasts shown or waiting, in order.
    [[nodiscard]] QStringList toasts() const;
    // Whether the toast came up: the ones before it are taken away in turn
    // until it shows or none is left.
    bool sawToast(const QString &text);

    // A book of the child c1 with the given page texts, added to the state.
    BookPtr addBook(const QString &id, const QString &title, const QStringList &texts, bool finished,
                    int ageSeconds = 60);

    static const QString kChild;  // "c1"

private:
    void makeHost();

    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    FakeAudioPlayerFactory *m_players = nullptr;
    std::unique_ptr<FakeFamilyBackend> m_family;
    std::unique_ptr<FakeFamilyControls> m_controls;
    std::unique_ptr<FakeBookServer> m_books;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_host;
};
