#pragma once

#include <QString>
#include <QVariant>

class QWidget;

// Small helpers shared by the PIN screens.

// The lavender disc with a lock that heads the PIN set-up card and the gate.
[[nodiscard]] QWidget *pinLockDisc(int size = 64);
// Replaces the location through the navigator above context (nothing without one).
void pinScreenGo(const QWidget *context, const QString &location, const QVariant &extra = {});
// Whether the application state above context has at least one child profile.
[[nodiscard]] bool pinScreenHasChildren(const QWidget *context);
