#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

// One executable per test folder (tst_unit, tst_widget, tst_e2e) holds every
// test class of that folder. Each tst_<name>.cpp registers its class under
// <name> with one of the macros below, in place of QTEST_MAIN; the
// executable's main() takes the name as its first argument and passes the
// rest to QTest::qExec:
//
//     tst_widget home_screen                      every function of tst_home_screen.cpp
//     tst_widget home_screen someFunction -v2     QtTest's own arguments after the name
//
// Without a name, or with an unknown one, it lists the names and exits with 2.
namespace TestRunner {

enum class Application {
    Widgets,  // QApplication, as QTEST_MAIN makes for a test linked to Qt Widgets
    Core,     // QCoreApplication, as QTEST_GUILESS_MAIN makes
};

using InitMain = void (*)();
using Run = int (*)(int argc, char **argv);

// Registers the test class of the file at sourcePath (a tst_<name>.cpp)
// under <name>. Used by the macros; returns true.
bool add(const char *sourcePath, Application application, InitMain initMain, Run run);

// The <name> this process runs, e.g. for a test that starts its own
// executable again: QCoreApplication::applicationFilePath() with
// {TestRunner::currentName(), function}.
QString currentName();

}  // namespace TestRunner

// Registers a test class that needs a QApplication (QTEST_MAIN's application).
#define PELLORIA_TEST(TestObject) PELLORIA_TEST_REGISTER(TestObject, TestRunner::Application::Widgets)
// Registers a test class that runs on a QCoreApplication (QTEST_GUILESS_MAIN's).
#define PELLORIA_GUILESS_TEST(TestObject) PELLORIA_TEST_REGISTER(TestObject, TestRunner::Application::Core)

// What QTEST_MAIN does after making the application: the test object, the
// source path QFINDTESTDATA starts from (this test's file) and qExec.
#define PELLORIA_TEST_REGISTER(TestObject, application)                                                                \
    [[maybe_unused]] const bool pelloriaTestRegistered = TestRunner::add(__FILE__, application,                        \
                                                                         &QTest::Internal::callInitMain<TestObject>,   \
                                                                         [](int argc, char **argv) {                   \
                                                                             TestObject tc;                            \
                                                                             QTEST_SET_MAIN_SOURCE_PATH                \
                                                                             return QTest::qExec(&tc, argc, argv);     \
                                                                         });
