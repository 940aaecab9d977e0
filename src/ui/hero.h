#pragma once

#include "ui/curve.h"
#include "ui/overlay_entry.h"

#include <QPixmap>
#include <QPointer>

class AnimationController;

// Shared-element flights between two pages. A widget is tagged with
// Hero::setTag(); during a page change the router calls Hero::fly() with the
// outgoing and the incoming page: for every tag found in both, a snapshot of
// the incoming widget flies in the overlay from the outgoing widget's
// rectangle to the incoming one's (followed as it moves), while both tagged
// widgets are hidden. At the end the flight leaves and the incoming widget
// shows. Under reduce motion (of the incoming page) nothing flies.
class Hero
{
public:
    static void setTag(QWidget *widget, const QString &tag);
    [[nodiscard]] static QString tagOf(const QWidget *widget);
    // The first widget under `page` (page included) carrying `tag`.
    [[nodiscard]] static QWidget *find(QWidget *page, const QString &tag);

    // Starts the flights; returns how many started.
    static int fly(QWidget *fromPage, QWidget *toPage, int durationMs, Curve curve = Curve::fastOutSlowIn());

    Hero() = delete;
};

// One flight, an entry of the overlay; transparent for input.
class HeroFlight : public OverlayEntry
{
    Q_OBJECT
public:
    HeroFlight(QWidget *from, QWidget *to, int durationMs, Curve curve);
    ~HeroFlight() override;

    [[nodiscard]] QString tag() const { return m_tag; }
    // The flying rectangle in overlay coordinates now.
    [[nodiscard]] QRect currentRect() const;
    [[nodiscard]] QRect placement(const QRect &hostRect) const override;
    void start();

signals:
    void landed();

protected:
    void paint(QPainter &painter) override;

private:
    [[nodiscard]] QRectF rectOf(QWidget *widget) const;
    void restore();

    QString m_tag;
    QPointer<QWidget> m_from;
    QPointer<QWidget> m_to;
    QRectF m_fromRect;
    QRectF m_toRect;  // where the target was last seen, once it is released
    QPixmap m_snapshot;
    Curve m_curve;
    AnimationController *m_motion;
};
