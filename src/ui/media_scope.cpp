/*
 * Works out the window size, text scale and reduce-motion flag that apply to a widget, from scopes
 * attached to its ancestors and from process-wide defaults. of() walks the parents afresh on each
 * call and caches nothing. Change signals travel separately: each scope that covers a widget
 * listens to the next scope above it, and the outermost to the defaults notifier, so one change
 * passes down the chain as changed(). A listener then has to call of() again, since the signal
 * carries no values.
 */
#include "ui/media_scope.h"

#include "platform/accessibility_settings.h"

#include <QEvent>
#include <QHash>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

bool g_reduceMotion = false;
double g_textScale = 1.0;
// Kept so that a later followPlatform() can cut the link to the earlier settings.
QMetaObject::Connection g_platformFollowing;

// Scopes by the widget they cover. Every widget that asks for its media looks
// at each of its ancestors, so this is a hash rather than a dynamic property
// (looking one up by name searches the class's properties first).
QHash<const QWidget *, MediaScope *> &scopesByWidget()
{
    static QHash<const QWidget *, MediaScope *> scopes;
    return scopes;
}

MediaScope *mediaScopeScopeOn(const QWidget *widget)
{
    // Gives nullptr for a widget without a scope, as value() returns a default-constructed pointer
    // for an absent key.
    return scopesByWidget().value(widget);
}

}  // namespace

QObject *MediaScope::defaultsNotifier()
{
    // A scope with no subtree is never handed out; it only carries the signal.
    static MediaScope *notifier = new MediaScope(nullptr);
    return notifier;
}

MediaScope::MediaScope(QWidget *subtree)
    : QObject(subtree)
{
    // The notifier must stop here: relinkOuter() would call defaultsNotifier() again while its
    // static is still being initialised.
    if (!subtree)
        return;
    // Remembered as the hash key, so the destructor can remove the entry without asking for the
    // parent, which may itself be going away.
    m_covered = subtree;
    scopesByWidget().insert(subtree, this);
    relinkOuter();
    // Re-parenting the subtree changes which scopes lie above it.
    subtree->installEventFilter(this);
}

// The covered widget deletes its scope as it goes, so no entry outlives it.
MediaScope::~MediaScope()
{
    if (m_covered)
        scopesByWidget().remove(m_covered);
}

MediaScope *MediaScope::attach(QWidget *subtree)
{
    if (!subtree)
        return nullptr;
    // Keeps one scope to a widget; a second insert would replace the first in the hash.
    if (MediaScope *existing = mediaScopeScopeOn(subtree))
        return existing;
    return new MediaScope(subtree);
}

QWidget *MediaScope::subtree() const
{
    return qobject_cast<QWidget *>(parent());
}

MediaScope *MediaScope::nearest(const QWidget *widget)
{
    // parentWidget() also crosses window borders, so a dialog with a parent widget finds the
    // scopes above that parent.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (MediaScope *scope = mediaScopeScopeOn(w))
            return scope;
    }
    return nullptr;
}

void MediaScope::relinkOuter()
{
    // Drops the old link first, or a moved scope would still hear its former ancestors.
    QObject::disconnect(m_outerConnection);
    QWidget *covered = subtree();
    // The search starts at the parent, because from the covered widget it would find this very
    // scope.
    m_outer = covered ? nearest(covered->parentWidget()) : nullptr;
    // The outermost scope hears the process-wide defaults; inner ones hear them through it.
    if (m_outer)
        m_outerConnection = connect(m_outer, &MediaScope::changed, this, &MediaScope::changed);
    else
        m_outerConnection = connect(static_cast<MediaScope *>(defaultsNotifier()), &MediaScope::defaultsChanged, this,
                                    &MediaScope::changed);
}

MediaData MediaScope::of(const QWidget *widget)
{
    MediaData data;
    std::optional<QSizeF> size;
    std::optional<double> textScale;
    std::optional<bool> reduce;
    double maxScale = std::numeric_limits<double>::infinity();
    // The walk goes from the inside out, so the first value met for a field wins. The maximum
    // differs: the smallest on the way counts, and an inner scope cannot loosen an outer bound.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        MediaScope *scope = mediaScopeScopeOn(w);
        if (!scope)
            continue;
        if (!size && scope->m_size)
            size = scope->m_size;
        if (!textScale && scope->m_textScale)
            textScale = scope->m_textScale;
        if (!reduce && scope->m_reduceMotion)
            reduce = scope->m_reduceMotion;
        if (scope->m_maxTextScale)
            maxScale = std::min(maxScale, *scope->m_maxTextScale);
    }
    // A null widget with no scope leaves the size as a default QSizeF, which is invalid.
    if (size)
        data.size = *size;
    else if (widget)
        data.size = QSizeF(widget->window()->size());
    // The bound applies to the defaults too: a platform scale of 2.5 under a maximum of 2.0 gives
    // 2.0, while an override of 1.3 stays 1.3.
    data.textScale = std::min(textScale.value_or(g_textScale), maxScale);
    data.reduceMotion = reduce.value_or(g_reduceMotion);
    return data;
}

bool MediaScope::reduceMotionFor(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent()) {
        if (o->isWidgetType())
            return of(static_cast<const QWidget *>(o)).reduceMotion;
    }
    return g_reduceMotion;
}

void MediaScope::followPlatform(AccessibilitySettings *settings)
{
    QObject::disconnect(g_platformFollowing);
    // Null only stops the following; the values last taken stay in force.
    if (!settings)
        return;
    const auto take = [settings] {
        const AccessibilitySettings::Values values = settings->values();
        setPlatformReduceMotion(values.reduceMotion);
        setPlatformTextScale(values.textScale);
    };
    // Connected before start(), so a change reported while the settings start is not missed.
    g_platformFollowing = connect(settings, &AccessibilitySettings::changed, defaultsNotifier(), take);
    take();
    settings->start();
}

void MediaScope::setPlatformReduceMotion(bool on)
{
    if (g_reduceMotion == on)
        return;
    // Stored before the signal, so listeners that call of() read the new value.
    g_reduceMotion = on;
    emit static_cast<MediaScope *>(defaultsNotifier())->defaultsChanged();
}

bool MediaScope::platformReduceMotion()
{
    return g_reduceMotion;
}

void MediaScope::setPlatformTextScale(double scale)
{
    if (g_textScale == scale)
        return;
    g_textScale = scale;
    emit static_cast<MediaScope *>(defaultsNotifier())->defaultsChanged();
}

double MediaScope::platformTextScale()
{
    return g_textScale;
}

// Like the three setters after it, an empty optional removes the override, and the field then
// comes from the next scope out or its fallback. Setting an equal value emits nothing.
void MediaScope::setSize(std::optional<QSizeF> size)
{
    if (m_size == size)
        return;
    m_size = size;
    emit changed();
}

void MediaScope::setTextScale(std::optional<double> scale)
{
    if (m_textScale == scale)
        return;
    m_textScale = scale;
    emit changed();
}

void MediaScope::setMaxTextScale(std::optional<double> scale)
{
    if (m_maxTextScale == scale)
        return;
    m_maxTextScale = scale;
    emit changed();
}

void MediaScope::setReduceMotion(std::optional<bool> on)
{
    if (m_reduceMotion == on)
        return;
    m_reduceMotion = on;
    emit changed();
}

void MediaScope::setFollowWindow(bool on)
{
    m_followWindow = on;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = nullptr;
    if (on && subtree()) {
        m_watchedWindow = subtree()->window();
        if (m_watchedWindow != subtree())
            m_watchedWindow->installEventFilter(this);
    }
}

bool MediaScope::eventFilter(QObject *watched, QEvent *event)
{
    // By the time ParentChange arrives the new parent is in place, so relinkOuter() finds the new
    // ancestors. changed() goes out even if the media stay equal.
    if (watched == subtree() && event->type() == QEvent::ParentChange) {
        relinkOuter();
        if (m_followWindow)
            setFollowWindow(true);
        emit changed();
    } else if (m_followWindow && event->type() == QEvent::Resize
               && (watched == m_watchedWindow || (watched == subtree() && subtree()->isWindow()))) {
        emit changed();
    }
    return QObject::eventFilter(watched, event);
}
