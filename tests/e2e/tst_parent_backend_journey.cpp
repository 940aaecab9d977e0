// A parent's whole way through the application against the fake backend: a
// fresh installation signs in by text message, passes the gate with the
// family's PIN, changes a setting (and has another refused), edits a book
// and records a voice-over for a page, makes a share link and the printable
// PDF, pairs the child's tablet (a second instance) and sends it to rest,
// exports the family's data and closes the account. Controls are clicked with
// the mouse where they show, on the fake clock; every step's window is saved
// in the build folder.
#include "fake_book_server.h"
#include "fake_clock.h"
#include "fake_family_backend.h"
#include "fake_family_controls.h"
#include "fake_platform.h"
#include "journey.h"
#include "scripted_story_ports.h"
#include "toast_log.h"

#include "app/vellowen_app.h"
#include "data/app_state.h"
#include "screens/onboarding/pair_login_screen.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/snack_bar.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace tst_parent_backend_journey {

namespace {

// These ids tie the steps together: the fakes are seeded with them, the book's page path ends in
// one, and the tablet must end up bound to the other.
const QString kParentChild = QStringLiteral("c1");
const QString kParentBook = QStringLiteral("b1");

// Looks at the snack bars on screen at this moment, while the journey's toast() asks its ToastLog.
// The empty list is what the settings step waits for. The search starts from window(), so a bar
// placed outside root's own subtree is found too.
QStringList parentJourneyToasts(QWidget *root)
{
    QStringList out;
    // A bar that is hidden but not yet destroyed is still a child of the window, hence the
    // visibility test.
    for (SnackBar *bar : root->window()->findChildren<SnackBar *>()) {
        if (bar->isVisible())
            out << bar->props().text;
    }
    return out;
}

// Files under folder whose names end with suffix.
QStringList parentJourneyFiles(const QString &folder, const QString &suffix)
{
    // A folder that does not exist yet gives an empty list, so callers can poll this while the
    // application is still writing its first file.
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // next() both moves the iterator and returns the path, so it is called once per round and
        // its result kept.
        const QString path = it.next();
        if (path.endsWith(suffix))
            out << path;
    }
    return out;
}

// Reads the backend's record afresh on each call, so it can be polled for a change. The index
// counts from zero. An index past the end gives an empty object, so a comparison fails instead of
// crashing.
QJsonObject parentJourneyPage(const FakeBookServer &books, int index)
{
    return books.record(kParentBook).value(QLatin1String("pages")).toArray().at(index).toObject();
}

}  // namespace

// The journey is one test function because each part builds on what the one before left behind:
// the session, the opened gate, the edited book, the paired tablet.
class TestParentBackendJourney : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function. Both calls are static, so what they set would
    // otherwise carry over from whatever ran earlier in the same process.
    void init()
    {
        MediaScope::setPlatformReduceMotion(false);
        PairLoginScreen::resetWrongCodes();
    }

    void aParentFromSignInToClosingTheAccount()
    {
        // Locals are destroyed in reverse order, so the clock and the fakes, declared first,
        // outlive the devices and journeys that use them.
        FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(19, 0)));
        // The backend comes before the controls and the book server because both are constructed
        // on it.
        FakeFamilyBackend family;
        FakeFamilyControls controls(family);
        FakeBookServer books(family);
        // The child and the book exist before the first device opens, so they are already there
        // when the parent signs in.
        family.addChild(kParentChild, QStringLiteral("小米"), QStringLiteral("older"), QStringLiteral("🐼"));
        books.addFinished(kParentChild, kParentBook, 2, QStringLiteral("月亮船"));
        // Holds the recorded take; the directory and its contents are removed when the test ends.
        QTemporaryDir takes;

        // ---- a fresh installation on the parent's computer
        JourneyDevice mac(family.baseUrl());
        // The child's home is asked for, but nobody is signed in, so the check below expects the
        // sign-in page instead. After signing in, the parent lands on this same path.
        mac.open(QStringLiteral("/child/home"));
        // The window is passed as a function, so the journey asks for the current root each time
        // instead of keeping a pointer.
        Journey p(QStringLiteral("parent"), clock, [&] { return mac.root.get(); });
        // Waits for an exact path on the parent's computer only. The tablet's paths are polled
        // through its own journey further down.
        const auto at = [&](const QString &path, int limitMs = 8000) {
            return p.until([&] { return mac.path() == path; }, limitMs);
        };
        // A setting's switch, where a person clicks it (the row's text does not toggle).
        const auto toggleSwitch = [&](const QString &label) -> QWidget * {
            // The row is found by its whole accessible name and the switch inside it by object
            // name. The result is null when either is absent.
            QWidget *row = p.control(label);
            return row ? row->findChild<QWidget *>(QStringLiteral("settingToggleSwitch")) : nullptr;
        };
        ToastLog toasts([&]() -> QWidget * { return mac.root.get(); });
        const auto toast = [&](const QString &text) { return p.until([&] { return toasts.contains(text); }, 8000); };
        JOURNEY_CHECK(p, at(QStringLiteral("/onboarding/login")));
        // Reaching a path only shows that the route has changed. The clock is moved on before the
        // window is saved, here and before most later steps.
        p.advance(600);
        JOURNEY_STEP(p, "sign-in page");

        // ---- sign-in by text message
        JOURNEY_CHECK(p, p.typeInto(QStringLiteral("手机号"), family.phone));
        JOURNEY_CHECK(p, p.click(QStringLiteral("获取验证码")));
        // The click only starts the request, so the test waits until the backend has received
        // exactly one before typing the code.
        JOURNEY_CHECK(p, p.until([&] {
            return family.server().requestsTo("POST", QStringLiteral("/auth/sms")).size() == 1;
        }));
        JOURNEY_CHECK(p, p.typeInto(QStringLiteral("验证码"), family.smsCode));
        JOURNEY_CHECK(p, p.click(QStringLiteral("我已阅读并同意用户协议与儿童个人信息保护规则")));
        JOURNEY_CHECK(p, p.click(QStringLiteral("我单独同意采集孩子语音，用于生成故事")));
        JOURNEY_STEP(p, "sign-in filled");
        JOURNEY_CHECK(p, p.click(QStringLiteral("登录并继续")));
        JOURNEY_CHECK(p, at(QStringLiteral("/child/home")));
        p.advance(800);
        JOURNEY_STEP(p, "home of the family's child");

        // ---- the gate, with the family's PIN
        JOURNEY_CHECK(p, p.click(QStringLiteral("家长入口")));
        JOURNEY_CHECK(p, at(QStringLiteral("/gate")));
        p.advance(600);
        JOURNEY_STEP(p, "gate");
        // The pad has no confirming key: the last digit alone leads on to the overview. The PIN is
        // read from the fake, so it is not repeated here.
        for (const QChar digit : *controls.pin)
            JOURNEY_CHECK(p, p.click(QString(digit)));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/overview")));
        p.advance(800);
        JOURNEY_STEP(p, "overview");

        // ---- settings: one change kept, one refused
        JOURNEY_CHECK(p, p.click(QStringLiteral("设置")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/settings")));
        p.advance(600);
        JOURNEY_STEP(p, "settings");
        // Only a difference from this value is awaited, so the test does not depend on whether the
        // sounds start on or off.
        const QJsonValue soundBefore = family.settings.value(QLatin1String("buttonSounds"));
        JOURNEY_CHECK(p, p.click(toggleSwitch(QStringLiteral("按钮音效\n关闭后仍可听到灯灯的语音"))));
        JOURNEY_CHECK(p, p.until([&] { return family.settings.value(QLatin1String("buttonSounds")) != soundBefore; }));
        // The refusal is set before the click, so the very next save meets it.
        controls.refuseSettings = QStringLiteral("内容设置暂不可用");
        // Copied after the sound change has reached the backend. Taken earlier, the copy would
        // differ from the settings compared below even though the refusal worked.
        const QJsonObject kept = family.settings;
        JOURNEY_CHECK(p, p.click(toggleSwitch(QStringLiteral("显示故事文字\n3–5 岁默认关闭"))));
        JOURNEY_CHECK(p, toast(QStringLiteral("内容设置暂不可用")));
        p.advance(300);
        JOURNEY_STEP(p, "settings refused");
        // Compared only after the refusal's message has shown; before the request was answered,
        // unchanged settings would prove nothing. The application's own value must differ: if
        // showText is true or absent in the copy, toBool(true) gives true and the application must
        // now hold false.
        JOURNEY_CHECK(p, family.settings == kept);
        // The parent's choice stays: a refused save undoes nothing.
        JOURNEY_CHECK(p, mac.state->settings().text != kept.value(QLatin1String("showText")).toBool(true));
        // Left in place, the refusal would stay in force for the rest of the journey.
        controls.refuseSettings.reset();
        // The message goes away by itself.
        JOURNEY_CHECK(p, p.until([&] { return parentJourneyToasts(mac.root.get()).isEmpty(); }, 10000));

        // ---- a book: its text edited, a voice-over recorded for a page
        JOURNEY_CHECK(p, p.click(QStringLiteral("作品")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/works")));
        p.advance(600);
        JOURNEY_STEP(p, "works");
        JOURNEY_CHECK(p, p.click(QStringLiteral("月亮船")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/works/") + kParentBook));
        p.advance(800);
        JOURNEY_STEP(p, "book");
        JOURNEY_CHECK(p, p.click(QStringLiteral("修改这一页的文字")));
        p.advance(600);
        JOURNEY_STEP(p, "page text sheet");
        const QString edited = QStringLiteral("小船慢慢开到了月亮上。");
        // The click puts the focus in the editor, which the keys that follow depend on.
        JOURNEY_CHECK(p, p.click(QStringLiteral("书中文字（孩子原话和录音会保留）")));
        // Selects the old text so that typing replaces it. Without this the new sentence would be
        // added to the old one and the exact comparison below would never hold.
        p.key(Qt::Key_A, Qt::ControlModifier);
        p.type(edited);
        JOURNEY_CHECK(p, p.click(QStringLiteral("保存")));
        // Compares the backend's first page, so the edit must have been sent and not merely shown.
        JOURNEY_CHECK(p, p.until([&] { return parentJourneyPage(books, 0).value(QLatin1String("text")) == edited; }));
        p.advance(600);
        JOURNEY_STEP(p, "page text saved");

        const QString takePath = takes.filePath(QStringLiteral("voice.wav"));
        QFile takeFile(takePath);
        QVERIFY(takeFile.open(QIODevice::WriteOnly));
        // Twelve bytes shaped like the start of a WAV file, with dots where the size belongs and
        // no sound after them. The length and the presence of speech are stated in nextTake.
        takeFile.write(QByteArray("RIFF....WAVE", 12));
        // Closing flushes the bytes to disk before the application can read the file.
        takeFile.close();
        // Set before recording starts, so the recorder has this take to hand over when it is
        // stopped. The file's path serves as its id as well.
        mac.recorder->nextTake = RecordingResult{.id = takePath,
                                                 .duration = std::chrono::milliseconds(4000),
                                                 .hasSpeech = true,
                                                 .path = takePath};
        JOURNEY_CHECK(p, p.click(QStringLiteral("为这一页录一段配音")));
        p.advance(2000);
        JOURNEY_STEP(p, "recording a voice-over");
        JOURNEY_CHECK(p, p.click(QStringLiteral("点一下结束并保存配音")));
        JOURNEY_CHECK(p, toast(QStringLiteral("这一页的家长配音已保存，孩子阅读时可以切换收听")));
        // Checked straight after the message without waiting: the message may appear only once the
        // backend has stored the voice-over.
        JOURNEY_CHECK(p, parentJourneyPage(books, 0).contains(QLatin1String("parentNarrationUrl")));
        p.advance(400);
        JOURNEY_STEP(p, "voice-over saved");

        // ---- a share link and the printable PDF
        JOURNEY_CHECK(p, p.click(QStringLiteral("分享链接")));
        JOURNEY_CHECK(p, p.until([&] { return mac.path().endsWith(QStringLiteral("/share")); }));
        p.advance(800);
        JOURNEY_STEP(p, "sharing");
        JOURNEY_CHECK(p, p.click(QStringLiteral("生成并复制分享链接")));
        // The shares are looked up by book id; before the link exists the lookup gives an empty
        // value, so polling can begin at once.
        JOURNEY_CHECK(p, p.until([&] { return !controls.shares.value(kParentBook).isEmpty(); }));
        p.advance(600);
        JOURNEY_STEP(p, "share link");
        JOURNEY_CHECK(p, p.click(QStringLiteral("导出可打印 PDF")));
        // Making the PDF is allowed 20 seconds, more than any other wait here. The parent's
        // computer is still the only device, so the file appears under its own folders; the later
        // export differs.
        JOURNEY_CHECK(
            p,
            p.until([&] { return !parentJourneyFiles(mac.platform->dirs().root(), QStringLiteral(".pdf")).isEmpty(); },
                    20000));
        p.advance(600);
        JOURNEY_STEP(p, "pdf");
        // Two steps back, from sharing to the book and from the book to the works. Both pages name
        // the button alike, so the first arrival is awaited before the second press.
        JOURNEY_CHECK(p, p.click(QStringLiteral("返回")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/works/") + kParentBook));
        JOURNEY_CHECK(p, p.click(QStringLiteral("返回")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/works")));

        // ---- the child's tablet is paired as a second device
        JOURNEY_CHECK(p, p.click(QStringLiteral("设备")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/devices")));
        p.advance(600);
        JOURNEY_STEP(p, "devices");
        JOURNEY_CHECK(p, p.click(QStringLiteral("添加孩子的设备")));
        JOURNEY_CHECK(p, p.control(QStringLiteral("生成绑定码")));
        p.advance(600);
        JOURNEY_STEP(p, "pair code");
        JOURNEY_CHECK(p, p.click(QStringLiteral("生成绑定码")));
        // The button's accessible name spells the code with a space between digits. A code of
        // 123456 becomes "1 2 3 4 5 6", with no space in front because the first digit is added to
        // an empty string.
        QString spacedCode;
        for (const QChar digit : controls.pairCode)
            spacedCode += (spacedCode.isEmpty() ? QString() : QStringLiteral(" ")) + digit;
        JOURNEY_CHECK(p, p.control(QStringLiteral("绑定码 ") + spacedCode + QStringLiteral("，点按复制")));
        p.advance(400);
        JOURNEY_STEP(p, "pair code shown");

        // Shares the backend with the first device, which is how the two applications affect each
        // other. From here on the fake platform's folders are the tablet's.
        JourneyDevice tablet(family.baseUrl());
        tablet.open(QStringLiteral("/child/home"), QSize(1180, 820));
        // Both journeys are given the same clock, so time moved on through one passes for the
        // other too.
        Journey t(QStringLiteral("parent-tablet"), clock, [&] { return tablet.root.get(); });
        JOURNEY_CHECK(t, t.until([&] { return tablet.path() == QStringLiteral("/onboarding/login"); }));
        t.advance(600);
        JOURNEY_STEP(t, "tablet sign-in");
        JOURNEY_CHECK(t, t.click(QStringLiteral("孩子的设备？用绑定码登录。家长在自己的设备上生成 6 位绑定码")));
        JOURNEY_CHECK(t, t.until([&] { return tablet.path() == QStringLiteral("/onboarding/pair"); }));
        t.advance(600);
        JOURNEY_STEP(t, "pair keypad");
        // As on the gate, no confirming key is pressed: the last digit signs the tablet in.
        for (const QChar digit : controls.pairCode)
            JOURNEY_CHECK(t, t.click(QString(digit)));
        JOURNEY_CHECK(t, t.until([&] { return tablet.path() == QStringLiteral("/child/home"); }));
        t.advance(800);
        JOURNEY_STEP(t, "tablet home");
        // Comparing with an optional makes an unbound device fail the check without dereferencing
        // an empty value.
        JOURNEY_CHECK(t, tablet.state->boundChildId() == std::optional<QString>(kParentChild));

        // The parent's page notices the new device.
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/devices")));
        // Nothing was clicked on this page since the code was shown, so it has to learn of the
        // pairing by itself.
        JOURNEY_CHECK(p, toast(QStringLiteral("孩子的设备已绑定")));
        p.advance(600);
        JOURNEY_STEP(p, "device paired");

        // ---- the rest command
        JOURNEY_CHECK(p, p.click(AppState::defaultDeviceName() + QStringLiteral("，在线，小米的儿童设备")));
        // The device's id is not known to the test, so only the start of the path is compared.
        JOURNEY_CHECK(p, p.until([&] { return mac.path().startsWith(QStringLiteral("/parent/devices/")); }));
        p.advance(600);
        JOURNEY_STEP(p, "device");
        JOURNEY_CHECK(p, p.click(QStringLiteral("现在让它休息")));
        // The click is made on one application and its effect awaited in the other, so the command
        // has to travel through the backend.
        JOURNEY_CHECK(t, t.until([&] { return tablet.path() == QStringLiteral("/child/rest"); }));
        JOURNEY_CHECK(p, toast(QStringLiteral("已让这台设备休息")));
        t.advance(800);
        JOURNEY_STEP(t, "tablet resting");
        JOURNEY_STEP(p, "rest sent");

        // ---- the family's data exported
        JOURNEY_CHECK(p, p.click(QStringLiteral("返回")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/devices")));
        JOURNEY_CHECK(p, p.click(QStringLiteral("设置")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/settings")));
        JOURNEY_CHECK(p, p.click(QStringLiteral("隐私与 AI 说明")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/settings/privacy")));
        p.advance(600);
        JOURNEY_STEP(p, "privacy");
        JOURNEY_CHECK(p, p.click(QStringLiteral("导出个人数据")));
        // The folders are those of the fake platform made last (the tablet's).
        JOURNEY_CHECK(p, p.until([&] {
            // The name filter keeps any other JSON file in these folders from ending the wait
            // early.
            return !parentJourneyFiles(tablet.platform->dirs().root(), QStringLiteral(".json"))
                        .filter(QStringLiteral("Pelloria-数据导出-"))
                        .isEmpty();
        }));
        p.advance(600);
        JOURNEY_STEP(p, "data exported");

        // ---- the account closed
        JOURNEY_CHECK(p, p.click(QStringLiteral("注销账号，需要再次验证")));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/settings/privacy/close")));
        p.advance(600);
        JOURNEY_STEP(p, "closing");
        JOURNEY_CHECK(p, p.click(QStringLiteral("重新验证家长身份")));
        // The open parent area is not enough to close the account: the PIN is asked again, and
        // this time the gate leads back to the closing page, not to the overview.
        JOURNEY_CHECK(p, at(QStringLiteral("/gate")));
        p.advance(600);
        JOURNEY_STEP(p, "closing: the PIN again");
        for (const QChar digit : *controls.pin)
            JOURNEY_CHECK(p, p.click(QString(digit)));
        JOURNEY_CHECK(p, at(QStringLiteral("/parent/settings/privacy/close")));
        p.advance(600);
        JOURNEY_STEP(p, "closing confirmed by PIN");
        JOURNEY_CHECK(p, p.click(QStringLiteral("确认注销账号")));
        JOURNEY_CHECK(p, at(QStringLiteral("/onboarding/login")));
        // The closing is checked on both sides: the backend has marked the account closed, and the
        // application itself no longer counts as signed in.
        JOURNEY_CHECK(p, family.closed);
        p.advance(800);
        JOURNEY_STEP(p, "account closed");
        JOURNEY_CHECK(p, !mac.state->signedIn());
    }
};

PELLORIA_TEST(TestParentBackendJourney)

}  // namespace tst_parent_backend_journey

#include "tst_parent_backend_journey.moc"
