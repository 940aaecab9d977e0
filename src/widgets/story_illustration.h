#pragma once

#include "ui/widget.h"

#include <QString>

class AnimationController;
class ArtImage;
class PaintLayer;
class QGraphicsBlurEffect;
class StoryThemeWatch;

// The page picture. With motion (and without reduce motion) each new picture
// pushes in slowly from 1.0 to 1.045 over 700 ms and holds. On a portrait
// phone the picture stands in a 4 : 3 frame over a blurred, dimmed copy of
// itself; elsewhere it fills the area.
class StoryIllustration : public Widget
{
    Q_OBJECT
public:
    static constexpr int kZoomMs = 700;
    static constexpr qreal kZoom = 0.045;

    struct Props
    {
        QString url;
        bool motion = true;
        // Without it the page holds no decoded picture (a page far from the
        // one on show) and draws nothing of it.
        bool holdPicture = true;
        // The picture decodes on the background pool (ArtImage).
        bool decodeInBackground = false;
    };

    explicit StoryIllustration(Props props, QWidget *parent = nullptr);
    ~StoryIllustration() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The scale the picture is shown at now.
    [[nodiscard]] qreal pictureScale() const;
    [[nodiscard]] AnimationController *zoom() const { return m_zoom; }
    [[nodiscard]] bool framed() const;
    // Where the (unscaled) picture stands.
    [[nodiscard]] QRectF pictureRect() const;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    void afterFirstShow() override;
    void mediaChanged() override;

private:
    void sync();
    void place();

    Props m_props;
    bool m_shown = false;
    StoryThemeWatch *m_theme;
    AnimationController *m_zoom = nullptr;
    QWidget *m_backdrop;
    ArtImage *m_blurred;
    PaintLayer *m_shade;
    QWidget *m_frame;
    ArtImage *m_picture;
    PaintLayer *m_frameLine;
};
