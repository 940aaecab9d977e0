#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// Announcements to assistive technologies. Qt 6.4 has no announcement
// event, so the announcer keeps a record of what was announced (tests read
// it) and, when an assistive technology is active, raises an Alert and a
// name change on a hidden live-region label of the context's window.
class Announcer : public QObject
{
    Q_OBJECT
public:
    struct Announcement
    {
        QString text;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        // True for a live region's changed label, false for an explicit announce().
        bool liveRegion = false;
    };

    static Announcer &instance();

    void announce(QWidget *context, const QString &text, Qt::LayoutDirection direction = Qt::LeftToRight);
    // Used by Semantics for live regions.
    void liveRegionChanged(QWidget *context, const QString &text);

    [[nodiscard]] const QList<Announcement> &record() const { return m_record; }
    [[nodiscard]] QStringList texts() const;
    void clearRecord() { m_record.clear(); }

signals:
    void announced(const QString &text);

private:
    Announcer() = default;
    void add(QWidget *context, Announcement announcement);
    QList<Announcement> m_record;
};
