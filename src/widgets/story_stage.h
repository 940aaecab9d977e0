#pragma once

#include "ui/widget.h"

#include <QPointer>

class QScrollArea;
class QVBoxLayout;
class StoryThemeWatch;

// Every page view of a story: the picture area above, taking the remaining
// height, and the dock panel below it (an accent line on top, a gradient of
// the theme's colours, margins that keep clear of the window's edges); the
// dock scrolls when it is taller than 0.26 (phone landscape), 0.32 (phone)
// or 0.36 of the stage. Text scale is held at 1.3 inside. Takes ownership of
// both widgets.
class StoryStage : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QWidget *stage = nullptr;
        QWidget *dock = nullptr;
    };

    explicit StoryStage(Props props, QWidget *parent = nullptr);
    ~StoryStage() override;
    void setProps(Props props);

    // The dock panel's rectangle and its inner margins.
    [[nodiscard]] QRectF dockRect() const;
    [[nodiscard]] QMarginsF dockMargins() const;
    [[nodiscard]] qreal maxDockFraction() const;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    // The dock's height follows its content (a caption comes, a row wraps).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void adopt(const Props &props);
    void place();

    Props m_props;
    QPointer<QWidget> m_stage;
    QPointer<QWidget> m_dock;
    QScrollArea *m_scroll;
    // Holds the dock inside the scroll area, its top and bottom margins around it.
    QWidget *m_dockHolder;
    QVBoxLayout *m_dockColumn;
    StoryThemeWatch *m_theme;
};
