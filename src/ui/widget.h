#pragma once

#include "ui/media_scope.h"

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

class OverflowLayer;
class OverflowTracker;
class QPainter;

// The base of every painted widget of the kit and of the screens.
//
// Props: a widget's fields live in a nested `struct Props` in the order the
// widget documents them, built with designated initialisers at the call site:
//
//     auto *button = new KidButton({.label = u"好"_s, .kind = KidButtonKind::primary,
//                                   .onTap = [this] { … }}, this);
//
// and a widget offers
//
//     void setProps(Props props)
//     {
//         const Props old = std::exchange(m_props, std::move(props));
//         if (m_props.glow && m_props.label != old.label) startGlow();   // react to a change
//         requestBuild();
//     }
//
// Props hold callbacks, so there is no blanket comparison: setProps compares
// the fields whose change needs a reaction and then asks for a build.
//
// build(): derives children and paint inputs from props and scopes. Repeated
// requestBuild() calls before the event loop turns run build() once;
// ensureBuilt() runs a pending build at once (tests, callers that need
// geometry now), and every pending build runs before the window's next
// frame. A widget's constructor ends with requestBuild().
// A change of the surrounding MediaScope (window size, text scale, reduce
// motion) calls mediaChanged(), which by default requests a build.
//
// Painting: override paint(QPainter &) and call markNeedsPaint() (not
// update()) when something shown changes. paint() draws in the widget's own
// coordinates.
//
// Painting outside the box (ledges, drop shadows, glows, tags over an edge):
// setOverflow(margins) declares how far beyond rect() paint() may draw now;
// a widget reserves only the reach it paints at the moment (a glow's reach
// while it glows). The widget paints its own box as usual; what lies past
// it is painted by overflow layers: transparent, mouse-transparent children
// of the ancestors the painted rectangle reaches into, one per ancestor,
// each stacked directly under that ancestor's child that holds the widget
// and painting only outside that child. So what a widget paints past its box
// is seen above the background of every ancestor (an opaque card or screen
// cannot hide it), above earlier siblings and beneath later ones, at every
// level; layers of one place are stacked in tree order. The layers follow
// the widget's and its ancestors' geometry, visibility, stacking and
// re-parenting. They belong to no layout and take no input: layouts and hit
// tests see only the widget's box. Consequences: call markNeedsPaint() (not
// update()) when something shown changes, and QWidget::grab() of the widget
// alone misses the overflow (use renderPainted()).
//
// The climb stops at an overflow boundary (setOverflowBoundary(): a scene or
// panel that keeps its content's overflow inside), at a widget drawn through
// a graphics effect, at a scroll view's viewport and at the window; overflow
// reaching past it is cut at its edges.
class Widget : public QWidget
{
    Q_OBJECT
public:
    explicit Widget(QWidget *parent = nullptr);
    ~Widget() override;

    void ensureBuilt();
    [[nodiscard]] bool isBuildPending() const { return m_buildPending; }
    // Runs every build still queued, in every widget, with the layout passes
    // they cause, until none is left. Each window runs it before its frames
    // (installed with the first widget), so a frame never shows a page whose
    // widgets are partly built.
    static void buildAllPending();
    // Number of builds run so far (lets tests check coalescing).
    [[nodiscard]] int buildCount() const { return m_buildCount; }

    [[nodiscard]] QMargins overflow() const { return m_overflow; }
    // Schedules a repaint of what paint() draws, overflow included.
    void markNeedsPaint();
    // Schedules a repaint of area only (this widget's coordinates; it may
    // reach into the overflow): for a change that touches part of the picture.
    void markNeedsPaint(const QRect &area);
    // paint() into a transparent image of rect() grown by overflow();
    // the widget's top-left lies at (overflow().left(), overflow().top()).
    [[nodiscard]] QImage renderPainted(qreal devicePixelRatio = 1.0) const;
    // The rectangle that paint() covers, in this widget's coordinates.
    [[nodiscard]] QRect paintedRect() const { return rect().marginsAdded(m_overflow); }

    [[nodiscard]] MediaData media() const { return MediaScope::of(this); }

    // Marks widget as the highest ancestor an overflow layer of a widget
    // inside it may live in (see above).
    static void setOverflowBoundary(QWidget *widget, bool on = true);
    [[nodiscard]] static bool isOverflowBoundary(const QWidget *widget);
    [[nodiscard]] bool reduceMotion() const { return media().reduceMotion; }

protected:
    void requestBuild();
    virtual void build() {}
    virtual void paint(QPainter &painter) { Q_UNUSED(painter); }
    // Runs once, posted to the event loop after the first show event.
    virtual void afterFirstShow() {}
    virtual void mediaChanged() { requestBuild(); }
    void setOverflow(QMargins margins);

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class OverflowLayer;
    friend class OverflowTracker;
    void relinkMedia();

    bool m_buildPending = false;
    int m_buildCount = 0;
    QMargins m_overflow;
    QPointer<OverflowTracker> m_overflowTracker;
    QMetaObject::Connection m_mediaConnection;
};

// Deletes the widget held in slot and puts next there as a shown child of
// owner; with next null the slot stays empty. For a widget that holds one
// replaceable child (a scene's content, a sheet's body).
void replaceChildWidget(QWidget *owner, QPointer<QWidget> &slot, QWidget *next);
