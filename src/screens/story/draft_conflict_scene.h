#pragma once

#include "ui/widget.h"

#include <QPointer>

#include <functional>

class GuideBubble;
class KidButton;
class KidScene;
class Mascot;
class OutlinedTitle;
class QScrollArea;
class RoundButton;
class StoryFramedPicture;
class StorySessionController;

// What the story screen shows when another device moved the draft on: the
// draft's cover with the guide, "这本书有新进度", the guide's question and the
// two ways on: open the newest progress, or keep what was just told as a copy
// (only while a kept copy exists or is being made).
class DraftConflictScene : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kMaxWidth = 700;

    struct Props
    {
        StorySessionController *controller = nullptr;
        bool hasCopy = false;
        bool keepingCopy = false;
        std::function<void()> onBack;
        std::function<void()> onOpenLatest;
        std::function<void()> onKeepMine;
    };

    explicit DraftConflictScene(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The cover's width for the window's layout class.
    [[nodiscard]] qreal coverWidth() const;

    [[nodiscard]] RoundButton *backButton() const { return m_back; }
    [[nodiscard]] GuideBubble *bubble() const { return m_bubble; }
    [[nodiscard]] KidButton *keepMineButton() const { return m_keepMine; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    Props m_props;
    KidScene *m_scene;
    QWidget *m_content;
    QScrollArea *m_scroll;
    QWidget *m_column;
    RoundButton *m_back;
    StoryFramedPicture *m_cover;
    Mascot *m_mascot;
    OutlinedTitle *m_title;
    GuideBubble *m_bubble;
    KidButton *m_openLatest;
    KidButton *m_keepMine;
};
