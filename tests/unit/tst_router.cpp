/*
 * Exercises how an in-app location travels: text is parsed into a RouteLocation, checked by
 * redirect rules, matched to a route, built into a page and navigated to. Table tests pair a slot
 * with its _data slot, and Qt Test runs the former once per row. Tests of the app's router build
 * it over a FakeState, change the fake's fields directly, then call start(), go() or refresh() and
 * read the outcome from the router and the fake. The fake is declared before the router so that it
 * is destroyed after it, because the router's callbacks point into it. The redirect limit uses a
 * hand-made configuration instead, and the last tests cover the saved shelf place and its
 * location.
 */
#include "app/app_routes.h"
#include "app/redirect_rules.h"
#include "app/router.h"
#include "test_runner.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "widgets/draft_shelf_place.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace tst_router {

namespace {

// A small stand-in state the router environment reads and writes.
struct FakeState
{
    // The default passes the sign-in, PIN and child rules, so a test changes just the field it is
    // about. Parent access and the listen session keep their own defaults, which leave parent
    // pages behind the gate.
    RedirectView view{.signedIn = true, .hasPin = true, .hasChildren = true};
    // Written only by the setInChildArea callback. It starts false, so finding it true proves that
    // the router reported a child area page.
    bool inChildArea = false;
    // A count rather than a flag, so a test can tell one close from repeated ones and prove that a
    // step closed nothing.
    int closeCalls = 0;

    // The callbacks capture this, so the object must stay alive and in place for as long as a
    // router uses them. The view callback returns a copy of the current fields on each call, so a
    // field changed between two navigations is seen by the next one.
    RouteEnvironment env()
    {
        // Designated initializers must follow the order in which RouteEnvironment declares its
        // members; reordering them breaks the build.
        return RouteEnvironment{
            .view = [this] { return view; },
            .listenSession = [] { return QVariant(); },
            .setInChildArea = [this](bool on) { inChildArea = on; },
            .parentAccessOpen = [this] { return view.parentAccessOpen; },
            .closeParentAccess =
                [this] {
                    // The call is counted and the access flag really cleared, so after a close the
                    // redirect rules see a view without parent access, as
                    // parentAccessFollowsLocation relies on.
                    ++closeCalls;
                    view.parentAccessOpen = false;
                },
        };
    }
};

// Turns literal test text into a location. It ends the whole run on bad text, because QVERIFY
// leaves its function with a bare return and so cannot be used in one that returns a value. Rows
// that expect a refusal must call RouteLocation::parse themselves.
RouteLocation loc(const QString &text)
{
    const auto parsed = RouteLocation::parse(text);
    if (!parsed)
        qFatal("unparsable test location %s", qPrintable(text));
    return *parsed;
}

}  // namespace

// Private slots are run as tests by Qt Test. They share no members: each sets up what it needs, so
// tests can be added, removed or run singly. Q_OBJECT in a .cpp file is why the generated .moc is
// included at the end.
class TestRouter : public QObject
{
    Q_OBJECT
private slots:
    void canonicalPaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");  // empty: refused
        QTest::newRow("plain") << "/child/home"
                               << "/child/home";
        // One trailing slash is dropped, but an empty segment at the front, as in "//parent/works"
        // below, is refused.
        QTest::newRow("trailing slash") << "/child/home/"
                                        << "/child/home";
        QTest::newRow("root") << "/"
                              << "/";
        // Split first, then each segment decoded once: an encoded "/" is a
        // character of its segment, never a separator.
        QTest::newRow("encoded slash stays in its segment") << "/parent%2Foverview"
                                                            << "/parent%2Foverview";
        // One decode turns %25 into a percent sign, so the segment's text is parent%2Foverview.
        // Writing it back encodes that percent sign again. A second decode would produce a slash
        // that the sender meant as text.
        QTest::newRow("double-encoded slash stays text") << "/parent%252Foverview"
                                                         << "/parent%252Foverview";
        QTest::newRow("encoded slash in an id") << "/story/a%2Fb"
                                                << "/story/a%2Fb";
        // %70 is the letter p. The canonical path writes it plainly, so an encoded spelling cannot
        // differ from "/parent/works" when paths are compared.
        QTest::newRow("encoded letters") << "/%70arent/works"
                                         << "/parent/works";
        QTest::newRow("dot dot") << "/child/../parent/works"
                                 << "";
        // Dots are judged after decoding: %2E%2E becomes ".." and is refused just like the typed
        // form above.
        QTest::newRow("encoded dot dot") << "/child/%2E%2E/parent"
                                         << "";
        // The single segment decodes to child/../parent. As a whole it is not "..", so it is
        // accepted and climbs nowhere.
        QTest::newRow("encoded slash and dots are one segment") << "/child%2F..%2Fparent"
                                                                << "/child%2F..%2Fparent";
        QTest::newRow("encoded dots alone") << "/story/%2e%2E"
                                            << "";
        // One decode gives the text %2E%2E, which is not a dot segment, so this is an ordinary id.
        QTest::newRow("double-encoded dots stay text") << "/story/%252E%252E"
                                                       << "/story/%252E%252E";
        QTest::newRow("single dot") << "/./child/home"
                                    << "";
        QTest::newRow("empty segment") << "//parent/works"
                                       << "";
        QTest::newRow("relative") << "child/home"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
        // %0A decodes to a line feed; control characters are refused even inside an otherwise
        // valid id.
        QTest::newRow("control character") << "/story/a%0Ab"
                                           << "";
        QTest::newRow("fragment ignored") << "/child/home#x"
                                          << "/child/home";
        QTest::newRow("unicode") << "/story/%E8%8D%89%E7%A8%BF"
                                 << "/story/%E8%8D%89%E7%A8%BF";
        // The typed characters and their UTF-8 percent form in the row above must give the same
        // canonical path.
        QTest::newRow("unicode as typed") << "/story/草稿"
                                          << "/story/%E8%8D%89%E7%A8%BF";
        QTest::newRow("encoded control character") << "/story/a%2Fb%00"
                                                   << "";
    }
    void canonicalPaths()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        const auto parsed = RouteLocation::parse(text);
        if (path.isEmpty()) {
            // The message looks into parsed only behind a check, because parsed holds nothing in
            // the case that passes.
            QVERIFY2(!parsed, qPrintable(text + " should be refused, got " + (parsed ? parsed->path() : QString())));
            return;
        }
        QVERIFY2(parsed, qPrintable(text + " refused"));
        QCOMPARE(parsed->path(), path);
        // Writing it back and reading again gives the same location.
        QCOMPARE(RouteLocation::parse(parsed->toString()), parsed);
    }

    void queryDecodesOnce()
    {
        // The value of "then" holds its own question mark and equals sign, as %3F and %3D. The
        // query has to be split before decoding, or these would cut the value short.
        const RouteLocation l = loc("/gate?destination=parent&then=%2Fparent%2Fworks%3Fx%3D1&a=b+c&q=%2541");
        QCOMPARE(l.queryValue("then"), QStringLiteral("/parent/works?x=1"));
        // In a query a plus sign stands for a space; a path segment has no such rule in these
        // tests.
        QCOMPARE(l.queryValue("a"), QStringLiteral("b c"));
        // %2541 decodes once to the text %41. Decoding twice would give the letter A.
        QCOMPARE(l.queryValue("q"), QStringLiteral("%41"));
        // A missing name gives no value at all, which callers can tell apart from an empty one.
        QCOMPARE(l.queryValue("missing"), std::nullopt);
        QCOMPARE(RouteLocation::parse(l.toString()), l);
    }

    void redirectRules_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<RedirectView>("view");
        QTest::addColumn<QString>("expected");  // empty: no redirect
        const RedirectView out{};
        const RedirectView ready{.signedIn = true, .hasPin = true, .hasChildren = true};
        RedirectView pinUnknown = ready;
        // Not known yet is a third state beside true and false. It must not redirect, or a user
        // who has a PIN could be sent to set one up while the answer is still pending.
        pinUnknown.hasPin = std::nullopt;
        RedirectView noPin = ready;
        noPin.hasPin = false;
        RedirectView noChild = ready;
        noChild.hasChildren = false;
        RedirectView parent = ready;
        parent.parentAccessOpen = true;
        RedirectView listening = ready;
        listening.listenSessionOpen = true;

        QTest::newRow("signed out home") << "/child/home" << out << "/onboarding/login";
        QTest::newRow("signed out login") << "/onboarding/login" << out << "";
        QTest::newRow("signed out pair") << "/onboarding/pair" << out << "";
        QTest::newRow("signed out about") << "/parent/settings/about" << out << "";
        // The signed-out exception for the about page is an exact path, not a prefix, so anything
        // below it still needs a sign-in.
        QTest::newRow("signed out about child page") << "/parent/settings/about/x" << out << "/onboarding/login";
        QTest::newRow("signed out pin reset") << "/pin-reset" << out << "/onboarding/login";
        QTest::newRow("signed out story") << "/story/d1" << out << "/onboarding/login";
        // A PIN and a child do not make up for signedIn being false; the sign-in rule comes first.
        QTest::newRow("phone but no voice consent")
            << "/child/home" << RedirectView{.signedIn = false, .hasPin = true, .hasChildren = true}
            << "/onboarding/login";
        QTest::newRow("pin unknown") << "/child/home" << pinUnknown << "";
        QTest::newRow("pin missing") << "/child/home" << noPin << "/onboarding/pin";
        QTest::newRow("pin missing, parent page") << "/parent/overview" << noPin << "/onboarding/pin";
        // The reset page stays open without a PIN, since redirecting it would block the setup
        // mode. Signed out, the same page leads to login, as an earlier row shows.
        QTest::newRow("pin missing, reset open") << "/pin-reset?mode=setup" << noPin << "";
        QTest::newRow("pin missing, onboarding open") << "/onboarding/child" << noPin << "";
        QTest::newRow("no child") << "/child/home" << noChild << "/onboarding/child";
        QTest::newRow("no child, intro") << "/onboarding/intro" << noChild << "";
        QTest::newRow("no child, reset") << "/pin-reset" << noChild << "";
        // With both missing, the PIN page wins. The no-child rule takes over once a PIN exists.
        QTest::newRow("pin first, then child")
            << "/child/home" << RedirectView{.signedIn = true, .hasPin = false, .hasChildren = false}
            << "/onboarding/pin";
        // Only the exact listen path needs an open session; the sub path two rows down is left
        // alone.
        QTest::newRow("listen without session") << "/child/listen" << ready << "/child/home";
        QTest::newRow("listen with session") << "/child/listen" << listening << "";
        QTest::newRow("listen sub path") << "/child/listen/x" << ready << "";
        QTest::newRow("parent without access")
            << "/parent/overview" << ready << "/gate?destination=parent&then=%2Fparent%2Foverview";
        // The asked location is encoded as one query value, so its existing %20 becomes %2520 and
        // its ampersand %26. Decoding "then" once gives /parent/report?book=b%201&x=y again, still
        // encoded as a location must be.
        QTest::newRow("parent with query")
            << "/parent/report?book=b%201&x=y" << ready
            << "/gate?destination=parent&then=%2Fparent%2Freport%3Fbook%3Db%25201%26x%3Dy";
        // The path is one segment whose text is parent/works, yet it is still sent to the gate.
        // The %2F turns into %252F in "then", so one decode restores the asked path rather than a
        // two-segment one.
        QTest::newRow("parent via encoded slash")
            << "/parent%2Fworks" << ready << "/gate?destination=parent&then=%2Fparent%252Fworks";
        QTest::newRow("parent with access") << "/parent/overview" << parent << "";
        QTest::newRow("about with access closed") << "/parent/settings/about" << ready << "";
        QTest::newRow("gate itself") << "/gate" << ready << "";
        QTest::newRow("child home") << "/child/home" << ready << "";
    }
    void redirectRules()
    {
        QFETCH(QString, location);
        QFETCH(RedirectView, view);
        QFETCH(QString, expected);
        const std::optional<QString> got = redirectFor(loc(location), view);
        // No redirect is compared as an empty string, which matches the empty expected column.
        QCOMPARE(got.value_or(QString()), expected);
    }

    void gateThenRoundTrips()
    {
        const RouteLocation asked = loc("/parent/works/%E4%B9%A6/share?x=a%26b");
        const RouteLocation gate = loc(gateLocationFor(asked));
        QCOMPARE(gate.path(), QStringLiteral("/gate"));
        // Exactly two entries show that the encoded ampersand and the query of the asked location
        // did not spill into the gate's own query.
        QCOMPARE(gate.query().size(), 2);
        QCOMPARE(gate.query().at(0).first, QStringLiteral("destination"));
        QCOMPARE(loc(*gate.queryValue("then")), asked);
    }

    void routeMatching_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("describe");  // "name=value;..." of the stand-in arguments, or empty
        // The literal "new" wins over the id pattern, so the edit screen gets no id. A name
        // without a value in the last column means that the parameter must be absent.
        QTest::newRow("new child") << "/parent/children/new"
                                   << "ChildEditScreen"
                                   << "id";
        QTest::newRow("child by id") << "/parent/children/c7"
                                     << "ChildEditScreen"
                                     << "id=c7";
        // Here "new" is not a special word: the delete route takes it as a plain id.
        QTest::newRow("delete child new") << "/parent/children/new/delete"
                                          << "DeleteChildScreen"
                                          << "id=new";
        QTest::newRow("pair") << "/parent/devices/pair"
                              << "PairCodeScreen"
                              << "";
        QTest::newRow("device") << "/parent/devices/d9"
                                << "DeviceDetailScreen"
                                << "id=d9";
        // The "back" entry comes from the query, not from the path, so the loop in routeMatching
        // skips it.
        QTest::newRow("recording") << "/parent/works/b1/recordings/p2/delete?back=%2Fparent%2Fworks%2Fb1"
                                   << "DeleteRecordingScreen"
                                   << "id=b1;pageId=p2;back=/parent/works/b1";
        QTest::newRow("work") << "/parent/works/b1"
                              << "WorkDetailScreen"
                              << "id=b1";
        QTest::newRow("share") << "/parent/works/b1/share"
                               << "ShareScreen"
                               << "id=b1";
        QTest::newRow("about") << "/parent/settings/about"
                               << "AboutScreen"
                               << "";
        QTest::newRow("privacy close") << "/parent/settings/privacy/close?verified=1"
                                       << "AccountCloseScreen"
                                       << "";
        QTest::newRow("story encoded id") << "/story/a%20b"
                                          << "StoryScreen"
                                          << "draftId=a b";
        QTest::newRow("story double encoded") << "/story/a%252Fb"
                                              << "StoryScreen"
                                              << "draftId=a%2Fb";
        // The whole path is the single segment story/d1, which fits no route, although "/story/d1"
        // would.
        QTest::newRow("encoded slash is no separator") << "/story%2Fd1"
                                                       << ""
                                                       << "";
        QTest::newRow("story id with a slash") << "/story/a%2Fb"
                                               << "StoryScreen"
                                               << "draftId=a/b";
        // The segment's text is pair/x, which is not equal to the literal "pair", so the device
        // route takes it as an id.
        QTest::newRow("device id with a slash") << "/parent/devices/pair%2Fx"
                                                << "DeviceDetailScreen"
                                                << "id=pair/x";
        QTest::newRow("work id with a slash") << "/parent/works/b%2F..%2F1/share"
                                              << "ShareScreen"
                                              << "id=b/../1";
        QTest::newRow("recording ids with slashes") << "/parent/works/a%2Fb/recordings/p%2F2/delete"
                                                    << "DeleteRecordingScreen"
                                                    << "id=a/b;pageId=p/2";
        QTest::newRow("no route") << "/story/a/b"
                                  << ""
                                  << "";
        QTest::newRow("unknown") << "/nowhere"
                                 << ""
                                 << "";
    }
    void routeMatching()
    {
        QFETCH(QString, location);
        QFETCH(QString, screen);
        QFETCH(QString, describe);
        FakeState state;
        std::unique_ptr<Router> router(buildRouter(state.env()));
        const auto parsed = RouteLocation::parse(location);
        QVERIFY(parsed);
        const auto match = router->match(*parsed);
        if (screen.isEmpty()) {
            // The location parsed but nothing matched. That is a different outcome from a refused
            // location, which the check above would already have caught.
            QVERIFY(!match);
            return;
        }
        QVERIFY(match);
        // The page is built straight from the match, without navigating, so no redirect steps in
        // and parent screens can be checked although the fake has no parent access.
        const RoutePage page = match->route->build(RouteState{*parsed, match->params, {}});
        QCOMPARE(page.screenName, screen);
        QStringList params;
        for (const QString &part : describe.split(';', Qt::SkipEmptyParts)) {
            const QString name = part.section('=', 0, 0);
            // Takes everything after the first equals sign, so "id=c7" gives c7 and a bare "id"
            // gives an empty value, the mark for an absent parameter.
            const QString value = part.section('=', 1);
            if (name == "back")
                continue;
            if (value.isEmpty())
                QVERIFY2(!match->params.contains(name), qPrintable("unexpected parameter " + name));
            else
                QCOMPARE(match->params.value(name), value);
        }
    }

    // An id goes in as one encoded segment and comes out whole, whatever it
    // holds, also through a location built with a query.
    void idsRoundTrip_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("slash") << "a/b";
        // The id itself contains a percent sign, so it must travel as a%252Fb. Left as it is, it
        // would come back as a/b.
        QTest::newRow("encoded slash as text") << "a%2Fb";
        QTest::newRow("climbing") << "../parent/overview";
        QTest::newRow("query and fragment characters") << "a?b=c&d#e";
        QTest::newRow("percent") << "100%";
        QTest::newRow("unicode and space") << "草稿 1";
    }
    void idsRoundTrip()
    {
        QFETCH(QString, id);
        FakeState state;
        std::unique_ptr<Router> router(buildRouter(state.env()));
        const auto work = router->match(loc(Routes::workShare(id)));
        QVERIFY(work);
        // Checking the pattern as well proves that a slash or dots in the id did not lead the
        // location to another route.
        QCOMPARE(work->route->pattern, QString(Routes::workSharePattern));
        QCOMPARE(work->params.value("id"), id);
        // The path from Routes::bookRead is already encoded. The next check shows that build()
        // adds the query without encoding the path a second time.
        const RouteLocation read = loc(RouteLocation::build(Routes::bookRead(id), {{"from", "parent"}}));
        QCOMPARE(read.path(), Routes::bookRead(id));
        QCOMPARE(read.queryValue("from"), QStringLiteral("parent"));
        const auto reader = router->match(read);
        QVERIFY(reader);
        QCOMPARE(reader->params.value("bookId"), id);
        // The two ids differ, so swapped parameters would be noticed.
        const auto recording = router->match(loc(Routes::recordingDelete(id, id + "/p")));
        QVERIFY(recording);
        QCOMPARE(recording->params.value("id"), id);
        QCOMPARE(recording->params.value("pageId"), id + "/p");
    }

    void fadeDurations_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("forwardMs");
        QTest::newRow("home") << "/child/home" << 220;
        // The longer fade needs both from=shelf and cover=1; the next two rows each break one
        // condition and fall back to 220.
        QTest::newRow("story from shelf with cover") << "/story/d1?from=shelf&cover=1" << 460;
        QTest::newRow("story from shelf without cover") << "/story/d1?from=shelf" << 220;
        QTest::newRow("story from home with cover") << "/story/d1?from=home&cover=1" << 220;
        // Either returnedDraft or book makes the shelf fade long, while copy alone does not.
        QTest::newRow("shelf returned") << "/child/shelf?returnedDraft=d1" << 560;
        QTest::newRow("shelf book") << "/child/shelf?book=b1" << 560;
        QTest::newRow("shelf copy") << "/child/shelf?copy=c1" << 220;
        QTest::newRow("shelf plain") << "/child/shelf" << 220;
        // For the reader, a missing "from" counts like the shelf, unlike for a story. Only
        // from=home shortens the fade when listening.
        QTest::newRow("reader listen, no from") << "/books/b1/read?listen=1" << 460;
        QTest::newRow("reader listen from shelf") << "/books/b1/read?from=shelf&listen=1" << 460;
        QTest::newRow("reader listen from home") << "/books/b1/read?from=home&listen=1" << 220;
        QTest::newRow("reader no listen") << "/books/b1/read" << 220;
        QTest::newRow("gate") << "/gate" << 220;
    }
    void fadeDurations()
    {
        QFETCH(QString, location);
        QFETCH(int, forwardMs);
        FakeState state;
        std::unique_ptr<Router> router(buildRouter(state.env()));
        const auto page = router->pageFor(location);
        QVERIFY(page);
        QCOMPARE(page->forwardMs, forwardMs);
    }

    void identityKeys()
    {
        FakeState state;
        std::unique_ptr<Router> router(buildRouter(state.env()));
        // The place names draft p1, while the queries below use r and c, so each key shows its
        // source. On the shelf, returnedDraft wins over copy, and copy over the place passed as
        // extra.
        const DraftShelfPlace place("p1", {"a", "p1"}, 10, false);
        QCOMPARE(router->pageFor("/child/shelf?returnedDraft=r&copy=c", place.toExtra())->identityKey,
                 QStringLiteral("r"));
        QCOMPARE(router->pageFor("/child/shelf?copy=c", place.toExtra())->identityKey, QStringLiteral("c"));
        QCOMPARE(router->pageFor("/child/shelf", place.toExtra())->identityKey, QStringLiteral("p1"));
        // Without a query or an extra there is no key, rather than an empty one.
        QCOMPARE(router->pageFor("/child/shelf")->identityKey, std::nullopt);
        QCOMPARE(router->pageFor("/story/d?open=resume-1")->identityKey, QStringLiteral("resume-1"));
        QCOMPARE(router->pageFor("/story/d")->identityKey, std::nullopt);
    }

    void redirectsFollowStateNotifications()
    {
        FakeState state;
        state.view.hasPin = std::nullopt;
        std::unique_ptr<Router> router(buildRouter(state.env()));
        // Created before start(), so that the first navigation is counted too.
        QSignalSpy navigated(router.get(), &Router::navigated);
        router->start();
        QCOMPARE(router->currentPath(), QStringLiteral("/child/home"));
        QCOMPARE(navigated.size(), 1);
        QVERIFY(state.inChildArea);

        // The PIN becomes known to be missing: any page outside onboarding moves.
        state.view.hasPin = false;
        // Changing a field of the fake tells the router nothing. refresh() makes it check the
        // current location against the new view.
        router->refresh();
        QCOMPARE(router->currentPath(), QStringLiteral("/onboarding/pin"));
        QVERIFY(!state.inChildArea);
        router->go("/pin-reset?mode=setup");
        // The PIN is still missing, but the reset page is exempt, so this refresh must leave the
        // page where it is.
        router->refresh();
        QCOMPARE(router->currentPath(), QStringLiteral("/pin-reset"));

        // A sign-out takes every page to sign-in; nothing moves without a change.
        state.view.signedIn = false;
        router->refresh();
        QCOMPARE(router->currentPath(), QStringLiteral("/onboarding/login"));
        const auto before = navigated.size();
        router->refresh();
        // A refresh that ends on the same page must not emit navigated again, or listeners would
        // react to a move that did not happen.
        QCOMPARE(navigated.size(), before);
    }

    void startUsesPlatformLocation()
    {
        FakeState state;
        std::unique_ptr<Router> router(buildRouter(state.env()));
        // A bare "/" is treated as no particular page and ends on child home, whereas a real path,
        // as below, is kept.
        router->start("/");
        QCOMPARE(router->currentPath(), QStringLiteral("/child/home"));
        router->start("/child/collection");
        QCOMPARE(router->currentPath(), QStringLiteral("/child/collection"));
        // An empty view is signed out, so the default start page is redirected to login.
        state.view = {};
        router->start();
        QCOMPARE(router->currentPath(), QStringLiteral("/onboarding/login"));
    }

    void redirectLimit()
    {
        // A redirect that never settles ends on the error page after five steps.
        int calls = 0;
        Router::Config config;
        config.routes = {{"/a/:n", [](const RouteState &) {
                              RoutePage page;
                              page.screenName = "A";
                              return page;
                          }}};
        config.redirect = [&calls](const RouteLocation &l) -> std::optional<QString> {
            ++calls;
            // In "/a/0" segment 0 is "a" and segment 1 is the number, so each call asks for the
            // next number and the chain never ends by itself.
            return "/a/" + QString::number(l.segments().value(1).toInt() + 1);
        };
        Router router(config);
        router.go("/a/0");
        QVERIFY(router.currentError());
        // Five redirects lead from /a/0 to /a/5. The sixth call asks for yet another one, which
        // passes the limit and gives the error.
        QCOMPARE(calls, 6);

        // Five redirects are still followed.
        Router::Config five = config;
        five.redirect = [](const RouteLocation &l) -> std::optional<QString> {
            const int n = l.segments().value(1).toInt();
            // Stops exactly at the limit: 0 to 4 each redirect once, and at 5 the rule returns
            // nothing, so /a/5 is shown.
            return n < 5 ? std::optional("/a/" + QString::number(n + 1)) : std::nullopt;
        };
        Router ok(five);
        ok.go("/a/0");
        QVERIFY(!ok.currentError());
        QCOMPARE(ok.currentPath(), QStringLiteral("/a/5"));
    }

    void unmatchedAndRefusedShowTheErrorPage()
    {
        FakeState state;
        std::unique_ptr<Router> router(buildRouter(state.env()));
        router->go("/nowhere");
        QCOMPARE(router->currentError(), QStringLiteral("no route"));
        router->go("/child/../parent/overview");
        // The dots are refused while parsing, before any route is looked up, hence a different
        // error from the one above. Neither error page counts as child area, even though this text
        // begins with /child.
        QCOMPARE(router->currentError(), QStringLiteral("invalid location"));
        QVERIFY(!state.inChildArea);
    }

    void parentAccessFollowsLocation()
    {
        FakeState state;
        state.view.parentAccessOpen = true;
        std::unique_ptr<Router> router(buildRouter(state.env()));
        router->go("/parent/overview");
        QCOMPARE(router->currentPath(), QStringLiteral("/parent/overview"));
        router->go("/gate");
        // The gate does not count as leaving the parent area, so access stays open on the way
        // through it.
        QCOMPARE(state.closeCalls, 0);
        router->go("/parent/settings");
        QCOMPARE(state.closeCalls, 0);
        router->go("/books/b1/read");
        // A book page lies outside the parent area and closes access once. It also counts as child
        // area, though its path does not begin with /child.
        QCOMPARE(state.closeCalls, 1);
        QVERIFY(state.inChildArea);
        router->go("/child/rest");
        // The rest page is the opposite case: below /child, yet not child area.
        QVERIFY(!state.inChildArea);

        // Without access, a parent page is the gate, returning to the asked page.
        router->go("/parent/works?tab=1");
        QCOMPARE(router->currentPath(), QStringLiteral("/gate"));
        QCOMPARE(router->currentLocation().queryValue("then"), QStringLiteral("/parent/works?tab=1"));
    }

    void pushAndPop()
    {
        FakeState state;
        state.view = {};
        std::unique_ptr<Router> router(buildRouter(state.env()));
        router->start();
        // The about page is open to signed-out users, so the push is not redirected and really
        // adds a second page above login.
        router->push("/parent/settings/about");
        QCOMPARE(router->depth(), 2);
        QCOMPARE(router->currentScreenName(), QStringLiteral("AboutScreen"));
        QVERIFY(router->canPop());
        router->pop();
        QCOMPARE(router->depth(), 1);
        QCOMPARE(router->currentPath(), QStringLiteral("/onboarding/login"));
        router->pop();  // nothing left to pop
        QCOMPARE(router->depth(), 1);
    }

    void requestsDuringNavigationRunAfterIt()
    {
        FakeState state;
        std::unique_ptr<Router> router(buildRouter(state.env()));
        QStringList seen;
        connect(router.get(), &Router::navigated, router.get(), [&] {
            seen.append(router->currentPath());
            // The condition stops the handler from asking again when the collection page is
            // announced. The request is made while navigated is still being emitted.
            if (router->currentPath() == "/child/home")
                router->go("/child/collection");
        });
        router->go("/child/home");
        // Compared right after go() returns, without an event loop in between, so the outer call
        // must also have finished the request made by the handler.
        QCOMPARE(seen, (QStringList{"/child/home", "/child/collection"}));
    }

    void draftShelfPlace_data()
    {
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("favorites");
        // Builds an extra with a fixed draft. An invalid favorites value leaves the key out, so
        // the rows can tell an absent flag from one of the wrong type.
        auto map = [](QVariant order, QVariant offset, QVariant favorites = {}) {
            QVariantMap m{{"draftShelf", "d1"}, {"order", order}, {"offset", offset}};
            if (favorites.isValid())
                m.insert("favorites", favorites);
            return QVariant(m);
        };
        // The number and the null are dropped from the order and the strings keep their sequence;
        // stray entries do not make the place invalid.
        const QVariantList mixed{"a", 3, QVariant::fromValue(nullptr), "b"};
        QTest::newRow("integer offset") << map(QStringList{"a"}, 240) << true << QStringList{"a"} << 240.0 << false;
        QTest::newRow("mixed order") << map(mixed, 1.5, true) << true << QStringList{"a", "b"} << 1.5 << true;
        // Only a real bool sets favorites. The text "true" and the number 1 both read as false,
        // yet the place remains valid.
        QTest::newRow("favorites as text") << map(QVariantList{}, 0, "true") << true << QStringList{} << 0.0 << false;
        QTest::newRow("favorites as 1") << map(QVariantList{}, 0, 1) << true << QStringList{} << 0.0 << false;
        // An offset that is not finite, or is text as in a later row, makes the whole place
        // invalid, unlike a wrong favorites value. The remaining columns of such rows are fillers
        // that the test does not fetch.
        QTest::newRow("nan") << map(QVariantList{}, std::nan("")) << false << QStringList{} << 0.0 << false;
        QTest::newRow("infinity") << map(QVariantList{}, std::numeric_limits<double>::infinity()) << false
                                  << QStringList{} << 0.0 << false;
        QTest::newRow("offset text") << map(QVariantList{}, "240") << false << QStringList{} << 0.0 << false;
        QTest::newRow("order not a list") << map("a", 0) << false << QStringList{} << 0.0 << false;
        QTest::newRow("no draft") << QVariant(QVariantMap{{"order", QVariantList{}}, {"offset", 0}}) << false
                                  << QStringList{} << 0.0 << false;
        QTest::newRow("absent") << QVariant() << false << QStringList{} << 0.0 << false;
        QTest::newRow("a list") << QVariant(QVariantList{1, 2}) << false << QStringList{} << 0.0 << false;
    }
    void draftShelfPlace()
    {
        QFETCH(QVariant, extra);
        QFETCH(bool, valid);
        const auto place = DraftShelfPlace::fromExtra(extra);
        QCOMPARE(bool(place), valid);
        if (!valid)
            return;
        QFETCH(QStringList, order);
        QFETCH(double, offset);
        QFETCH(bool, favorites);
        QCOMPARE(place->draftShelf(), QStringLiteral("d1"));
        QCOMPARE(place->order(), order);
        QCOMPARE(place->offset(), offset);
        QCOMPARE(place->favorites(), favorites);
        // Writing the place out and reading it back must give an equal one, so a field added to
        // the place has to be handled in both directions.
        QCOMPARE(DraftShelfPlace::fromExtra(place->toExtra()), place);
    }

    void draftShelfPlaceLocation()
    {
        // The argument decides whether the draft is named as returned, while tab=fav comes from
        // the place's own favorites flag. The space in the id is written as %20.
        QCOMPARE(DraftShelfPlace("d 1", {}, 0, true).location(true),
                 QStringLiteral("/child/shelf?tab=fav&returnedDraft=d%201"));
        QCOMPARE(DraftShelfPlace("d1", {}, 0, false).location(false), QStringLiteral("/child/shelf"));
        QCOMPARE(DraftShelfPlace("d1", {}, 0, false).location(true), QStringLiteral("/child/shelf?returnedDraft=d1"));
    }
};

PELLORIA_GUILESS_TEST(TestRouter)

}  // namespace tst_router

#include "tst_router.moc"
