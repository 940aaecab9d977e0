#pragma once

#include "ui/widget.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AnimationController;
class Indeterminate;
class Mascot;
class PaintLayer;
class StoryThemeWatch;
class TapHandler;
class TextBlock;
template<class T>
class Tweened;

// One of the drawing wait's five magic stars: a translucent circle with a
// star or sparkles icon; a tap lights it.
class DrawingWaitStar : public Widget
{
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    static constexpr int kSettleMs = 180;
    inline static const QString kLabel = QStringLiteral("点一下魔法星星，给画笔加星光");

    DrawingWaitStar(int position, std::function<void(int)> onTap, QWidget *parent = nullptr);
    ~DrawingWaitStar() override;
    // The star's scale and opacity move towards these over 180 ms.
    void setTarget(qreal scale, qreal opacity);
    [[nodiscard]] qreal scaleNow() const;
    [[nodiscard]] qreal opacityNow() const;
    [[nodiscard]] int position() const { return m_position; }

protected:
    void paint(QPainter &painter) override;

private:
    int m_position;
    std::function<void(int)> m_onTap;
    TapHandler *m_taps;
    std::unique_ptr<Tweened<qreal>> m_scale;
    std::unique_ptr<Tweened<qreal>> m_opacity;
};

// The picture area while a page is being checked and drawn: the guide at
// work with its glow and brush badge, what is being drawn, a progress bar,
// and five magic stars to tap while waiting (their count feeds the glow).
class DrawingWaitStage : public Widget
{
    Q_OBJECT
public:
    static constexpr int kLoopMs = 2800;
    static constexpr int kLitMs = 700;
    inline static const QString kSlowHeadline = QStringLiteral("还在细细上色，马上就好啦");
    inline static const QString kRedrawHeadline = QStringLiteral("正在重新调色画一张");
    inline static const QString kHeadline = QStringLiteral("正在把你的故事画出来");

    struct Props
    {
        QString note;
        bool slow = false;
        bool redraw = false;
        std::optional<QString> backgroundUrl;
        std::function<void()> onMascotTap;
    };

    explicit DrawingWaitStage(Props props, QWidget *parent = nullptr);
    ~DrawingWaitStage() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    void tapStar(int position);
    [[nodiscard]] int tappedStars() const { return m_tappedStars; }
    [[nodiscard]] QSet<int> litStars() const;
    [[nodiscard]] AnimationController *loop() const { return m_loop; }
    [[nodiscard]] const QList<DrawingWaitStar *> &stars() const { return m_stars; }
    [[nodiscard]] TextBlock *headline() const { return m_headline; }
    [[nodiscard]] TextBlock *noteText() const { return m_note; }
    [[nodiscard]] TextBlock *counter() const { return m_counter; }
    [[nodiscard]] Mascot *guide() const { return m_mascot; }
    // The glow's accent opacity for the taps so far.
    [[nodiscard]] qreal glowOpacity() const;
    [[nodiscard]] static QString headlineFor(bool slow, bool redraw);
    [[nodiscard]] static QString counterFor(int taps);

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    void mediaChanged() override;
    void afterFirstShow() override;

private:
    void syncMotion();
    void tick();
    void place();
    void loadBackground();

    Props m_props;
    AnimationController *m_loop;
    StoryThemeWatch *m_theme;
    int m_tappedStars = 0;
    QList<int> m_lit;  // one entry per running 700 ms timer
    QList<DrawingWaitStar *> m_stars;
    QWidget *m_guideBox;
    PaintLayer *m_glow;
    Mascot *m_mascot;
    PaintLayer *m_badge;
    TextBlock *m_headline;
    QWidget *m_noteCard;
    TextBlock *m_note;
    Indeterminate *m_progress;
    TextBlock *m_counter;
    QImage m_background;
    QString m_backgroundSource;
    int m_backgroundGeneration = 0;
};
