#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <optional>

class AccessibilitySettings;
class QWidget;

// What a widget sees of its surroundings: the window size in logical pixels,
// the text scale and the reduce-motion flag.
struct MediaData
{
    QSizeF size;
    double textScale = 1.0;
    bool reduceMotion = false;

    friend bool operator==(const MediaData &, const MediaData &) = default;
};

// Overrides of MediaData for one widget subtree. A scope is a child object of
// the widget it covers; MediaScope::of() walks up the widget parents and
// takes each field from the nearest scope that sets it, falling back to the
// window size and the process-wide defaults. The root widget puts one scope
// over the whole application (clamping the text scale to 2.0); tests put one
// over the widget under test to force a size or reduce motion.
//
// changed() is emitted when this scope's overrides change, when an outer
// scope or the process-wide defaults change, and, for a scope with
// followWindow set, when the window it lives in is resized.
class MediaScope : public QObject
{
    Q_OBJECT
public:
    // The scope attached to `subtree` (created on first call, owned by it).
    static MediaScope *attach(QWidget *subtree);
    // The nearest scope at or above `widget`, or nullptr.
    [[nodiscard]] static MediaScope *nearest(const QWidget *widget);
    // The effective media data for a widget (nullptr: process-wide defaults).
    [[nodiscard]] static MediaData of(const QWidget *widget);
    [[nodiscard]] static bool reduceMotionOf(const QWidget *widget) { return of(widget).reduceMotion; }
    // Reduce motion for any object: the media of its nearest widget ancestor
    // (itself included), else the process-wide default.
    [[nodiscard]] static bool reduceMotionFor(const QObject *object);

    // Process-wide defaults: the platform's reduce-motion and text-scale
    // settings (false and 1.0 until the host reads them).
    static void setPlatformReduceMotion(bool on);
    [[nodiscard]] static bool platformReduceMotion();
    static void setPlatformTextScale(double scale);
    [[nodiscard]] static double platformTextScale();
    // Takes both process-wide values from the platform's settings now and at
    // each of their changes, and starts reading them (settings outlives the
    // process's widgets; a later call replaces the earlier source).
    static void followPlatform(AccessibilitySettings *settings);
    // Emits defaultsChanged() on changes of the process-wide values.
    static QObject *defaultsNotifier();

    void setSize(std::optional<QSizeF> size);
    void setTextScale(std::optional<double> scale);
    // Upper bound on the text scale seen below this scope (the root sets 2.0).
    void setMaxTextScale(std::optional<double> scale);
    void setReduceMotion(std::optional<bool> on);
    // Emit changed() when the window of the covered widget is resized
    // (the root scope does; nested scopes hear it through the chain).
    void setFollowWindow(bool on);

    [[nodiscard]] QWidget *subtree() const;

signals:
    void changed();
    void defaultsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MediaScope(QWidget *subtree);
    ~MediaScope() override;
    void relinkOuter();

    const QWidget *m_covered = nullptr;

    std::optional<QSizeF> m_size;
    std::optional<double> m_textScale;
    std::optional<double> m_maxTextScale;
    std::optional<bool> m_reduceMotion;
    bool m_followWindow = false;
    QPointer<QWidget> m_watchedWindow;
    QPointer<MediaScope> m_outer;
    QMetaObject::Connection m_outerConnection;
};
