// main() of the test executables: runs the one registered test class named by
// the first argument, on the application QtTest's own main would make for it.
#include "test_runner.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct RegisteredTest
{
    TestRunner::Application application;
    TestRunner::InitMain initMain;
    TestRunner::Run run;
};

// Filled while static objects are constructed, before main().
std::map<std::string, RegisteredTest> &registeredTests()
{
    static std::map<std::string, RegisteredTest> tests;
    return tests;
}

std::string &runningTestName()
{
    static std::string name;
    return name;
}

// ".../tests/widget/tst_home_screen.cpp" -> "home_screen"
std::string testNameOfSource(std::string_view path)
{
    if (const auto slash = path.find_last_of("/\\"); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    if (const auto dot = path.rfind('.'); dot != std::string_view::npos)
        path.remove_suffix(path.size() - dot);
    if (path.starts_with("tst_"))
        path.remove_prefix(4);
    return std::string(path);
}

int listTests(const char *program, const char *unknown)
{
    if (unknown)
        std::fprintf(stderr, "No test named \"%s\".\n", unknown);
    std::fprintf(stderr, "Usage: %s <test> [QtTest arguments]\nTests:\n", program);
    for (const auto &[name, test] : registeredTests())
        std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
}

}  // namespace

bool TestRunner::add(const char *sourcePath, Application application, InitMain initMain, Run run)
{
    const std::string name = testNameOfSource(sourcePath);
    if (!registeredTests().emplace(name, RegisteredTest{application, initMain, run}).second) {
        std::fprintf(stderr, "Two test classes are registered as \"%s\" (%s).\n", name.c_str(), sourcePath);
        std::abort();
    }
    return true;
}

QString TestRunner::currentName()
{
    return QString::fromStdString(runningTestName());
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return listTests(argv[0], nullptr);
    const auto found = registeredTests().find(argv[1]);
    if (found == registeredTests().end())
        return listTests(argv[0], argv[1]);
    runningTestName() = found->first;
    const RegisteredTest &test = found->second;

    // The application and QtTest see the arguments without the test's name,
    // as they did when each test was its own executable.
    std::vector<char *> arguments(argv, argv + argc + 1);  // with argv's closing null
    arguments.erase(arguments.begin() + 1);
    int count = argc - 1;
    char **rest = arguments.data();

    // As QTEST_MAIN and QTEST_GUILESS_MAIN expand on this Qt (QtTest/qtest.h).
    test.initMain();
    if (test.application == TestRunner::Application::Widgets) {
        QApplication app(count, rest);
        app.setAttribute(Qt::AA_Use96Dpi, true);
#ifdef QT_KEYPAD_NAVIGATION
        QApplication::setNavigationMode(Qt::NavigationModeNone);
#endif
        return test.run(count, rest);
    }
    QCoreApplication app(count, rest);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return test.run(count, rest);
}
