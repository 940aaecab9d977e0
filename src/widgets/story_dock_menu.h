#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class RoundButton;

// The story dock's "more" button: opens a bottom sheet of further actions
// ("更多小功能") as large kid buttons; the chosen action runs after the sheet
// has gone. Closing the sheet any other way runs nothing.
class StoryDockMenu : public Widget
{
    Q_OBJECT
public:
    struct Item
    {
        QString label;
        std::function<void()> action;
    };

    struct Props
    {
        QList<Item> items;
    };

    explicit StoryDockMenu(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] RoundButton *button() const { return m_button; }

    // Shows the sheet and runs the chosen action once it has closed.
    QCoro::Task<> openSheet();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Props m_props;
    RoundButton *m_button;
};

// The sheet's content (the kit builds it; public for tests).
class StoryDockMenuSheet : public Widget
{
    Q_OBJECT
public:
    StoryDockMenuSheet(QList<StoryDockMenu::Item> items, std::function<void(std::function<void()>)> choose,
                       std::function<void()> close, QWidget *parent = nullptr);

    // Two columns from a content width of 460 with at least 4 items.
    [[nodiscard]] static bool twoColumns(qreal contentWidth, int items);
    [[nodiscard]] QList<QWidget *> buttons() const { return m_buttons; }
    [[nodiscard]] QWidget *closeButton() const { return m_close; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;

    QList<StoryDockMenu::Item> m_items;
    QList<QWidget *> m_buttons;
    QWidget *m_close;
};
