#pragma once

#include "platform/write_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class AppState;
class Router;
class QWidget;

// Tells whoever is in front of the window that the state cannot be saved,
// once per failure and where they are. In the child area (and on the other
// screens a child sees) the guide says a calm line while the parent entry
// carries its attention mark; in the parent area, sign-in and set-up, the
// adult toast names the cause. A failure that changes its cause is told to
// the parent again; one that ends and comes back is a new one.
//
// It also keeps the window from closing over changes that are not on disk:
// closing then waits for a last save, and closes when it landed; when it
// failed the window stays, says why, and the next close leaves without it.
class SaveFailureNotice : public QObject
{
    Q_OBJECT
public:
    // The child's line.
    static const QString kChildLine;  // "故事我先帮你记着，请爸爸妈妈来看一看。"

    // root: where the toasts show and whose window is closed.
    SaveFailureNotice(AppState *state, Router *router, QWidget *root);

    // The parent's toast for a cause, and the message of a quit whose last save failed.
    [[nodiscard]] static QString parentText(WriteFailure cause);
    [[nodiscard]] static QString quitText(WriteFailure cause);
    // Whether a location is a parent's (adult toast) rather than a child's.
    [[nodiscard]] static bool isParentSide(const QString &path);

    // Asked when the window is about to close: true lets it close; false
    // keeps it open while a last save runs (it closes the window itself once
    // the save landed) or after telling that the save failed.
    [[nodiscard]] bool allowClose();

private:
    void tell();
    QCoro::Task<> lastSaveThenClose();

    QPointer<AppState> m_state;
    QPointer<Router> m_router;
    QPointer<QWidget> m_root;
    // The failure the parent side was told of (AppState's serial).
    quint64 m_parentTold = 0;
    // The child side was told of the failure under way.
    bool m_childTold = false;
    bool m_lastSaveRunning = false;
    // A close may leave: the last save landed, or its failure was told.
    bool m_closeAllowed = false;
};
