#include "fake_book_server.h"
#include "fake_family_backend.h"
#include "fake_family_controls.h"
#include "fake_listen_server.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTextStream>

namespace {

constexpr quint16 kDefaultPort = 8787;

}  // namespace

// The tests' fake family on a fixed loopback port, so that one or more
// copies of the application can be run by hand against it: sign-in by text
// message, the parental PIN, the children and their books (the parent's
// edits and voice-overs too), settings, sharing, the family's devices,
// pairing a child's device, the live channel, the data export and closing
// the account, and listening mode (switched on, a branch after the second
// chapter).
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    bool ok = true;
    const quint16 port = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUShort(&ok) : kDefaultPort;
    if (!ok || port == 0) {
        QTextStream(stderr) << "usage: fake_backend [port]\n";
        return 2;
    }
    FakeFamilyBackend family(nullptr, port);
    FakeFamilyControls controls(family);
    FakeBookServer books(family);
    FakeListenServer listening(family);
    listening.choicesAt[2] = {QStringLiteral("跟着萤火虫走"), QStringLiteral("去小河边看看")};
    QJsonObject listen = family.settings.value(QLatin1String("listen")).toObject();
    listen.insert(QStringLiteral("enabled"), true);
    family.settings.insert(QStringLiteral("listen"), listen);
    family.addChild(QStringLiteral("c1"), QStringLiteral("小豆"), QStringLiteral("younger"), QStringLiteral("🐻"));
    family.addChild(QStringLiteral("c2"), QStringLiteral("小米"), QStringLiteral("older"), QStringLiteral("🐼"));
    // A finished book to read, edit and share, and a draft to go on with.
    books.addFinished(QStringLiteral("c1"), QStringLiteral("b1"), 3, QStringLiteral("月亮船"));
    books.addDraft(QStringLiteral("c1"), QStringLiteral("d1"), 1);
    QObject::connect(&family.server(), &FakeBackend::requestLogged, &app, [](const FakeRequest &request) {
        QTextStream(stdout) << request.method << ' ' << request.path << Qt::endl;
    });
    QTextStream(stdout) << "fake backend on " << family.baseUrl() << Qt::endl
                        << "sign in with " << family.phone << " and the code " << family.smsCode
                        << "; parental PIN " << controls.pin.value_or(QString()) << Qt::endl;
    return app.exec();
}
