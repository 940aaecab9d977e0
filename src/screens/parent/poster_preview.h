#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

class QWidget;

// The poster's preview on a centred dialog: the title "长图海报预览", the
// picture at the width of a 320 × 440 box that scrolls vertically, and the
// action "关闭". Completes once the dialog is closed.
QCoro::Task<> showPosterPreview(QWidget *context, QByteArray png);
