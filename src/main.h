#pragma once

#include <QCoro/QCoroTask>

class QWidget;

// The library's entry: starts the application inside the host's window.
// The host has created the QApplication and registered the platform plugins.
QCoro::Task<> appMain(QWidget *window);
