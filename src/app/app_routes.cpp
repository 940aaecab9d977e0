/*
 * Maps locations to screens and ties that table to the application state. Each table entry pairs a
 * pattern with a builder that turns the path parameters, query and extra of a RouteState into the
 * props of one screen. The builder returns a RoutePage, whose create function makes the widget and
 * whose update function, where set, hands new props to an existing one. buildRouter gives the
 * table and the redirect rule to a Router, and every navigated signal then runs followLocation.
 * State is reached through the callbacks of RouteEnvironment, and most of them are checked for
 * being set before they are called.
 */
#include "app/app_routes.h"

#include "data/app_state.h"
#include "screens/child/collection_screen.h"
#include "screens/child/home_screen.h"
#include "screens/child/listen_screen.h"
#include "screens/child/reader_screen.h"
#include "screens/child/rest_screen.h"
#include "screens/child/shelf_screen.h"
#include "screens/gate/gate_screen.h"
#include "screens/onboarding/intro_screen.h"
#include "screens/onboarding/login_screen.h"
#include "screens/onboarding/pair_login_screen.h"
#include "screens/onboarding/profile_screen.h"
#include "screens/parent/about_screen.h"
#include "screens/parent/account_close_screen.h"
#include "screens/parent/child_edit_screen.h"
#include "screens/parent/children_screen.h"
#include "screens/parent/delete_book_screen.h"
#include "screens/parent/delete_child_screen.h"
#include "screens/parent/delete_recording_screen.h"
#include "screens/parent/device_detail_screen.h"
#include "screens/parent/devices_screen.h"
#include "screens/parent/pair_code_screen.h"
#include "screens/parent/parent_overview_screen.h"
#include "screens/parent/privacy_screen.h"
#include "screens/parent/recordings_screen.h"
#include "screens/parent/report_screen.h"
#include "screens/parent/settings_screen.h"
#include "screens/parent/share_screen.h"
#include "screens/parent/work_detail_screen.h"
#include "screens/parent/works_screen.h"
#include "screens/pin/change_pin_screen.h"
#include "screens/pin/onboarding_pin_screen.h"
#include "screens/pin/pin_reset_screen.h"
#include "screens/story/finish_screen.h"
#include "screens/story/story_screen.h"

#include "ui/routes.h"

#include <QJsonObject>

namespace {

// Forward fades in milliseconds. withProps uses the first unless the caller passes another; the
// longer two serve a story or reader opened from the shelf and a return to the shelf.
constexpr int kFadeMs = 220;
constexpr int kSlowFadeMs = 460;
constexpr int kShelfReturnFadeMs = 560;

// The class name comes from Qt's meta-object, so S needs its own Q_OBJECT. Without it the
// inherited meta-object would answer with the name of the base class.
template<class S>
QString nameOf()
{
    return QString::fromLatin1(S::staticMetaObject.className());
}

// Entry for a screen without props. The RouteState is ignored, no update function is set, and the
// fade stays at the default of RoutePage.
template<class S>
Route appRoutesPlain(QLatin1String pattern)
{
    return {QString(pattern), [](const RouteState &) {
                RoutePage page;
                page.screenName = nameOf<S>();
                page.create = [](QWidget *parent) -> QWidget * { return new S(parent); };
                return page;
            }};
}

// Page for a screen with props. Both lambdas keep their own copy of the props, because they can
// run after the builder and its RouteState are gone.
template<class S>
RoutePage withProps(typename S::Props props, int forwardMs = kFadeMs)
{
    RoutePage page;
    page.screenName = nameOf<S>();
    page.forwardMs = forwardMs;
    page.create = [props](QWidget *parent) -> QWidget * { return new S(props, parent); };
    page.update = [props](QWidget *screen) {
        // The cast gives null for a screen of another class, and the update then does nothing.
        if (auto *typed = qobject_cast<S *>(screen))
            typed->setProps(props);
    };
    return page;
}

// S is not used in the body and cannot be deduced, so each call names it by hand. It labels the
// entry, while the screen really made is the one build passes to withProps; change both together.
template<class S>
Route withArgs(QLatin1String pattern, std::function<RoutePage(const RouteState &)> build)
{
    return {QString(pattern), std::move(build)};
}

// The destinations the gate route accepts from a query. A new one has to be added here, or the
// route replaces it with "parent".
const QStringList &gateDestinations()
{
    static const QStringList list = {
        QStringLiteral("parent"),   QStringLiteral("mic-settings"), QStringLiteral("extend"), QStringLiteral("share"),
        QStringLiteral("external"), QStringLiteral("reverify"),     QStringLiteral("listen"),
    };
    return list;
}

// The stickers of a finish navigation: the Collectible items of a list extra.
QList<Collectible> collectiblesOf(const QVariant &extra)
{
    // A typed list is passed on whole; a generic variant list is filtered item by item below. Any
    // other extra, including none, gives an empty list.
    if (extra.metaType() == QMetaType::fromType<QList<Collectible>>())
        return extra.value<QList<Collectible>>();
    QList<Collectible> out;
    if (extra.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &item : extra.toList()) {
        // Items of another type are dropped and the order is kept: a list of sticker, string,
        // sticker gives two stickers.
        if (item.metaType() == QMetaType::fromType<Collectible>())
            out.append(item.value<Collectible>());
    }
    return out;
}

// Accepts the record as a variant map or as a JSON object, which is converted to a map. Anything
// else gives nullopt, so the screen can tell a missing record from an empty one.
std::optional<QVariantMap> deviceRecordOf(const QVariant &extra)
{
    if (extra.typeId() == QMetaType::QVariantMap)
        return extra.toMap();
    if (extra.typeId() == QMetaType::QJsonObject)
        return extra.toJsonObject().toVariantMap();
    return std::nullopt;
}

// Compares plain text, not path segments, so the prefix "/child" also covers "/child/rest".
// Callers exclude such cases themselves.
bool startsWithAny(const QString &path, std::initializer_list<QLatin1String> prefixes)
{
    for (const QLatin1String prefix : prefixes) {
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

}  // namespace

// Order matters where patterns overlap: the fixed childNew path stands before childEditPattern, so
// it would win if both fitted. Keep fixed paths ahead of patterns when adding entries.
QList<Route> appRoutes(const RouteEnvironment &env)
{
    // Copied out because the route lambda outlives this call, while env is only a reference to the
    // caller's object.
    const auto listenSession = env.listenSession;
    return {
        appRoutesPlain<LoginScreen>(Routes::login),
        appRoutesPlain<OnboardingPinScreen>(Routes::onboardingPin),
        withArgs<PinResetScreen>(Routes::pinReset,
                                 [](const RouteState &s) {
                                     // The carried PIN is read from the extra and not from the
                                     // query, so it does not become part of the location. An extra
                                     // that is not a string counts as no PIN.
                                     return withProps<PinResetScreen>({
                                         .then = s.query(QStringLiteral("then")),
                                         .setup = s.queryIs(QStringLiteral("mode"), QStringLiteral("setup")),
                                         .carriedPin = s.extra.typeId() == QMetaType::QString
                                                           ? std::optional(s.extra.toString())
                                                           : std::nullopt,
                                     });
                                 }),
        appRoutesPlain<ChangePinScreen>(Routes::changePin),
        appRoutesPlain<ProfileScreen>(Routes::onboardingChild),
        appRoutesPlain<IntroScreen>(Routes::intro),
        appRoutesPlain<HomeScreen>(Routes::childHome),
        withArgs<ListenScreen>(Routes::listen,
                               [listenSession](const RouteState &) {
                                   // Asked for on each build, so the screen gets the session open
                                   // at that moment. With no callback or no open session the
                                   // variant is invalid, and value() then yields a
                                   // default-constructed ListenSession.
                                   const QVariant session = listenSession ? listenSession() : QVariant();
                                   return withProps<ListenScreen>({.session = session.value<ListenSession>()});
                               }),
        withArgs<ShelfScreen>(Routes::shelf,
                              [](const RouteState &s) {
                                  ShelfScreen::Props props{
                                      .favorites = s.queryIs(QStringLiteral("tab"), QStringLiteral("fav")),
                                      .book = s.query(QStringLiteral("book")),
                                      .copy = s.query(QStringLiteral("copy")),
                                      .place = DraftShelfPlace::fromExtra(s.extra),
                                      .returnedDraft = s.query(QStringLiteral("returnedDraft")),
                                  };
                                  // The first key present wins: the returned draft, then the copy,
                                  // then the draft shelf of the place. With returnedDraft=a and
                                  // copy=b the key is "a"; with none of the three there is no key.
                                  std::optional<QString> key = props.returnedDraft;
                                  if (!key)
                                      key = props.copy;
                                  if (!key && props.place)
                                      key = props.place->draftShelf();
                                  // Both this flag and the key must be taken before the props are
                                  // moved into withProps. A returned draft or a named book gives
                                  // the 560 ms fade, anything else 220 ms.
                                  const bool slow = props.returnedDraft || props.book;
                                  RoutePage page = withProps<ShelfScreen>(std::move(props),
                                                                          slow ? kShelfReturnFadeMs : kFadeMs);
                                  page.identityKey = key;
                                  return page;
                              }),
        appRoutesPlain<CollectionScreen>(Routes::collection),
        appRoutesPlain<RestScreen>(Routes::rest),
        withArgs<StoryScreen>(Routes::storyPattern,
                              [](const RouteState &s) {
                                  const std::optional<QString> from = s.query(QStringLiteral("from"));
                                  // Both conditions are needed: from=shelf with cover=1 opens with
                                  // the 460 ms fade, while from=shelf alone gets 220 ms. A missing
                                  // "from" never equals "shelf".
                                  const bool opening = from == QStringLiteral("shelf")
                                                       && s.queryIs(QStringLiteral("cover"), QStringLiteral("1"));
                                  RoutePage page = withProps<StoryScreen>(
                                      {
                                          .draftId = s.param(QStringLiteral("draftId")),
                                          .from = from,
                                          .opening = opening,
                                          .shelfPlace = DraftShelfPlace::fromExtra(s.extra),
                                      },
                                      opening ? kSlowFadeMs : kFadeMs);
                                  // Set only when the query carries "open"; otherwise the page has
                                  // no key.
                                  page.identityKey = s.query(QStringLiteral("open"));
                                  return page;
                              }),
        withArgs<FinishScreen>(Routes::bookDonePattern,
                               [](const RouteState &s) {
                                   // The stickers travel in the extra, so a location opened
                                   // without one shows the book with an empty list.
                                   return withProps<FinishScreen>({
                                       .bookId = s.param(QStringLiteral("bookId")),
                                       .collectibles = collectiblesOf(s.extra),
                                   });
                               }),
        withArgs<ReaderScreen>(Routes::bookReadPattern,
                               [](const RouteState &s) {
                                   // A missing "from" counts as "shelf". So listen=1 alone already
                                   // gets the 460 ms fade, while from=works with listen=1 gets 220
                                   // ms.
                                   const QString from =
                                       s.query(QStringLiteral("from")).value_or(QStringLiteral("shelf"));
                                   const bool listen = s.queryIs(QStringLiteral("listen"), QStringLiteral("1"));
                                   return withProps<ReaderScreen>(
                                       {.bookId = s.param(QStringLiteral("bookId")), .from = from, .listen = listen},
                                       from == QLatin1String("shelf") && listen ? kSlowFadeMs : kFadeMs);
                               }),
        withArgs<GateScreen>(Routes::gate,
                             [](const RouteState &s) {
                                 // A missing destination becomes an empty string, which is not in
                                 // the accepted list, so it ends at "parent" just like an unknown
                                 // one.
                                 const QString asked = s.query(QStringLiteral("destination")).value_or(QString());
                                 return withProps<GateScreen>({
                                     .destination = gateDestinations().contains(asked) ? asked
                                                                                       : QStringLiteral("parent"),
                                     .then = s.query(QStringLiteral("then")),
                                 });
                             }),
        appRoutesPlain<ParentOverviewScreen>(Routes::parentOverview),
        appRoutesPlain<WorksScreen>(Routes::works),
        withArgs<WorkDetailScreen>(Routes::workPattern,
                                   [](const RouteState &s) {
                                       return withProps<WorkDetailScreen>({.id = s.param(QStringLiteral("id"))});
                                   }),
        withArgs<ShareScreen>(Routes::workSharePattern,
                              [](const RouteState &s) {
                                  return withProps<ShareScreen>({.id = s.param(QStringLiteral("id"))});
                              }),
        withArgs<DeleteBookScreen>(Routes::workDeletePattern,
                                   [](const RouteState &s) {
                                       return withProps<DeleteBookScreen>({.id = s.param(QStringLiteral("id"))});
                                   }),
        withArgs<DeleteRecordingScreen>(Routes::recordingDeletePattern,
                                        [](const RouteState &s) {
                                            return withProps<DeleteRecordingScreen>({
                                                .id = s.param(QStringLiteral("id")),
                                                .pageId = s.param(QStringLiteral("pageId")),
                                                .back = s.query(QStringLiteral("back")),
                                            });
                                        }),
        appRoutesPlain<ChildrenScreen>(Routes::children),
        withArgs<ChildEditScreen>(Routes::childNew,
                                  [](const RouteState &) { return withProps<ChildEditScreen>({.id = std::nullopt}); }),
        withArgs<ChildEditScreen>(Routes::childEditPattern,
                                  [](const RouteState &s) {
                                      // The same screen serves new and existing children: the
                                      // childNew entry passes no id, this one passes the id from
                                      // the path.
                                      return withProps<ChildEditScreen>({.id = s.param(QStringLiteral("id"))});
                                  }),
        withArgs<DeleteChildScreen>(Routes::childDeletePattern,
                                    [](const RouteState &s) {
                                        return withProps<DeleteChildScreen>({.id = s.param(QStringLiteral("id"))});
                                    }),
        appRoutesPlain<DevicesScreen>(Routes::devices),
        appRoutesPlain<PairCodeScreen>(Routes::pairCode),
        withArgs<DeviceDetailScreen>(Routes::devicePattern,
                                     [](const RouteState &s) {
                                         // The id comes from the path and is there on every visit;
                                         // the record depends on the extra and may be absent.
                                         return withProps<DeviceDetailScreen>(
                                             {.id = s.param(QStringLiteral("id")), .device = deviceRecordOf(s.extra)});
                                     }),
        appRoutesPlain<PairLoginScreen>(Routes::pairLogin),
        appRoutesPlain<SettingsScreen>(Routes::settings),
        appRoutesPlain<PrivacyScreen>(Routes::privacy),
        appRoutesPlain<RecordingsScreen>(Routes::recordings),
        // The fresh PIN check lives in the state, never in the location.
        appRoutesPlain<AccountCloseScreen>(Routes::accountClose),
        appRoutesPlain<AboutScreen>(Routes::about),
        withArgs<ReportScreen>(Routes::report,
                               [](const RouteState &s) {
                                   return withProps<ReportScreen>({.bookId = s.query(QStringLiteral("book"))});
                               }),
    };
}

// The flag is set before the early return below, so entering the parent area also switches it off.
void followLocation(const QString &path, const RouteEnvironment &env)
{
    // For example, "/story/7" gives true, while "/child/rest" matches the child prefix but is
    // excluded and gives false.
    const bool childArea = startsWithAny(path, {Routes::childArea, Routes::storyArea, Routes::booksArea})
                           && !path.startsWith(Routes::rest);
    if (env.setInChildArea)
        env.setInChildArea(childArea);
    // Moving between parent pages leaves the access open.
    if (path.startsWith(Routes::parentArea))
        return;
    // The gate is spared as well. Elsewhere access is closed only if it is open, so a move from
    // "/parent" to "/child" closes it once and later moves within the child area make no call.
    if (!path.startsWith(Routes::gate) && env.parentAccessOpen && env.parentAccessOpen() && env.closeParentAccess)
        env.closeParentAccess();
}

// Takes env by value because its callbacks must live as long as the router. The router belongs to
// parent; with a null parent the caller has to delete it.
Router *buildRouter(RouteEnvironment env, QObject *parent)
{
    Router::Config config;
    config.routes = appRoutes(env);
    config.initialLocation = QString(kInitialLocation);
    // The view is fetched anew each time the rule runs, so it reflects the current state. Without
    // a callback the rules see a default RedirectView.
    config.redirect = [view = env.view](const RouteLocation &location) -> std::optional<QString> {
        return redirectFor(location, view ? view() : RedirectView{});
    };
    auto *router = new Router(std::move(config), parent);
    // The lambda holds its own copy of env, since the parameter ends with this function. With the
    // router as context, the connection ends when the router is destroyed.
    QObject::connect(router, &Router::navigated, router, [router, env] { followLocation(router->currentPath(), env); });
    return router;
}
