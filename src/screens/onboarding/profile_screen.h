#pragma once

#include "data/model_enums.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class AdultButton;
class AdultField;
class AdultScaffold;
class AgeOptions;
class AppState;
class AvatarOptions;
class StoryThemeWatch;
class TextEditingController;

// The first child profile, created after sign-in and the PIN: nickname, age
// group and avatar, in the parent-area style. Coming back from the guide
// intro shows the profile made before, for editing. Saving opens the intro.
class ProfileScreen : public Widget
{
    Q_OBJECT
public:
    // The trimmed nickname's length in UTF-16 code units.
    static constexpr int kMaxNickname = 8;

    explicit ProfileScreen(QWidget *parent = nullptr);
    ~ProfileScreen() override;

    // The nickname as it will be saved: spaces trimmed at both ends.
    [[nodiscard]] QString nickname() const;
    // 1 to 8 UTF-16 code units after trimming.
    [[nodiscard]] static bool nicknameFits(const QString &trimmed);
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] AgeBucket age() const { return m_age; }
    [[nodiscard]] QString avatar() const { return m_avatar; }
    [[nodiscard]] bool saving() const { return m_saving; }

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] AdultField *nameField() const { return m_nameField; }
    [[nodiscard]] TextEditingController *nameController() const { return m_name; }
    [[nodiscard]] AgeOptions *ageOptions() const { return m_ageOptions; }
    [[nodiscard]] AvatarOptions *avatarOptions() const { return m_avatarOptions; }
    [[nodiscard]] AdultButton *saveButton() const { return m_saveButton; }

    QCoro::Task<> save();

protected:
    void build() override;

private:
    // Reads the application state once, when it is first reachable.
    void takeFields();
    void go(const QString &location);

    QPointer<AppState> m_app;
    bool m_fieldsTaken = false;
    std::optional<QString> m_existingId;
    TextEditingController *m_name;
    AgeBucket m_age = AgeBucket::younger;
    QString m_avatar = QStringLiteral("🐻");
    bool m_saving = false;
    StoryThemeWatch *m_theme;

    AdultScaffold *m_scaffold;
    AdultField *m_nameField;
    AgeOptions *m_ageOptions;
    AvatarOptions *m_avatarOptions;
    AdultButton *m_saveButton;
};
