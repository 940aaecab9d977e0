#pragma once

#include "data/child.h"
#include "ui/delayed_busy.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class AdultButton;
class AdultField;
class AdultScaffold;
class AgeOptions;
class AppState;
class AvatarOptions;
class TextEditingController;

// Creates a child profile ("/parent/children/new") or edits one
// ("/parent/children/:id"): nickname, age group and avatar. The page edits
// its own copy; the profile in the application state changes only once the
// server (or, in demonstration mode, the state) accepted "保存". An id that
// matches no child makes the page add a new one.
class ChildEditScreen : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        std::optional<QString> id;
    };

    static constexpr int kMaxName = 8;

    explicit ChildEditScreen(Props props, QWidget *parent = nullptr);
    ~ChildEditScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    // The trimmed nickname (U+3000 counts as white space).
    [[nodiscard]] QString trimmedName() const;
    // 1 to 8 UTF-16 code units after trimming.
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<Child> &child() const { return m_child; }
    [[nodiscard]] AgeBucket age() const { return m_age; }
    [[nodiscard]] QString avatar() const { return m_avatar; }

    QCoro::Task<> save();

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] AdultField *nameField() const { return m_nameField; }
    [[nodiscard]] TextEditingController *nameController() const { return m_name; }
    [[nodiscard]] AgeOptions *ageOptions() const { return m_ages; }
    [[nodiscard]] AvatarOptions *avatarOptions() const { return m_avatars; }
    [[nodiscard]] AdultButton *saveButton() const { return m_save; }
    [[nodiscard]] AdultButton *deleteButton() const { return m_delete; }

protected:
    void build() override;

private:
    void takeChild();

    Props m_props;
    bool m_taken = false;
    bool m_busy = false;
    DelayedBusy m_saving{this, [this] { requestBuild(); }};  // shown on "保存"
    QPointer<AppState> m_app;
    std::optional<Child> m_child;  // the profile as it was when the page opened
    TextEditingController *m_name;
    AgeBucket m_age = AgeBucket::younger;
    QString m_avatar = QStringLiteral("🐻");

    AdultScaffold *m_scaffold;
    AdultField *m_nameField;
    AgeOptions *m_ages;
    AvatarOptions *m_avatars;
    AdultButton *m_save;
    AdultButton *m_delete;
};
