#pragma once

#include "widgets/text_pill.h"

#include <QString>

// A small rounded tag of a handling state: amber while something waits
// (`open`), green once it is done. Sized to its text.
class StatusPill : public TextPill
{
    Q_OBJECT
public:
    struct Props
    {
        QString text;
        bool open = true;
    };

    explicit StatusPill(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] QColor fill() const;

private:
    Props m_props;
};
