#pragma once

#include "ui/widget.h"

class GuideBubble;
class KidButton;
class KidHeader;
class KidScene;
class Mascot;

// Story time is over for today: the resting guide says so (once after the
// first frame, again on every tap of the guide or the bubble), with the way
// home and a way to ask a parent for more time through the gate. The screen
// checks nothing itself; the usage clock stands still while it shows.
class RestScreen : public Widget
{
    Q_OBJECT
public:
    static const QString kLine;  // "今天的故事时间到了，晚安。"

    explicit RestScreen(QWidget *parent = nullptr);
    ~RestScreen() override;

    [[nodiscard]] KidScene *scene() const { return m_scene; }
    [[nodiscard]] KidHeader *header() const { return m_header; }
    [[nodiscard]] Mascot *mascot() const { return m_mascot; }
    [[nodiscard]] GuideBubble *bubble() const { return m_bubble; }
    [[nodiscard]] KidButton *homeButton() const { return m_home; }
    [[nodiscard]] KidButton *askParentButton() const { return m_askParent; }

    // The guide's size for a window size: 260 × 250 on tablets, 200 × 190 on
    // phones, 260 × 120 in phone landscape.
    [[nodiscard]] static QSizeF guideSizeFor(QSizeF window);

protected:
    void build() override;
    void afterFirstShow() override;

private:
    void speak();
    void go(const QString &location);

    KidScene *m_scene;
    KidHeader *m_header;
    Mascot *m_mascot;
    GuideBubble *m_bubble;
    KidButton *m_home;
    KidButton *m_askParent;
};
