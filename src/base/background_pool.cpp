#include "base/background_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

void backgroundPoolDrain()
{
    BackgroundPool::instance()->waitForDone();
}

}  // namespace

QThreadPool *BackgroundPool::instance()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        // Half the cores at most: the rest stay with the UI thread and
        // Qt's own pool.
        made->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        made->setObjectName(QStringLiteral("background"));
        if (QCoreApplication::instance())
            qAddPostRoutine(&backgroundPoolDrain);
        return made;
    }();
    return pool;
}
