/*
 * Edits or creates a child's profile and then moves on to the intro. takeFields() copies the first
 * child in AppState into the page's own members, and the widgets change only those members and ask
 * for a rebuild. build() passes the values back to the widgets and decides whether the button can
 * be tapped. Nothing reaches AppState until save(), which creates a child, edits one in place in
 * demo mode, or sends the edit to the server first.
 */
#include "screens/onboarding/profile_screen.h"

#include "data/app_state.h"
#include "ui/busy_flag.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_field.h"
#include "widgets/adult_scaffold.h"
#include "widgets/age_options.h"
#include "widgets/avatar_options.h"
#include "widgets/h3.h"
#include "widgets/soft.h"
#include "widgets/story_theme_watch.h"

#include <QVBoxLayout>

ProfileScreen::ProfileScreen(QWidget *parent)
    : Widget(parent)
    , m_name(new TextEditingController({}, this))
    , m_theme(new StoryThemeWatch(this))
{
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    connect(m_name, &TextEditingController::textChanged, this, [this] { requestBuild(); });
    // Runs after m_name exists, since it sets its text, and before the option widgets are made, so
    // that they start with the stored age and avatar.
    takeFields();

    m_nameField = new AdultField({
        .label = QStringLiteral("孩子昵称"),
        .controller = m_name,
        .hint = QStringLiteral("例如：乐乐"),
    });
    m_ageOptions = new AgeOptions({.value = m_age, .onChanged = [this](AgeBucket age) {
                                       m_age = age;
                                       requestBuild();
                                   }});
    m_avatarOptions = new AvatarOptions({.value = m_avatar, .onChanged = [this](const QString &avatar) {
                                             m_avatar = avatar;
                                             requestBuild();
                                         }});
    m_saveButton = new AdultButton({.label = QString()});
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("创建孩子档案"),
        .onBack = [this] { go(QString(Routes::login)); },
        .children = {m_nameField, new H3(QStringLiteral("年龄段")), m_ageOptions, new H3(QStringLiteral("选择头像")),
                     m_avatarOptions, new Soft(QStringLiteral("每个家庭最多添加 3 位孩子。")), m_saveButton},
        .narrow = true,
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

ProfileScreen::~ProfileScreen() = default;

void ProfileScreen::takeFields()
{
    // Once the state has been read, later builds must not read it again, or they would overwrite
    // what the parent has typed or chosen.
    if (m_fieldsTaken)
        return;
    AppState *state = RootScope::appStateOf(this);
    // The flag stays false here, so the next build tries again.
    if (!state)
        return;
    m_fieldsTaken = true;
    m_app = state;
    // With no child yet the defaults stand and m_existingId stays empty, which makes save() create
    // a profile.
    if (state->children().isEmpty())
        return;
    const Child &first = state->children().first();
    m_existingId = first.id;
    m_name->setText(first.nickname);
    m_age = first.age;
    m_avatar = first.avatar;
}

QString ProfileScreen::nickname() const
{
    return m_name->text().trimmed();
}

bool ProfileScreen::nicknameFits(const QString &trimmed)
{
    // size() counts UTF-16 code units, so an emoji such as the bear takes two, and four of them
    // fill the limit of 8.
    return !trimmed.isEmpty() && trimmed.size() <= kMaxNickname;
}

bool ProfileScreen::canSave() const
{
    return nicknameFits(nickname()) && !m_saving;
}

void ProfileScreen::build()
{
    // A screen built before it had a parent reads the state now.
    takeFields();
    // The handler set in the constructor is handed over again, because props built without
    // onChanged would carry an empty one.
    m_ageOptions->setProps({.value = m_age, .onChanged = m_ageOptions->props().onChanged});
    m_avatarOptions->setProps({.value = m_avatar, .onChanged = m_avatarOptions->props().onChanged});
    // An empty onTap stands for a button that cannot be used: while the nickname does not fit or a
    // save is running.
    m_saveButton->setProps({
        .label = QStringLiteral("和") + m_theme->theme().partner() + QStringLiteral("见面"),
        .onTap = canSave()
                     ? std::function<void()>([this] { TaskGuard::launch(this, save(), {.toast = ToastStyle::adult}); })
                     : std::function<void()>(),
    });
}

void ProfileScreen::go(const QString &location)
{
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(location);
}

QCoro::Task<> ProfileScreen::save()
{
    QPointer<ProfileScreen> self(this);
    QPointer<AppState> state = m_app ? m_app.data() : RootScope::appStateOf(this);
    if (!state || !canSave())
        co_return;
    // Copied before the first wait, so changes made on the page during the request do not alter
    // what is being saved.
    const QString name = nickname();
    const AgeBucket age = m_age;
    const QString avatar = m_avatar;
    {
        BusyFlag saving(this, m_saving, [this] { requestBuild(); });
        // Looks the child up by id at the time of saving. If no id was taken, or that child has
        // left the list, the result is end() and a new profile is created.
        const auto existing = m_existingId ? std::find_if(state->children().begin(), state->children().end(),
                                                          [this](const Child &c) { return c.id == *m_existingId; })
                                           : state->children().end();
        if (existing == state->children().end()) {
            auto create = state->createChild(name, age, avatar);
            co_await std::move(create);
        } else if (state->demoMode()) {
            // Writes straight into the list through the iterator; changed() follows once all three
            // fields are set.
            existing->nickname = name;
            existing->age = age;
            existing->avatar = avatar;
            state->changed();
        } else {
            // With a backend the edit is sent first; only what the server
            // took is kept here.
            Child edited = *existing;
            edited.nickname = name;
            edited.age = age;
            edited.avatar = avatar;
            auto send = state->saveChild(edited);
            co_await std::move(send);
            // The state is held by a QPointer and may be destroyed during the request.
            if (!state)
                co_return;
            // Searches again by id instead of using the earlier iterator, which may no longer be
            // valid if the list changed during the wait. If the child is gone, nothing is written
            // or announced.
            for (Child &child : state->children()) {
                if (child.id == edited.id) {
                    child = edited;
                    state->changed();
                    break;
                }
            }
        }
    }
    // Reached only when saving succeeded: an exception from either request leaves save() before
    // this point, so the page stays open.
    if (!self)
        co_return;
    go(QString(Routes::intro));
}
