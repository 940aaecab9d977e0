/*
 * Renders a small painted widget to an image and checks the probe's readings against coordinates
 * worked out by hand. One grab keeps the ground transparent and another fills it with the widget's
 * window colour, so the same shapes are measured once by alpha and once by difference from a
 * colour. The colour comparison and its text form are checked without a widget.
 */
#include "render_probe.h"
#include "test_runner.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

namespace tst_render_probe {

namespace {
// Paints a red square with a half-transparent blue band below it on a
// transparent ground; its window background is green.
class Sample : public QWidget
{
public:
    Sample()
    {
        resize(60, 40);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0, 255, 0));
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(10, 5, 20, 20), QColor(255, 0, 0));
        painter.fillRect(QRect(10, 30, 40, 5), QColor(0, 0, 255, 128));
    }
};
}  // namespace

class TestRenderProbe : public QObject
{
    Q_OBJECT
private slots:
    void transparentGrab()
    {
        Sample widget;
        const QImage image = RenderProbe::grab(&widget);
        QCOMPARE(image.size(), QSize(60, 40));
        QCOMPARE(image.devicePixelRatio(), 1.0);
        // An empty string from checkPixel means a match, and any other result is the failure
        // message.
        QVERIFY2(RenderProbe::checkPixel(image, {10, 5}, QColor(255, 0, 0)).isEmpty(),
                 qPrintable(RenderProbe::checkPixel(image, {10, 5}, QColor(255, 0, 0))));
        QCOMPARE(RenderProbe::pixel(image, 0, 0).alpha(), 0);
        QVERIFY(RenderProbe::sameColor(RenderProbe::pixel(image, 20, 32), QColor(0, 0, 255, 128)));
        // The square covers x 10 to 29 and y 5 to 24, the band x 10 to 49 and y 30 to 34, so
        // together they span 40 by 30. With a threshold of 255 the band's alpha of 128 drops out.
        QCOMPARE(RenderProbe::opaqueBounds(image), QRect(10, 5, 40, 30));
        QCOMPARE(RenderProbe::opaqueBounds(image, 255), QRect(10, 5, 20, 20));
        QVERIFY(!RenderProbe::pixel(image, 60, 0).isValid());
    }

    void widgetBackgroundGrab()
    {
        Sample widget;
        const QImage image = RenderProbe::grab(&widget, RenderProbe::Background::Widget);
        QVERIFY(RenderProbe::sameColor(RenderProbe::pixel(image, 0, 0), QColor(0, 255, 0)));
        QCOMPARE(RenderProbe::opaqueBounds(image), QRect(0, 0, 60, 40));
        QCOMPARE(RenderProbe::boundsDifferentFrom(image, QColor(0, 255, 0)), QRect(10, 5, 40, 30));
    }

    void colourTolerance()
    {
        // The default tolerance is 2 per channel, alpha included: 102 against 100 passes, while
        // 103, or alpha 250 against 255, does not.
        QVERIFY(RenderProbe::sameColor(QColor(100, 100, 100), QColor(102, 98, 100)));
        QVERIFY(!RenderProbe::sameColor(QColor(100, 100, 100), QColor(103, 100, 100)));
        QVERIFY(!RenderProbe::sameColor(QColor(100, 100, 100, 250), QColor(100, 100, 100)));
        QVERIFY(RenderProbe::sameColor(QColor(100, 100, 100), QColor(110, 100, 100), 10));
        QCOMPARE(RenderProbe::describe(QColor(0x12, 0x34, 0x56)), QStringLiteral("#FF123456"));
    }
};

PELLORIA_TEST(TestRenderProbe)

}  // namespace tst_render_probe

#include "tst_render_probe.moc"
