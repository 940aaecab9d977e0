#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// Waits for a picture to reach the picture cache, at most a given time on
// the project clock. The download goes on after the wait gives up, so the
// picture is still cached for when it is shown.
class PictureWait : public QObject
{
    Q_OBJECT
public:
    static QCoro::Task<> atMost(QString url, int ms);

signals:
    void settled();

private:
    bool m_done = false;
    static QCoro::Task<> fetch(QString url, std::shared_ptr<PictureWait> wait);
    void settle();
};
