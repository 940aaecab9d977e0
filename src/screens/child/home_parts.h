#pragma once

#include "data/book.h"
#include "data/child.h"
#include "data/model_enums.h"
#include "theme/story_theme.h"
#include "ui/widget.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Avatar;
class ArtImage;
class KidIcon;
class KidPanel;
class QBoxLayout;
class QGridLayout;
class TapHandler;
class TextBlock;

// The home screen's own small controls. Each one is a button for assistive
// technologies and the keyboard (Tab reaches it, Enter and Space act, the
// focus shows as a ring); a pointer tap also gives the child-side tap
// feedback.
class HomeTappable : public Widget
{
    Q_OBJECT
public:
    [[nodiscard]] bool isTappable() const { return bool(m_onTap); }
    // What a tap does now (nothing without a callback).
    void activate();

protected:
    explicit HomeTappable(QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    // The focus ring around box, when the keyboard focus is here.
    void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius) const;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::function<void()> m_onTap;
    TapHandler *m_taps;
};

// The active child at the top left: avatar, nickname and, when it opens the
// child picker, a chevron.
class ChildChoice : public HomeTappable
{
    Q_OBJECT
public:
    struct Props
    {
        std::optional<Child> child;
        std::function<void()> onTap;
    };

    explicit ChildChoice(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] static QString semanticLabel(const Props &props);
    [[nodiscard]] bool showsChevron() const;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    Avatar *m_avatar;
    TextBlock *m_name;
    KidIcon *m_chevron;
};

// "换伙伴": the theme partner's picture and the word, on the theme's ledge
// colour; icon above text when compact.
class ThemeButton : public HomeTappable
{
    Q_OBJECT
public:
    struct Props
    {
        StoryTheme theme;
        bool compact = false;
        std::function<void()> onTap;
    };

    explicit ThemeButton(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] static QString semanticLabel(StoryTheme theme);

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    QBoxLayout *m_row;
    ArtImage *m_partner;
    TextBlock *m_text;
};

// The partner's picture of a theme (the default guide for bedtime).
[[nodiscard]] QString homePartnerPicture(StoryTheme theme);

// The recent books: up to three covers in a panel, or the place of the first
// book.
class RecentPanel : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QList<BookPtr> books;
        bool offline = false;
        bool empty = false;
        std::function<void(BookPtr)> onOpen;
        StoryTheme theme;
        // Height of the covers in the row of three; a low window gets
        // smaller ones.
        int slotHeight = kSlotHeight;
    };

    static constexpr int kSlotHeight = 150;

    explicit RecentPanel(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] KidPanel *panel() const { return m_panel; }
    // The books shown (offline: the finished ones only).
    [[nodiscard]] QList<BookPtr> shownBooks() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QString contentKey() const;
    QWidget *makeContent();

    Props m_props;
    KidPanel *m_panel;
    QString m_key;
};
