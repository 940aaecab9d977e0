#pragma once

#include "data/model_enums.h"
#include "screens/child/home_parts.h"
#include "theme/story_theme.h"
#include "ui/modal_dialog.h"

#include <QList>

class ArtImage;
class KidIcon;
class QGridLayout;
class QScrollArea;
class RoundButton;
class TextBlock;

// What the theme picker closes with.
struct ThemeChoice
{
    StoryTheme theme;
    ArtStyle style = ArtStyle::watercolor;
    bool operator==(const ThemeChoice &) const = default;
};

// One story theme in the picker: its scene with the partner in front, a
// tick when chosen, and its title, partner and tagline below.
class ThemeCard : public HomeTappable
{
    Q_OBJECT
public:
    struct Props
    {
        StoryTheme theme;
        bool selected = false;
        bool compact = false;
        std::function<void()> onTap;
    };

    // Width : height of the scene picture.
    static constexpr qreal kArtRatio = 1.75;

    explicit ThemeCard(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] static QString semanticLabel(StoryTheme theme);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QRectF artRect(qreal width) const;
    void place();

    Props m_props;
    ArtImage *m_art;
    ArtImage *m_partner;
    KidIcon *m_tick;
    TextBlock *m_title;
    TextBlock *m_partnerName;
    TextBlock *m_tagline;
};

// One art style in the picker: "label · note", chosen or not.
class StyleChip : public HomeTappable
{
    Q_OBJECT
public:
    struct Props
    {
        ArtStyle style = ArtStyle::watercolor;
        bool selected = false;
        std::function<void()> onTap;
    };

    explicit StyleChip(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] static QString text(ArtStyle style);

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    TextBlock *m_text;
};

// The theme picker shown in a dialog: the four themes and the art styles.
// A card closes it with (that theme, the picker's style); the close button
// closes it with (the theme it opened with, the picker's style); a chip only
// changes the picker's style.
class ThemePicker : public Widget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;
    // Under this width the cards stand two to a row and compact.
    static constexpr int kCompactBelow = 480;
    static constexpr double kMaxTextScale = 1.3;

    struct Props
    {
        StoryTheme theme;
        ArtStyle style = ArtStyle::watercolor;
        DialogHandle<ThemeChoice> dialog{nullptr};
    };

    explicit ThemePicker(Props props, QWidget *parent = nullptr);

    [[nodiscard]] StoryTheme theme() const { return m_theme; }
    [[nodiscard]] ArtStyle style() const { return m_style; }
    [[nodiscard]] QList<ThemeCard *> cards() const { return m_cards; }
    [[nodiscard]] QList<StyleChip *> chips() const { return m_chips; }
    [[nodiscard]] RoundButton *closeButton() const { return m_close; }
    [[nodiscard]] bool compact() const { return m_compact; }

    void chooseTheme(StoryTheme theme);
    void chooseStyle(ArtStyle style);
    void closeWithCurrent();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangeCards();

    Props m_props;
    StoryTheme m_theme;
    ArtStyle m_style;
    bool m_compact = false;
    bool m_arranged = false;
    QScrollArea *m_scroll;
    QWidget *m_body;
    QGridLayout *m_grid;
    RoundButton *m_close;
    QList<ThemeCard *> m_cards;
    QList<StyleChip *> m_chips;
};
