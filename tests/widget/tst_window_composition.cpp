// The window-composition helper itself: a control hidden under an opaque
// sibling is reported, one under a toast is not, the picture is saved.
#include "ui/kid_toast.h"
#include "ui/overlay_host.h"
#include "widgets/adult_button.h"
#include "window_composition.h"

#include "test_runner.h"

#include <QFileInfo>
#include <QPainter>
#include <QTest>

namespace tst_window_composition {

namespace {

// An opaque plain panel, standing for a card drawn over a control.
class OpaquePanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The colour has no alpha, so the fill replaces every pixel beneath the panel's rect.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x30, 0x60, 0x90)); }
};

}  // namespace

class TestWindowComposition : public QObject
{
    Q_OBJECT
private slots:
    void hiddenControlIsNamed_data()
    {
        QTest::addColumn<bool>("covered");
        QTest::newRow("free") << false;
        QTest::newRow("under an opaque panel") << true;
    }

    void hiddenControlIsNamed()
    {
        QFETCH(bool, covered);
        QWidget window;
        window.resize(400, 300);
        auto *button = new AdultButton({.label = QStringLiteral("保存"), .onTap = [] {}}, &window);
        button->setGeometry(40, 40, 200, 56);
        // Made after the button, so it stacks above it: with both under one parent, the later
        // sibling paints last.
        auto *panel = new OpaquePanel(&window);
        // The button spans x 40..239 and y 40..95. The first rect, x 20..279 and y 20..119, holds
        // it entirely; the second starts at y 160, well below it.
        panel->setGeometry(covered ? QRect(20, 20, 260, 100) : QRect(20, 160, 260, 100));
        window.show();

        const ComposedWindow composed = composeWindow(&window, QStringLiteral("selftest.covered.%1").arg(covered));
        // One in both rows: a covered button still counts as checked, and the panel is no control.
        QCOMPARE(composed.controlsChecked, 1);
        QCOMPARE(composed.allControlsShow(), !covered);
        QVERIFY(QFileInfo(composed.path).isFile());
        QCOMPARE(composed.image.size(), window.size());
        if (covered) {
            // A failed compare leaves the test here, so first() below never runs on an empty list.
            QCOMPARE(composed.unseen.size(), 1);
            QCOMPARE(composed.unseen.first().name, QStringLiteral("保存"));
            QCOMPARE(composed.unseen.first().rect.topLeft(), QPoint(40, 40));
            QVERIFY(composed.failureMessage().contains(QStringLiteral("AdultButton \"保存\"")));
        }
    }

    void overlayMeantToCoverIsTolerated()
    {
        QWidget window;
        window.resize(400, 300);
        auto *button = new AdultButton({.label = QStringLiteral("保存"), .onTap = [] {}}, &window);
        button->setGeometry(60, 220, 280, 60);
        window.show();
        showKidToast(&window, QStringLiteral("已经保存好啦，可以继续讲下一个故事了"));
        // Without this, a toast that failed to appear would let the composition pass with nothing
        // shown over the window.
        QCOMPARE(OverlayHost::of(&window)->entriesOf<KidToast>().size(), 1);
        QVERIFY_COMPOSED(&window, QStringLiteral("selftest.toast"));
    }

    void hiddenControlIsNotJudged()
    {
        QWidget window;
        window.resize(300, 200);
        auto *hidden = new AdultButton({.label = QStringLiteral("隐藏")}, &window);
        hidden->setGeometry(10, 10, 200, 56);
        // An explicit hide outlasts the parent's show(), which shows only children not hidden this
        // way.
        hidden->hide();
        auto *panel = new OpaquePanel(&window);
        // Covers the whole window, so the button would be reported as unseen if it were judged at
        // all.
        panel->setGeometry(window.rect());
        window.show();
        const ComposedWindow composed = composeWindow(&window, QStringLiteral("selftest.hidden"));
        // The count tells a skipped button from one that was checked and found showing; the next
        // check alone would accept both.
        QCOMPARE(composed.controlsChecked, 0);
        QVERIFY(composed.allControlsShow());
    }
};

PELLORIA_TEST(TestWindowComposition)

}  // namespace tst_window_composition

#include "tst_window_composition.moc"
