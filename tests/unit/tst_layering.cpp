// The folders of src/ form layers that point one way: a file includes only
// files of its own layer or of layers below it (see HACKING.md). A lower
// layer that needs something of a higher one declares an interface that the
// higher one implements. Colours come from the design tokens: a colour
// literal anywhere in src/ but theme/ fails as well, and so does a text size
// written as a number rather than a step of the type scale. And tests never sleep:
// a fixed wait of real time anywhere in tests/ fails too.
#include "test_runner.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace tst_layering {

namespace {

// Lowest first; folders on one line share a layer.
const QList<QStringList> kLayerOrder = {
    {QStringLiteral("base")},    {QStringLiteral("platform"), QStringLiteral("config")},
    {QStringLiteral("paint")},   {QStringLiteral("theme")},
    {QStringLiteral("ui")},      {QStringLiteral("data")},
    {QStringLiteral("core")},    {QStringLiteral("story")},
    {QStringLiteral("widgets")}, {QStringLiteral("screens")},
    {QStringLiteral("app")},     {QStringLiteral("main")},
};

// The layer of a path relative to src/ ("paint/blur.h", "main.cpp"); -1
// for a path in no layer.
int layerOf(const QString &path)
{
    const QString folder = path.contains(QLatin1Char('/')) ? path.section(QLatin1Char('/'), 0, 0)
                                                           : QStringLiteral("main");
    for (int i = 0; i < kLayerOrder.size(); ++i) {
        if (kLayerOrder.at(i).contains(folder))
            return i;
    }
    return -1;
}

struct IncludeViolation
{
    int line;
    QString included;
};

// The project includes of one file's text that point to a higher layer than
// the file's own, or into no layer at all. A project include names its file
// from src/, in quotes or in angle brackets ("data/book.h", <data/book.h>);
// "main.h" is the start-up's own header. Other names without a folder are
// moc outputs or a sibling, and angle-bracket names outside the project's
// folders are Qt's and the system's.
QList<IncludeViolation> upwardIncludes(const QString &file, const QString &text)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([\"<])([^\">]+)[\">]"));
    QList<IncludeViolation> found;
    const int own = layerOf(file);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = include.match(lines.at(i));
        if (!m.hasMatch())
            continue;
        const bool quoted = m.captured(1) == QLatin1String("\"");
        const QString target = m.captured(2);
        int layer = -1;
        if (target == QLatin1String("main.h")) {
            layer = layerOf(target);
        } else if (target.contains(QLatin1Char('/'))) {
            layer = layerOf(target);
            if (!quoted && layer < 0)
                continue;  // <QCoro/QCoroTask>, <sys/stat.h>
        } else {
            continue;
        }
        if (layer < 0 || layer > own)
            found.append({i + 1, target});
    }
    return found;
}

// A colour written as a value (numbers, "#rrggbb", a CSS rgb(), a named Qt
// colour other than transparent) belongs in theme/. The painting helpers sit
// below the tokens: their text style's default colour is the one exception.
const QStringList kColourLiteralAllowed = {QStringLiteral("paint/text_style.h")};

bool colourLiteralsAllowedIn(const QString &path)
{
    return path.startsWith(QLatin1String("theme/")) || kColourLiteralAllowed.contains(path);
}

// The line numbers of one file's text where pattern matches, comments left out.
QList<int> matchingLines(const QString &text, const QRegularExpression &pattern)
{
    static const QRegularExpression comment(QStringLiteral("^\\s*(//|\\*|/\\*)|\\s//\\s.*$"));
    QList<int> found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        const QRegularExpressionMatch c = comment.match(line);
        if (c.hasMatch())
            line.truncate(c.capturedStart());
        if (pattern.match(line).hasMatch())
            found.append(i + 1);
    }
    return found;
}

// The line numbers of one file's text that hold a colour literal, comments left out.
QList<int> colourLiterals(const QString &text)
{
    static const QRegularExpression literal(QStringLiteral(
        "\\bQColor\\s*(\\w+\\s*)?[({]\\s*(0x[0-9a-fA-F]+|\\d+|u?\"|QStringLiteral|QLatin1String)"
        "|\\bQColor::from\\w*\\(\\s*(0x[0-9a-fA-F]+|\\d+)"
        "|\\bqRgba?\\(\\s*(0x[0-9a-fA-F]+|\\d+)"
        "|\"#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})\""
        "|\\brgba?\\(\\s*(\\d+\\s*,|0x[0-9a-fA-F]{6})"
        "|\\bQt::(white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta|yellow|"
        "darkYellow|gray|darkGray|lightGray|color0|color1)\\b"));
    return matchingLines(text, literal);
}

// A text size written as a number belongs in the type scale (T::Type in
// theme/tokens.h): the size of a text style, alone or chosen by a condition,
// a font's pixel size, a text style's or a title's size, a size prop. A
// factor of a drawn size (0.55 × the disc) is not a step and passes.
QList<int> numericFontSizes(const QString &text)
{
    static const QRegularExpression literal(QStringLiteral(
        "\\bT::(sans|fun|display)\\(\\s*(\\d+(\\.\\d+)?\\s*[,)]|([6-9]|\\d\\d+)(\\.\\d+)?\\s*\\*"
        "|([^,(){}]|\\(\\))*[?:]\\s*\\d+(\\.\\d+)?\\s*[,):])"
        "|\\bset(Pixel|Point)Size(F)?\\(\\s*\\d"
        "|\\bTextStyle\\s*\\{\\s*\\.size\\s*=\\s*\\d"
        "|\\bOutlinedTitle\\s*\\(\\s*\\{[^}]*\\.size\\s*=\\s*\\d"
        "|\\b(fontSize|textSize|titleSize|sloganSize|labelSize)\\s*=\\s*([^;,{}]*[?:]\\s*)?\\d+(\\.\\d+)?\\s*[;,}:]"));
    return matchingLines(text, literal);
}

// A test waits for the event it stands for (QTRY_, qWaitFor, a signal spy)
// or moves the project clock; a sleep of real time is too short on a loaded
// machine and needlessly long on an idle one.
QList<int> fixedWaits(const QString &text)
{
    static const QRegularExpression sleep(QStringLiteral(
        "\\bqWait\\s*\\(|\\bqSleep\\s*\\(|\\bQThread::(sleep|msleep|usleep)\\s*\\(|\\b(u|nano)sleep\\s*\\("
        "|\\bsleep_(for|until)\\s*\\("));
    return matchingLines(text, sleep);
}

struct SourceFile
{
    QString relative;  // named from root
    QString text;
};

// Every header and source under root.
QList<SourceFile> sourcesUnder(const QString &root)
{
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    QList<SourceFile> files;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        files.append({QDir(root).relativeFilePath(path), QString::fromUtf8(file.readAll())});
    }
    return files;
}

// Every header and source of the library.
QList<SourceFile> librarySources()
{
    return sourcesUnder(QStringLiteral(PELLORIA_SOURCE_DIR));
}

}  // namespace

class TestLayering : public QObject
{
    Q_OBJECT
private slots:
    void theCheckRefusesWhatPointsUp_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("violations");
        QTest::newRow("ui includes data") << "ui/task_guard.cpp"
                                          << "#include \"data/api_error.h\"\n"
                                          << 1;
        QTest::newRow("widget includes router") << "widgets/parent_nav.cpp"
                                                << "#include \"ui/navigator.h\"\n#  include \"app/router.h\"\n"
                                                << 1;
        QTest::newRow("core includes widgets") << "core/audio_cache.cpp"
                                               << "#include \"widgets/media_cache.h\"" << 1;
        QTest::newRow("paint includes ui") << "paint/blur.cpp"
                                           << "#include \"ui/widget.h\"" << 1;
        QTest::newRow("unknown folder") << "data/book.h"
                                        << "#include \"stuff/thing.h\"" << 1;
        QTest::newRow("downward and level") << "screens/pin/pin_screen.cpp"
                                            << "#include \"screens/onboarding/consent_check.h\"\n"
                                               "#include \"widgets/pin_pad.h\"\n#include \"base/clock.h\"\n"
                                               "#include <QWidget>\n#include \"pin_screen.moc\"\n"
                                            << 0;
        QTest::newRow("platform and config share a layer") << "config/release_config.cpp"
                                                           << "#include \"platform/platform.h\"" << 0;
        QTest::newRow("main includes app") << "main.cpp"
                                           << "#include \"app/vellowen_app.h\"" << 0;
    }
    void theCheckRefusesWhatPointsUp()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(int, violations);
        QCOMPARE(upwardIncludes(file, text).size(), violations);
    }

    void everySourceFileIncludesOnlyDownward()
    {
        const QList<SourceFile> files = librarySources();
        QStringList problems;
        for (const SourceFile &file : files) {
            if (layerOf(file.relative) < 0) {
                problems << file.relative + QStringLiteral(": in no layer");
                continue;
            }
            for (const IncludeViolation &v : upwardIncludes(file.relative, file.text))
                problems << QStringLiteral("%1:%2 includes %3").arg(file.relative).arg(v.line).arg(v.included);
        }
        QVERIFY(files.size() > 100);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void theColourCheckFindsLiterals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("literals");
        QTest::newRow("numbers") << "const QColor kInk(0x2A, 0x1B, 0x38);" << 1;
        QTest::newRow("braces") << "inline static const QColor kStar{0xFF, 0xBF, 0x61};" << 1;
        QTest::newRow("decimal with alpha") << "fill(QColor(255, 255, 255, qRound(a * 255)));" << 1;
        QTest::newRow("hex string") << "const QString handle = QStringLiteral(\"#D9C9BA\");" << 1;
        QTest::newRow("css rgba") << "QStringLiteral(\"rgba(255, 240, 215, 115)\")" << 1;
        QTest::newRow("hex helper") << "return {rgb(0x504361), rgb(0x1E1530)};" << 1;
        QTest::newRow("from rgb") << "QColor c = QColor::fromRgb(0x112233);" << 1;
        QTest::newRow("named") << "painter.setPen(Qt::white);\nQColor(Qt::black)" << 2;
        QTest::newRow("tokens") << "painter.setBrush(T::withAlpha(T::kWhite, 140));\nQColor c = T::kInk;\n"
                                   "fill(Qt::transparent);\nQColor none;\nQColor(hex)"
                                << 0;
        QTest::newRow("comments") << "// QColor(0xFF, 0, 0) was too loud\n    * Qt::white text\nx = 1;  // Qt::black"
                                  << 0;
    }
    void theColourCheckFindsLiterals()
    {
        QFETCH(QString, text);
        QFETCH(int, literals);
        QCOMPARE(colourLiterals(text).size(), literals);
    }

    void coloursComeFromTheTokens()
    {
        QStringList problems;
        for (const SourceFile &file : librarySources()) {
            if (colourLiteralsAllowedIn(file.relative))
                continue;
            for (int line : colourLiterals(file.text))
                problems << QStringLiteral("%1:%2 holds a colour literal").arg(file.relative).arg(line);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void theTypeCheckFindsNumericSizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sizes");
        QTest::newRow("style") << "T::sans(14, {.weight = 600});\nT::fun(22)" << 2;
        QTest::newRow("by layout") << "T::fun(phone ? 17 : 21, {.height = 1.35})\nT::sans(phone() ? T::Type::lead : 20)"
                                   << 2;
        QTest::newRow("scaled") << "T::sans(16 * scale, {.color = T::kInk})" << 1;
        QTest::newRow("font") << "font.setPixelSize(20);\nf.setPointSizeF(9.5);" << 2;
        QTest::newRow("text style") << "TextStyle{.size = 20, .color = T::kText}" << 1;
        QTest::newRow("title") << "new OutlinedTitle({.text = t, .size = 28, .maxLines = 2})" << 1;
        QTest::newRow("size props") << "main.fontSize = naming ? 15 : 18;\nqreal titleSize = 58;\n.fontSize = 13," << 3;
        QTest::newRow("scale") << "T::sans(T::Type::body)\nT::fun(phone ? T::Type::lead : T::Type::title, {})\n"
                                  "T::sans(0.55 * size)\nT::display(std::clamp(0.032 * w, 21.0, 37.0))\n"
                                  "font.setPixelSize(qRound(0.55 * size));\nm.labelSize = 1.06 * m.fontSize;\n"
                                  "RoundButton({.icon = KI::back, .size = 48})"
                               << 0;
        QTest::newRow("comments") << "// T::sans(14) was too small\n    * setPixelSize(12)\nx = 1;  // T::fun(20)" << 0;
    }
    void theTypeCheckFindsNumericSizes()
    {
        QFETCH(QString, text);
        QFETCH(int, sizes);
        QCOMPARE(numericFontSizes(text).size(), sizes);
    }

    void textSizesComeFromTheTypeScale()
    {
        QStringList problems;
        for (const SourceFile &file : librarySources()) {
            if (file.relative.startsWith(QLatin1String("theme/")))
                continue;
            for (int line : numericFontSizes(file.text))
                problems << QStringLiteral("%1:%2 writes a text size as a number").arg(file.relative).arg(line);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Messages go through the area's category (base/log.h), so that they
    // are quiet by default and switched on by Qt's logging rules.
    void logsGoThroughCategories()
    {
        static const QRegularExpression bare(QStringLiteral("\\bq(Debug|Info|Warning|Critical)\\("));
        QStringList problems;
        for (const SourceFile &file : librarySources()) {
            const QStringList lines = file.text.split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                if (bare.match(lines.at(i)).hasMatch())
                    problems << QStringLiteral("%1:%2 logs without a category").arg(file.relative).arg(i + 1);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void theSleepCheckFindsFixedWaits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("waits");
        QTest::newRow("qWait") << "QTest::qWait(20);\n    qWait( 5 );" << 2;
        QTest::newRow("qWait of a constant") << "QTest::qWait(kSettleMs);" << 1;
        QTest::newRow("thread sleeps") << "QThread::msleep(5);\nQThread::sleep(1);\nQThread::usleep(300);" << 3;
        QTest::newRow("other sleeps") << "QTest::qSleep(10);\nstd::this_thread::sleep_for(1ms);\nusleep(100);" << 3;
        QTest::newRow("waits for an event") << "QVERIFY(QTest::qWaitFor([&] { return done; }));\n"
                                               "QTRY_COMPARE(spy.count(), 1);\nQVERIFY(spy.wait());\n"
                                               "clock.advance(900);"
                                            << 0;
        QTest::newRow("comments") << "// never QTest::qWait(20) here\n    * QThread::msleep(5)\nx = 1;  // qSleep(1)"
                                  << 0;
    }
    void theSleepCheckFindsFixedWaits()
    {
        QFETCH(QString, text);
        QFETCH(int, waits);
        QCOMPARE(fixedWaits(text).size(), waits);
    }

    void testsNeverSleep()
    {
        const QList<SourceFile> files = sourcesUnder(QStringLiteral(PELLORIA_TESTS_DIR));
        QVERIFY(files.size() > 50);
        QStringList problems;
        for (const SourceFile &file : files) {
            if (file.relative == QLatin1String("unit/tst_layering.cpp"))
                continue;  // names the sleeps to test the check
            for (int line : fixedWaits(file.text))
                problems << QStringLiteral("%1:%2 waits a fixed time").arg(file.relative).arg(line);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

PELLORIA_GUILESS_TEST(TestLayering)

}  // namespace tst_layering

#include "tst_layering.moc"
