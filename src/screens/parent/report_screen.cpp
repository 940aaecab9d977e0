/*
 * Runs the feedback form and the list of earlier reports beneath it. Two coroutines talk to the
 * application state: load() fetches the history and send() posts the form, and each changes
 * members and asks for a build. build() brings the controls in line with those members and remakes
 * the history card only after load() has marked it stale. Both coroutines hold a QPointer to the
 * screen and test it after waiting, because the page can be destroyed while a request is under
 * way.
 */
#include "screens/parent/report_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "screens/parent/report_row.h"
#include "ui/busy_flag.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "ui/task_guard.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_field.h"
#include "widgets/adult_scaffold.h"
#include "widgets/h3.h"
#include "widgets/select_row.h"
#include "widgets/soft.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

QList<SelectOption> reportKinds()
{
    QList<SelectOption> out;
    // Each kind is both the option's value and its label, so the text on screen is also what
    // sendReport() receives.
    for (const QString &kind : {QStringLiteral("作品内容"), QStringLiteral("功能问题"), QStringLiteral("隐私与安全")})
        out << SelectOption{kind, kind};
    return out;
}

QString reportNote(const std::optional<QString> &bookId)
{
    return bookId ? QStringLiteral("已关联当前作品，处理人员能看到这本书的内容。")
                  : QStringLiteral("如果是某本书的问题，请在作品详情里点「举报 / 反馈」，处理人员能直接看到那本书。");
}

}  // namespace

ReportScreen::ReportScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_text(new TextEditingController(QString(), this))
    , m_kind(new SelectRow({.label = QStringLiteral("反馈类型")}))
    , m_submit(new AdultButton({.label = QStringLiteral("提交反馈"), .kind = AdultButtonKind::primary}))
    , m_note(new Soft(reportNote(m_props.bookId)))
    , m_historyHeading(new H3(QStringLiteral("我的反馈记录")))
    , m_historyHolder(new QWidget)
{
    m_field = new AdultField({.label = QStringLiteral("说明"),
                              .controller = m_text,
                              .maxLines = 4,
                              .hint = QStringLiteral("描述遇到的问题")});
    auto *holder = new QVBoxLayout(m_historyHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    // Heading and holder stay hidden until build() finds at least one report.
    m_historyHeading->setVisible(false);
    m_historyHolder->setVisible(false);

    const AppState *state = parentAppState(this);
    std::function<QCoro::Task<>()> onRefresh;
    // Decided once, at construction; build() does not revisit it. Without a state, or in
    // demonstration mode, the function stays empty.
    if (state && !state->demoMode())
        onRefresh = [this] { return load(); };
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("举报 / 反馈"),
        .onRefresh = std::move(onRefresh),
        .onBack = [this] { parentGo(this, back()); },
        .children = {new AdultCard({.children = {m_kind, m_field}}), m_submit, m_note, m_historyHeading,
                     m_historyHolder},
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
    // This first load runs in demonstration mode too, unlike the refresh above.
    TaskGuard::launch(this, load(), {.toast = ToastStyle::adult});
}

void ReportScreen::setProps(Props props)
{
    // A new book changes the note, the way back and the book sent along. The kind stays as it is
    // once a build has stored it in m_type.
    m_props = std::move(props);
    requestBuild();
}

QString ReportScreen::back() const
{
    return m_props.bookId ? Routes::work(*m_props.bookId) : QString(Routes::settings);
}

QString ReportScreen::type() const
{
    // The book decides only while m_type is empty, that is until the first build.
    return m_type.value_or(m_props.bookId ? QStringLiteral("作品内容") : QStringLiteral("功能问题"));
}

QList<ReportRow *> ReportScreen::historyRows() const
{
    return m_historyCard ? m_historyCard->findChildren<ReportRow *>() : QList<ReportRow *>{};
}

QCoro::Task<> ReportScreen::load()
{
    QPointer<ReportScreen> self(this);
    AppState *state = parentAppState(this);
    if (!state)
        co_return;
    QList<QJsonObject> reports;
    // Only an ApiError is swallowed. Any other exception leaves the coroutine and reaches whoever
    // awaits or guards it.
    try {
        auto asking = state->myReports();
        reports = co_await std::move(asking);
    } catch (const ApiError &) {
        co_return;  // the history stays as it was
    }
    if (!self)
        co_return;
    m_history = reports;
    // Cleared even when the new list equals the old one, so a successful load always leads to
    // fresh rows.
    m_historyShown = false;
    requestBuild();
}

void ReportScreen::submit()
{
    if (m_busy)
        return;
    TaskGuard::launch(this, send(), {.toast = ToastStyle::adult});
}

QCoro::Task<> ReportScreen::send()
{
    QPointer<ReportScreen> self(this);
    AppState *state = parentAppState(this);
    // Has to come before the BusyFlag, which takes over m_busy for the rest of the send; a second
    // send ends here without touching the first one's flag.
    if (m_busy || !state)
        co_return;
    BusyFlag busy(this, m_busy, [this] { requestBuild(); });
    auto sending = state->sendReport(type(), m_text->text(), m_props.bookId);
    // An exception from here skips the navigation and the confirmation below and goes to the guard
    // started in submit(), so the form stays open.
    co_await std::move(sending);
    if (!self)
        co_return;
    // The toast goes to the window, which outlives this page.
    QWidget *window = this->window();
    // From here on this page may be on its way out, so the window had to be fetched first.
    parentGo(this, back());
    adultToast(window, QStringLiteral("已提交，我们会在 24 小时内处理"));
}

void ReportScreen::build()
{
    // Turns the default into a stored choice, which type() returns from now on.
    if (!m_type)
        m_type = type();
    m_kind->setProps({.label = QStringLiteral("反馈类型"),
                      .value = *m_type,
                      .options = reportKinds(),
                      .onChanged = [this](const QVariant &value) {
                          // An invalid value would turn into an empty string and be sent as the
                          // kind.
                          if (!value.isValid())
                              return;
                          m_type = value.toString();
                          requestBuild();
                      }});
    std::function<void()> onSubmit;
    // While a send runs the handler stays empty, so a tap has nothing to call.
    if (!m_busy)
        onSubmit = [this] { submit(); };
    m_submit->setProps({.label = m_busy ? QStringLiteral("正在提交…") : QStringLiteral("提交反馈"),
                        .kind = AdultButtonKind::primary,
                        .onTap = std::move(onSubmit)});
    m_note->setText(reportNote(m_props.bookId));

    // Builds also follow a changed kind or busy state. Stopping here keeps the history widgets
    // through those.
    if (m_historyShown)
        return;
    m_historyShown = true;
    // The rows are deleted along with their card, so pointers taken from historyRows() do not
    // outlive a reload.
    delete m_historyCard;
    m_historyCard = nullptr;
    const bool any = !m_history.isEmpty();
    m_historyHeading->setVisible(any);
    m_historyHolder->setVisible(any);
    if (!any)
        return;
    QList<QWidget *> rows;
    // The first row gets no rule: three reports have one above the second and the third.
    for (qsizetype i = 0; i < m_history.size(); ++i)
        rows << new ReportRow({.report = m_history.at(i), .separator = i > 0});
    m_historyCard = new AdultCard({.children = rows});
    m_historyHolder->layout()->addWidget(m_historyCard);
}
