#pragma once

#include "screens/screen_stand_in.h"
#include "screens/child/draft_shelf_place.h"

#include <optional>

// The child's bookshelf of finished books and drafts.
// Stand-in until the screen itself lands: shows its name and arguments.
class ShelfScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        bool favorites = false;
        std::optional<QString> book;
        std::optional<QString> copy;
        std::optional<DraftShelfPlace> place;
        std::optional<QString> returnedDraft;
    };

    explicit ShelfScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
