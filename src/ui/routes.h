#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The application's locations by name. Screens and widgets navigate with
// these (Navigator::go(Routes::childHome)); the route table in app/ matches
// the same texts. A location with ids is built by its function, which puts
// each id in as one encoded path segment; the matching pattern names the
// segment ":name".
namespace Routes {

// ---- sign-in and set-up
inline constexpr QLatin1String onboardingArea{"/onboarding"};
inline constexpr QLatin1String login{"/onboarding/login"};
inline constexpr QLatin1String pairLogin{"/onboarding/pair"};
inline constexpr QLatin1String onboardingPin{"/onboarding/pin"};
inline constexpr QLatin1String onboardingChild{"/onboarding/child"};
inline constexpr QLatin1String intro{"/onboarding/intro"};
inline constexpr QLatin1String pinReset{"/pin-reset"};

// ---- child area
inline constexpr QLatin1String childArea{"/child"};
inline constexpr QLatin1String childHome{"/child/home"};
inline constexpr QLatin1String listen{"/child/listen"};
inline constexpr QLatin1String shelf{"/child/shelf"};
inline constexpr QLatin1String collection{"/child/collection"};
inline constexpr QLatin1String rest{"/child/rest"};
inline constexpr QLatin1String storyArea{"/story"};
inline constexpr QLatin1String storyPattern{"/story/:draftId"};
inline constexpr QLatin1String booksArea{"/books"};
inline constexpr QLatin1String bookDonePattern{"/books/:bookId/done"};
inline constexpr QLatin1String bookReadPattern{"/books/:bookId/read"};
inline constexpr QLatin1String gate{"/gate"};

// ---- parent area
inline constexpr QLatin1String parentArea{"/parent"};
inline constexpr QLatin1String parentOverview{"/parent/overview"};
inline constexpr QLatin1String works{"/parent/works"};
inline constexpr QLatin1String workPattern{"/parent/works/:id"};
inline constexpr QLatin1String workSharePattern{"/parent/works/:id/share"};
inline constexpr QLatin1String workDeletePattern{"/parent/works/:id/delete"};
inline constexpr QLatin1String recordingDeletePattern{"/parent/works/:id/recordings/:pageId/delete"};
inline constexpr QLatin1String children{"/parent/children"};
inline constexpr QLatin1String childNew{"/parent/children/new"};
inline constexpr QLatin1String childEditPattern{"/parent/children/:id"};
inline constexpr QLatin1String childDeletePattern{"/parent/children/:id/delete"};
inline constexpr QLatin1String devices{"/parent/devices"};
inline constexpr QLatin1String pairCode{"/parent/devices/pair"};
inline constexpr QLatin1String devicePattern{"/parent/devices/:id"};
inline constexpr QLatin1String settings{"/parent/settings"};
inline constexpr QLatin1String changePin{"/parent/settings/pin"};
inline constexpr QLatin1String privacy{"/parent/settings/privacy"};
inline constexpr QLatin1String recordings{"/parent/settings/privacy/recordings"};
inline constexpr QLatin1String accountClose{"/parent/settings/privacy/close"};
inline constexpr QLatin1String about{"/parent/settings/about"};
inline constexpr QLatin1String report{"/parent/report"};

// The pattern with each ":name" segment replaced, in order, by one encoded
// value; a value missing for a segment leaves the segment empty (a location
// the router refuses).
[[nodiscard]] QString fill(QLatin1String pattern, const QStringList &values);

// A parent-area tab ("overview", "works", …): "/parent/<tab>".
[[nodiscard]] QString parentTab(const QString &tab);
[[nodiscard]] inline QString story(const QString &draftId)
{
    return fill(storyPattern, {draftId});
}
[[nodiscard]] inline QString bookDone(const QString &bookId)
{
    return fill(bookDonePattern, {bookId});
}
[[nodiscard]] inline QString bookRead(const QString &bookId)
{
    return fill(bookReadPattern, {bookId});
}
[[nodiscard]] inline QString work(const QString &id)
{
    return fill(workPattern, {id});
}
[[nodiscard]] inline QString workShare(const QString &id)
{
    return fill(workSharePattern, {id});
}
[[nodiscard]] inline QString workDelete(const QString &id)
{
    return fill(workDeletePattern, {id});
}
[[nodiscard]] inline QString recordingDelete(const QString &id, const QString &pageId)
{
    return fill(recordingDeletePattern, {id, pageId});
}
[[nodiscard]] inline QString childEdit(const QString &id)
{
    return fill(childEditPattern, {id});
}
[[nodiscard]] inline QString childDelete(const QString &id)
{
    return fill(childDeletePattern, {id});
}
[[nodiscard]] inline QString device(const QString &id)
{
    return fill(devicePattern, {id});
}

}  // namespace Routes
