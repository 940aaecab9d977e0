#include "fake_backend.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

namespace {

constexpr quint16 kDefaultPort = 8787;

// A small family so that a sign-in lands on filled screens.
void seed(FakeBackend &backend)
{
    backend.on("GET", "/config", FakeReply::json(QJsonObject{{"portraitStoryEnabled", true}}));
    backend.on("POST", "/auth/sms", FakeReply::json(QJsonObject{{"ok", true}}));
    backend.on("POST", "/auth/login",
               FakeReply::json(QJsonObject{{"token", "fake-token"}, {"phone", "13800000000"}}));
    backend.on("GET", "/parent-pin/status", FakeReply::json(QJsonObject{{"hasPin", true}}));
    backend.on("GET", "/children",
               FakeReply::json(QJsonArray{QJsonObject{
                   {"id", "c1"}, {"nickname", "小豆"}, {"ageBucket", "younger"}, {"avatar", "🐻"}}}));
    backend.on("GET", "/books", FakeReply::json(QJsonArray{}));
    backend.on("GET", "/settings", FakeReply::json(QJsonObject{}));
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    bool ok = true;
    const quint16 port = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUShort(&ok) : kDefaultPort;
    if (!ok || port == 0) {
        QTextStream(stderr) << "usage: fake_backend [port]\n";
        return 2;
    }
    FakeBackend backend(nullptr, port);
    seed(backend);
    QObject::connect(&backend, &FakeBackend::requestLogged, &app, [](const FakeRequest &request) {
        QTextStream(stdout) << request.method << ' ' << request.path << Qt::endl;
    });
    QTextStream(stdout) << "fake backend on " << backend.baseUrl() << Qt::endl;
    return app.exec();
}
