#pragma once

#include "data/story_seed.h"
#include "ui/widget.h"

#include <QList>

#include <functional>

class KidButton;
class StorySessionController;
class TapHandler;
class TextBlock;

// One guided story opening: a cream sticker card with the seed's picture, its
// small label and its title. Without onTap it is disabled.
class StorySeedCard : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        StorySeed seed{StorySeed::Value::adventure};
        bool compact = false;
        std::function<void()> onTap;
    };

    explicit StorySeedCard(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The card's height at a width.
    [[nodiscard]] int heightAt(int width) const;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    void tap();
    [[nodiscard]] qreal pictureHeight(qreal width) const;

    Props m_props;
    TapHandler *m_taps;
    QImage m_picture;
    bool m_pressed = false;
};

// The openings of a fresh free story: the headline (with "换一组" for a
// younger child) and the visible seed cards, two in a row for a younger
// child, three for an older one.
class StorySeedChoices : public Widget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 660;

    struct Props
    {
        StorySessionController *controller = nullptr;
    };

    explicit StorySeedChoices(Props props, QWidget *parent = nullptr);
    void setProps(Props props);

    [[nodiscard]] TextBlock *headline() const { return m_title; }
    [[nodiscard]] KidButton *rotateButton() const { return m_rotate; }
    [[nodiscard]] const QList<StorySeedCard *> &cards() const { return m_cards; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;

    Props m_props;
    TextBlock *m_title;
    KidButton *m_rotate;
    QList<StorySeedCard *> m_cards;
};
