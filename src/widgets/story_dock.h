#pragma once

#include "ui/widget.h"

#include <QPointer>

class RoundButton;

// The arrangement inside the story dock. On a portrait phone: the content,
// then a row of back button, actions (centred) and status. Elsewhere one row
// of back button, content (taking the width), actions and status; with
// stackActions the actions move to a line of their own below the row.
// Takes ownership of all four widgets; any may be null, and one its owner
// hid takes no room.
class StoryDock : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        RoundButton *back = nullptr;
        QWidget *content = nullptr;
        QWidget *actions = nullptr;
        QWidget *status = nullptr;
        bool stackActions = false;
    };

    explicit StoryDock(Props props, QWidget *parent = nullptr);
    void setProps(Props props);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the widgets for a width (when apply) and returns the height used.
    int arrange(int width, bool apply) const;

    QPointer<QWidget> m_back;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_actions;
    QPointer<QWidget> m_status;
    bool m_stackActions = false;
};
