/*
 * Collects announcements and live region changes in one record and signals each to listeners. Both
 * public entry points go through add(), which raises an accessibility alert only for explicit
 * announcements.
 */
#include "ui/announcer.h"

#include <QAccessible>
#include <QWidget>

namespace {

// A hidden label per window that carries the last announcement, so that an
// active assistive technology has an object to read it from.
QWidget *liveLabelOf(QWidget *context)
{
    QWidget *window = context->window();
    // Found again by object name among direct children, so each window reuses a single label.
    auto *label = window->findChild<QWidget *>(QStringLiteral("announcerLiveRegion"), Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QWidget(window);
        label->setObjectName(QStringLiteral("announcerLiveRegion"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setGeometry(0, 0, 1, 1);
        label->hide();
    }
    return label;
}

}  // namespace

Announcer &Announcer::instance()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static Announcer *announcer = new Announcer;
    return *announcer;
}

void Announcer::announce(QWidget *context, const QString &text, Qt::LayoutDirection direction)
{
    add(context, Announcement{text, direction, false});
}

void Announcer::liveRegionChanged(QWidget *context, const QString &text)
{
    add(context, Announcement{text, Qt::LeftToRight, true});
}

void Announcer::add(QWidget *context, Announcement announcement)
{
    // Dropping the oldest entry first caps the record at 500.
    if (m_record.size() >= 500)
        m_record.removeFirst();
    m_record.append(announcement);
    if (context && !announcement.liveRegion && QAccessible::isActive()) {
        QWidget *label = liveLabelOf(context);
        // The name is set before the alert goes out, so a reader answering it finds the new text.
        label->setAccessibleName(announcement.text);
        QAccessibleEvent alert(label, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    emit announced(announcement.text);
}

QStringList Announcer::texts() const
{
    QStringList out;
    for (const auto &a : m_record)
        out << a.text;
    return out;
}
