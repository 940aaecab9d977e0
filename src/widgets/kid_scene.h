#pragma once

#include "theme/story_theme.h"
#include "ui/tweened.h"
#include "ui/widget.h"
#include "widgets/story_theme_ambience.h"

#include <QMarginsF>
#include <QPointer>
#include <QString>

#include <optional>

class CrossFade;
class PaintLayer;
class StoryThemeWatch;

// The scene backgrounds a child screen chooses among.
enum class SceneBg { nightWash, home, story, plain };
// "SceneBg." followed by the value name.
[[nodiscard]] QString sceneBgText(SceneBg bg);

// The full-screen frame of a child screen: the story theme's picture (or the
// bedtime room) under a dark gradient, cross-faded on a change of picture
// (260 ms, none under reduce motion); on home backgrounds a burst of theme
// lights above it; and the content inside padding that follows the layout
// class, with the text scale held at maxTextScale. Takes ownership of the
// content.
class KidScene : public Widget
{
    Q_OBJECT
public:
    static constexpr int kBackdropFadeMs = 260;
    static constexpr int kSurfaceMs = 200;

    struct Props
    {
        QWidget *child = nullptr;
        SceneBg bg = SceneBg::plain;
        std::optional<QMarginsF> padding;
        qreal maxTextScale = 1.3;
        // The burst of theme lights on home backgrounds; off for a scene that
        // only stands in for the page coming on top of it.
        bool lights = true;
    };

    // What the backdrop shows for a background and theme.
    struct Backdrop
    {
        QString key;
        QList<QColor> colors;
        QList<qreal> stops;
    };
    [[nodiscard]] static Backdrop backdropFor(SceneBg bg, StoryTheme theme);
    // Starts decoding, on the thread pool, the picture that a scene of this
    // background and theme and of `size` (device-independent pixels) will
    // paint: a page built meanwhile finds it ready, or nearly so.
    static void prepareBackdrop(SceneBg bg, StoryTheme theme, QSize size, qreal dpr);
    // How many backdrop pictures were decoded so far (one per key and pixel
    // size). A decoded backdrop is shared by the scenes that paint it and
    // goes with the last of them.
    [[nodiscard]] static int backdropDecodeCount();
    [[nodiscard]] static QColor surfaceFor(SceneBg bg, StoryTheme theme);

    explicit KidScene(Props props, QWidget *parent = nullptr);
    ~KidScene() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] StoryTheme theme() const;
    [[nodiscard]] QString backdropKey() const { return m_backdropKey; }
    [[nodiscard]] QMarginsF contentPadding() const;
    [[nodiscard]] CrossFade *backdropSwitcher() const { return m_switcher; }
    // The ambience layer, when one is shown.
    [[nodiscard]] StoryThemeAmbience *ambience() const { return m_ambience; }

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    Props m_props;
    QPointer<QWidget> m_child;
    StoryThemeWatch *m_theme;
    CrossFade *m_switcher;
    QPointer<PaintLayer> m_backdrop;
    QString m_backdropKey;
    QPointer<StoryThemeAmbience> m_ambience;
    Tweened<QColor> m_surface;
};
