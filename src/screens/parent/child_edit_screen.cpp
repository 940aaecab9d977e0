/*
 * Edits a private copy of one child's profile, or of an empty one. takeChild() fills the copy once
 * per id during build(), the field and option callbacks change it and request a build, and save()
 * sends it through the application state. Whether m_child holds a value decides between editing
 * and creating in the title, the delete button and the call that save() makes.
 */
#include "screens/parent/child_edit_screen.h"

#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "ui/busy_flag.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_field.h"
#include "widgets/adult_scaffold.h"
#include "widgets/age_options.h"
#include "widgets/avatar_options.h"
#include "widgets/h3.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// Looks at one UTF-16 code unit, so trimmedName() can cut from both ends and leave spaces inside
// the name alone.
bool childEditSpace(QChar c)
{
    return c.isSpace() || c == QChar(0x3000);
}

}  // namespace

ChildEditScreen::ChildEditScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_name(new TextEditingController(QString(), this))
    , m_ages(new AgeOptions({}))
    , m_avatars(new AvatarOptions({}))
    , m_save(new AdultButton({.label = QStringLiteral("保存"), .kind = AdultButtonKind::primary}))
    , m_delete(new AdultButton({.label = QStringLiteral("删除孩子档案"), .kind = AdultButtonKind::danger}))
{
    m_nameField = new AdultField({.label = QStringLiteral("孩子昵称"),
                                  .controller = m_name,
                                  .onChanged = [this](const QString &) { requestBuild(); }});
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("添加孩子"),
        .onBack = [this] { parentGo(this, QString(Routes::children)); },
        .children = {new AdultCard({.children = {m_nameField, new H3(QStringLiteral("年龄段")), m_ages,
                                                 new H3(QStringLiteral("选择头像")), m_avatars}}),
                     m_save, m_delete},
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    connect(m_name, &TextEditingController::textChanged, this, [this] { requestBuild(); });
    requestBuild();
}

ChildEditScreen::~ChildEditScreen() = default;

// With an unchanged id m_taken stays true, so new props do not overwrite what the parent has typed
// or picked.
void ChildEditScreen::setProps(Props props)
{
    // Another child: the page starts over with its values.
    if (props.id != m_props.id)
        m_taken = false;
    m_props = std::move(props);
    requestBuild();
}

// Runs at every build but copies only once. m_taken is set only after a state was found, so a
// build without one leaves the copying to a later build.
void ChildEditScreen::takeChild()
{
    if (m_taken)
        return;
    m_app = parentAppState(this);
    if (!m_app)
        return;
    m_taken = true;
    // Drops the previous child first: an absent or unmatched id must leave m_child empty, or
    // save() would write to the old profile.
    m_child.reset();
    if (m_props.id) {
        for (const Child &c : m_app->children()) {
            if (c.id == *m_props.id) {
                m_child = c;
                break;
            }
        }
    }
    m_name->setText(m_child ? m_child->nickname : QString());
    m_age = m_child ? m_child->age : AgeBucket::younger;
    // A stored profile with an empty avatar gets the same default as a new one.
    m_avatar = m_child && !m_child->avatar.isEmpty() ? m_child->avatar : QStringLiteral("🐻");
}

// Moves two indexes towards each other and cuts once. For " 小 明 " (5 units) from stops at 1 and to
// at 4, which gives "小 明". A text of three spaces ends with both at 3 and gives an empty name.
QString ChildEditScreen::trimmedName() const
{
    const QString text = m_name->text();
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && childEditSpace(text.at(from)))
        ++from;
    while (to > from && childEditSpace(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

bool ChildEditScreen::canSave() const
{
    // size() counts code units, not visible characters: eight "小" pass and nine do not, while "🐻"
    // takes two units, so four of them fill the limit.
    const qsizetype length = trimmedName().size();
    return length >= 1 && length <= kMaxName;
}

void ChildEditScreen::build()
{
    takeChild();
    const bool editing = m_child.has_value();
    m_scaffold->setProps({
        .title = editing ? QStringLiteral("编辑孩子档案") : QStringLiteral("添加孩子"),
        .onBack = [this] { parentGo(this, QString(Routes::children)); },
    });
    m_ages->setProps({.value = m_age, .onChanged = [this](AgeBucket age) {
                          m_age = age;
                          requestBuild();
                      }});
    m_avatars->setProps({.value = m_avatar, .onChanged = [this](const QString &emoji) {
                             m_avatar = emoji;
                             requestBuild();
                         }});
    std::function<void()> onSave;
    // Between the start of a save and the moment m_saving shows, the button has no action. Once
    // the wait shows, the action is set again so that the button looks busy and not disabled; a
    // tap then ends at the m_busy check in save().
    if (canSave() && (!m_busy || m_saving.shown()))
        onSave = [this] { TaskGuard::launch(this, save(), {.toast = ToastStyle::adult}); };
    m_save->setProps({.label = QStringLiteral("保存"),
                      .kind = AdultButtonKind::primary,
                      .onTap = std::move(onSave),
                      .busy = m_saving.shown()});
    // The only remaining child cannot be deleted from here: with one profile the button is hidden,
    // with two it shows. Testing editing first also makes reading m_child->id below valid.
    const bool canDelete = editing && m_app && m_app->children().size() >= 2;
    m_delete->setVisible(canDelete);
    if (canDelete) {
        const QString location = Routes::childDelete(m_child->id);
        m_delete->setProps({.label = QStringLiteral("删除孩子档案"),
                            .kind = AdultButtonKind::danger,
                            .onTap = [this, location] { parentGo(this, location); }});
    }
}

QCoro::Task<> ChildEditScreen::save()
{
    // save() is public, so it repeats the conditions of the button. m_app is a QPointer and is
    // also null once the state has been destroyed.
    if (m_busy || !canSave() || !m_app)
        co_return;
    QPointer<ChildEditScreen> self(this);
    // This must come after the m_busy check, which would otherwise see the flag of its own run.
    // The callback passes m_busy on to m_saving, which decides when the wait becomes visible.
    BusyFlag busy(this, m_busy, [this] {
        m_saving.set(m_busy);
        requestBuild();
    });
    const QString name = trimmedName();
    if (!m_child) {
        auto creating = m_app->createChild(name, m_age, m_avatar);
        co_await std::move(creating);
    } else {
        // Starting from the full copy keeps the fields this page does not edit, and m_child itself
        // stays unchanged if the save fails.
        Child edited = *m_child;
        edited.nickname = name;
        edited.age = m_age;
        edited.avatar = m_avatar;
        auto saving = m_app->saveChild(edited);
        co_await std::move(saving);
    }
    // The page may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    parentGo(this, QString(Routes::children));
}
