#pragma once

#include "data/collectible.h"
#include "ui/widget.h"

#include <QList>
#include <QPointer>
#include <QString>

class AnimationController;
class GuideBubble;
class KidButton;
class KidHeader;
class KidScene;
class Mascot;
class PaintLayer;
class QGraphicsOpacityEffect;
class StoryBookCover;
class StoryThemeWatch;

// The celebration of a finished book: the guide congratulates the child by
// name, the new book's cover rises with a burst of stars, the first sticker
// earned pops in, and two buttons lead on (listen to it, or put it on the
// shelf). A tap on an empty part completes the celebration at once. Opened
// for a book that is not there, it goes home after its first frame.
class FinishScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kCelebrationMs = 900;

    struct Props
    {
        QString bookId;
        QList<Collectible> collectibles;
    };

    // The four-pointed stars flying out from the cover.
    struct StarBurst
    {
        struct Star
        {
            QPointF centre;
            qreal radius = 0;
            qreal rotation = 0;
            bool cream = false;
            qreal opacity = 0;
        };
        // The stars at burst progress t in an area (none while t ≤ 0 or t ≥ 1).
        [[nodiscard]] static QList<Star> starsAt(double t, QSizeF area);
        [[nodiscard]] static QPainterPath star(QPointF centre, qreal radius, qreal rotation);
        static void paint(QPainter &painter, const QRectF &area, double t, const QColor &color);
    };

    explicit FinishScreen(Props props, QWidget *parent = nullptr);
    ~FinishScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    [[nodiscard]] AnimationController *celebration() const { return m_celebration; }
    [[nodiscard]] double coverProgress() const;
    [[nodiscard]] double stickerProgress() const;
    [[nodiscard]] double burstProgress() const;
    [[nodiscard]] QString line() const;
    [[nodiscard]] KidButton *listenButton() const { return m_listen; }
    [[nodiscard]] KidButton *shelfButton() const { return m_shelf; }
    [[nodiscard]] StoryBookCover *cover() const { return m_cover; }
    [[nodiscard]] QWidget *sticker() const;
    [[nodiscard]] bool bookFound() const { return m_found; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mediaChanged() override;
    void afterFirstShow() override;

private:
    void speakLine();
    void place();
    void tick();
    void navigate(const QString &location);

    Props m_props;
    AnimationController *m_celebration;
    StoryThemeWatch *m_theme;
    bool m_found = false;
    bool m_leaving = false;
    KidScene *m_scene;
    QWidget *m_content;
    KidHeader *m_header = nullptr;
    Mascot *m_mascot = nullptr;
    GuideBubble *m_bubble = nullptr;
    QWidget *m_coverHolder = nullptr;
    StoryBookCover *m_cover = nullptr;
    QGraphicsOpacityEffect *m_coverFade = nullptr;
    PaintLayer *m_burst = nullptr;
    PaintLayer *m_sticker = nullptr;
    KidButton *m_listen = nullptr;
    KidButton *m_shelf = nullptr;
    QRectF m_coverBox;
    QRectF m_stickerBox;
};
