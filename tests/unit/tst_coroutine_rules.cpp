// What this compiler gets right and wrong in coroutines, so the rules in the
// code's comments rest on a reproduction rather than on memory.
//
// Wrong (GCC 12): a braced list inside a co_await expression does not
// compile ("array used as initializer"), e.g.
//     co_await post(QJsonObject{{QStringLiteral("k"), 1}});
// so request bodies are built before the co_await. Being a compile error, it
// needs no run-time test.
//
// Right: temporaries and QStringLiteral inside a co_await expression live as
// long as the standard says; the cases below (under the sanitizer build
// too) would show a lifetime fault.
#include "fake_clock.h"
#include "test_runner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <QCoro/QCoroTask>

namespace tst_coroutine_rules {

namespace {

int g_coroutineRuleLive = 0;

struct CoroutineRuleCounted
{
    QString text;
    explicit CoroutineRuleCounted(QString t)
        : text(std::move(t))
    {
        ++g_coroutineRuleLive;
    }
    CoroutineRuleCounted(const CoroutineRuleCounted &other)
        : text(other.text)
    {
        ++g_coroutineRuleLive;
    }
    ~CoroutineRuleCounted() { --g_coroutineRuleLive; }
};

QCoro::Task<QString> laterEcho(QString text)
{
    co_await Clock::instance().delay(10);
    co_return text + QLatin1Char('!');
}

QCoro::Task<QString> laterCounted(CoroutineRuleCounted value)
{
    co_await Clock::instance().delay(10);
    co_return value.text;
}

QCoro::Task<QString> laterJson(QJsonObject object)
{
    co_await Clock::instance().delay(10);
    co_return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QCoro::Task<QString> awaitsTemporaries()
{
    QString out = co_await laterEcho(QStringLiteral("a"));
    out += co_await laterEcho(QString::fromLatin1("b") + QStringLiteral("c"));
    out += co_await laterCounted(CoroutineRuleCounted(QStringLiteral("d"))) + co_await laterEcho(QStringLiteral("e"));
    // A braced list is fine outside the co_await expression.
    const QJsonObject body{{QStringLiteral("k"), 1}};
    out += co_await laterJson(body);
    co_return out;
}

}  // namespace

class TestCoroutineRules : public QObject
{
    Q_OBJECT
private slots:
    void temporariesInsideCoAwaitLiveLongEnough()
    {
        FakeClock clock;
        std::optional<QString> result;
        auto task = [](std::optional<QString> *out) -> QCoro::Task<> { *out = co_await awaitsTemporaries(); }(&result);
        for (int i = 0; i < 10 && !result; ++i)
            clock.advance(10);
        QCOMPARE(result, std::optional<QString>(QStringLiteral("a!bc!de!{\"k\":1}")));
        QCOMPARE(g_coroutineRuleLive, 0);
    }
};

PELLORIA_GUILESS_TEST(TestCoroutineRules)

}  // namespace tst_coroutine_rules

#include "tst_coroutine_rules.moc"
