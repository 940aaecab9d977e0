// The fake family backend as the runnable tool serves it to a person: every
// route the parent area calls, messages that reach a user in Chinese, a
// removed device signed out, and the family's media served.
#include "data/app_state.h"

#include "app_fixture.h"
#include "fake_listen_server.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

namespace tst_fake_family {

namespace {

QJsonObject fakeFamilyChild(const FakeFamilyBackend &family, const QString &id)
{
    for (const QJsonValue &value : family.children) {
        if (value.toObject().value(QLatin1String("id")).toString() == id)
            return value.toObject();
    }
    return {};
}

}  // namespace

class TestFakeFamily : public QObject
{
    Q_OBJECT
private slots:
    // The parent adds, edits and deletes a child: the server keeps each change.
    void childrenAreAddedEditedAndDeleted()
    {
        AppFixture app({.signedIn = true});
        FakeFamilyBackend &family = *app.family;
        family.books.insert(QStringLiteral("c1"),
                            QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("b1")}}});

        const auto made = runTaskFor(
            app.state->createChild(QStringLiteral("豆豆"), AgeBucket::younger, QStringLiteral("🦊")));
        QVERIFY(made);
        QCOMPARE(made->id, QStringLiteral("c2"));
        QCOMPARE(fakeFamilyChild(family, QStringLiteral("c2")),
                 (QJsonObject{{QStringLiteral("id"), QStringLiteral("c2")},
                              {QStringLiteral("nickname"), QStringLiteral("豆豆")},
                              {QStringLiteral("ageBucket"), QStringLiteral("younger")},
                              {QStringLiteral("avatar"), QStringLiteral("🦊")}}));

        Child changed = *made;
        changed.nickname = QStringLiteral("小豆豆");
        changed.age = AgeBucket::older;
        QVERIFY(runTask(app.state->saveChild(changed)).ok());
        QCOMPARE(fakeFamilyChild(family, QStringLiteral("c2")).value(QLatin1String("nickname")).toString(),
                 QStringLiteral("小豆豆"));
        QCOMPARE(fakeFamilyChild(family, QStringLiteral("c2")).value(QLatin1String("ageBucket")).toString(),
                 QStringLiteral("older"));

        // A deleted child's books go with it; the next new child gets an id of its own.
        QVERIFY(runTask(app.state->removeChild(QStringLiteral("c1"))).ok());
        QVERIFY(fakeFamilyChild(family, QStringLiteral("c1")).isEmpty());
        QVERIFY(!family.books.contains(QStringLiteral("c1")));
        const auto another = runTaskFor(
            app.state->createChild(QStringLiteral("米粒"), AgeBucket::older, QStringLiteral("🐱")));
        QVERIFY(another);
        QCOMPARE(another->id, QStringLiteral("c3"));
        QCOMPARE(family.children.size(), 2);

        // A child that is gone, and a route that does not exist, are refused in the user's words.
        Child gone = *made;
        gone.id = QStringLiteral("c9");
        const TaskOutcome missing = runTask(app.state->saveChild(gone));
        QVERIFY(missing.error);
        QCOMPARE(missing.error->status(), 404);
        QCOMPARE(missing.error->message(), QStringLiteral("没有这个孩子"));
        const TaskOutcome nowhere = runTask(
            [](Api *api) -> QCoro::Task<> { co_await api->get(QStringLiteral("/nowhere")); }(app.api.get()));
        QVERIFY(nowhere.error);
        QCOMPARE(nowhere.error->message(), QStringLiteral("没有这个接口"));

        // Without a sign-in the routes are closed.
        app.state->api()->setToken(std::nullopt);
        const TaskOutcome signedOut = runTask(app.state->removeChild(QStringLiteral("c2")));
        QVERIFY(signedOut.error);
        QCOMPARE(signedOut.error->status(), 401);
        QVERIFY(!fakeFamilyChild(family, QStringLiteral("c2")).isEmpty());
    }

    // A device the parent removes is signed out at once and refused on its
    // next request, while the parent's device (with the same token) is not;
    // signing in again lets it back.
    void aRemovedDeviceIsSignedOut()
    {
        AppFixture family({.signedIn = true});
        auto tablet = std::make_unique<AppFixture>(AppFixture::Options{.sameFamilyAs = &family});
        QVERIFY(tablet->signIn());
        const QString tabletId = tablet->state->deviceId();
        const QString token = tablet->api->token().value_or(QString());
        QVERIFY(family.family->isSignedIn(token, tabletId));

        QVERIFY(runTask(family.state->removeDevice(tabletId)).ok());
        QVERIFY(QTest::qWaitFor([&] { return !tablet->state->signedIn(); }, 5000));
        QVERIFY(!family.family->isSignedIn(token, tabletId));
        QVERIFY(family.family->isSignedIn(*family.api->token(), family.state->deviceId()));
        QVERIFY(runTaskFor(family.state->listDevices()));

        QVERIFY(tablet->signIn());
        QVERIFY(family.family->isSignedIn(*tablet->api->token(), tabletId));
        tablet.reset();
    }

    // Kept recordings and voice-overs are served as sound, not only the
    // listening narration.
    void theFamilysMediaIsServed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("kept recording") << "/media/rec-p1";
        QTest::newRow("voice-over") << "/media/voice-p2";
        QTest::newRow("listening") << "/media/listen-s1-1";
    }
    void theFamilysMediaIsServed()
    {
        QFETCH(QString, path);
        FakeFamilyBackend family;
        FakeListenServer listening(family);
        QNetworkAccessManager client;
        std::unique_ptr<QNetworkReply> reply(client.get(QNetworkRequest(QUrl(family.baseUrl() + path))));
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("audio/wav"));
        QVERIFY(reply->readAll().startsWith("RIFF"));
    }
};

}  // namespace tst_fake_family

PELLORIA_TEST(tst_fake_family::TestFakeFamily)
#include "tst_fake_family.moc"
