#pragma once

#include "widgets/choice_chips_p.h"

#include <QStringList>

#include <functional>

// The preset avatar picker: four emoji avatars ("🐻", "🦊", "🐰", "🐱"); the
// chosen one sits in a yellow disc with a frame ring. Tapping one calls
// onChanged with its emoji. Each is announced as "预设头像" with its chosen state.
// A value outside the presets stands first, chosen, as "当前头像".
class AvatarOptions : public ChoiceChips
{
    Q_OBJECT
public:
    struct Props
    {
        QString value;
        std::function<void(const QString &)> onChanged;
    };

    static constexpr qreal kAvatarSize = 52;
    static constexpr qreal kPadding = 3;

    explicit AvatarOptions(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] static QStringList presets();
    // The avatars offered: the presets, after the current one when it is none of them.
    [[nodiscard]] QStringList shown() const;

protected:
    void build() override;
    void paintChoice(QPainter &painter, int i, const QRectF &rect) override;

private:
    Props m_props;
};
