#pragma once

#include <functional>

class QWidget;

// Runs `fn` once, after the first time `widget` is shown: queued behind the
// show, so the first frame has been laid out and requested. Nothing runs if
// the widget is destroyed first. Safe to call before the widget is shown or
// after (then it runs on the next show).
void runAfterFirstShow(QWidget *widget, std::function<void()> fn);
