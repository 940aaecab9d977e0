#pragma once

#include "screens/screen_stand_in.h"
#include "screens/child/draft_shelf_place.h"

#include <optional>

// The story-making screen for one draft.
// Stand-in until the screen itself lands: shows its name and arguments.
class StoryScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        QString draftId;
        std::optional<QString> from;
        bool opening = false;
        std::optional<DraftShelfPlace> shelfPlace;
    };

    explicit StoryScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
