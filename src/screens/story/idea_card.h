#pragma once

#include "theme/tokens.h"
#include "ui/widget.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AnimationController;
class FlowLayout;
class IdeaArtIcon;
class TapHandler;
class TextBlock;
template<class T>
class Tweened;

// One tappable card of the story panel's choices (an idea or a title): a
// sticker of its colour holding a picture (the book's cover when given, else
// the idea's drawn badge) over the label. While the guide reads it aloud it is
// lifted, enlarged and glowing, breathing gently; a card not being read while
// another is fades and shrinks. Under reduce motion nothing moves: a
// highlighted card is drawn in its end state and nothing tilts or shrinks.
class IdeaCard : public Widget
{
    Q_OBJECT
public:
    static constexpr int kPopMs = 480;
    static constexpr int kPopReverseMs = 260;
    static constexpr int kBreathMs = 700;
    static constexpr int kDimMs = 260;
    static constexpr int kPressMs = 90;

    struct Props
    {
        QString emoji;
        QString label;
        QColor color;
        qreal tilt = 0;  // radians
        qreal iconSize = 34;
        bool compact = false;
        std::function<void()> onTap;
        bool highlighted = false;
        bool dimmed = false;
        std::optional<QString> cover;
    };

    explicit IdeaCard(Props props, QWidget *parent = nullptr);
    ~IdeaCard() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The lift now: 0 at rest, 1 fully highlighted (past 1 while overshooting).
    [[nodiscard]] qreal lift() const;
    [[nodiscard]] qreal opacityNow() const;
    [[nodiscard]] qreal scaleNow() const;
    [[nodiscard]] qreal rotationNow() const;
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    [[nodiscard]] AnimationController *pop() const { return m_pop; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void mediaChanged() override;

private:
    void tap();
    void syncHighlight(bool animate);
    void loadCover();
    [[nodiscard]] qreal pictureHeight() const;
    [[nodiscard]] qreal labelSize() const;

    Props m_props;
    bool m_pressed = false;
    AnimationController *m_pop;
    AnimationController *m_breath;
    std::unique_ptr<Tweened<qreal>> m_dimOpacity;
    std::unique_ptr<Tweened<qreal>> m_dimScale;
    std::unique_ptr<Tweened<qreal>> m_press;
    TapHandler *m_taps;
    IdeaArtIcon *m_icon;  // hidden; rendered into the card
    QImage m_cover;
    QString m_coverSource;
    int m_coverGeneration = 0;
};

// The choice cards of the story panel under their headline: one large row
// (the youngest children's cards, the titles) or a centred wrap. The gaps of
// the large row widen while a card is being read aloud.
class StoryChoices : public Widget
{
    Q_OBJECT
public:
    static constexpr int kGapMs = 220;
    inline static const QList<QColor> kPalette{T::kSun, T::kMint, T::kSky, T::kBlush, T::kLilac};

    struct Item
    {
        QString emoji;
        QString text;
    };

    struct Props
    {
        QString title;
        QList<Item> items;
        std::function<void(const QString &)> onPick;
        bool large = false;
        std::optional<QString> cover;
        std::optional<QString> highlighted;
    };

    explicit StoryChoices(Props props, QWidget *parent = nullptr);
    ~StoryChoices() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] const QList<IdeaCard *> &cards() const { return m_cards; }
    [[nodiscard]] TextBlock *headline() const { return m_title; }
    [[nodiscard]] qreal gap() const;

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
    QList<IdeaCard *> m_cards;
    std::unique_ptr<Tweened<qreal>> m_gap;
};
