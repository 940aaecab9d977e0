// The yardstick of the start-up benchmark: a bare Qt Widgets window with one
// Chinese label, started and measured the same way as the application (it
// prints "first-frame" once its first frame is on screen and, with
// PELLORIA_REPORT_FIRST_FRAME=quit, quits).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {
class FirstFrameReport : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("first-frame\n", stdout);
                    std::fflush(stdout);
                    if (qgetenv("PELLORIA_REPORT_FIRST_FRAME") == "quit")
                        QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_seen = false;
};
}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pelloria"));
    window.resize(1280, 810);
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("你好，小朋友"), &window);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(28);
    label->setFont(font);
    layout->addWidget(label);
    FirstFrameReport report;
    label->installEventFilter(&report);
    window.show();
    return app.exec();
}
