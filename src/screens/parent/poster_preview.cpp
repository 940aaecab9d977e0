#include "screens/parent/poster_preview.h"

QCoro::Task<> showPosterPreview(QWidget *context, QByteArray png)
{
    Q_UNUSED(context);
    Q_UNUSED(png);
    co_return;
}
