#include "fake_clock.h"

#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/overflow_layer_p.h"
#include "ui/widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <vector>

namespace tst_widget_base {

namespace {

// A box that paints a red body and a blue "ledge" 6 px below its box.
class LedgeBox : public Widget
{
public:
    struct Props
    {
        QString label;
        int depth = 6;
    };
    explicit LedgeBox(Props props, QWidget *parent = nullptr)
        : Widget(parent)
        , m_props(std::move(props))
    {
        setFixedSize(40, 20);
        requestBuild();
    }
    void setProps(Props props)
    {
        const Props old = std::exchange(m_props, std::move(props));
        if (old.label != m_props.label)
            ++labelChanges;
        requestBuild();
    }
    int labelChanges = 0;
    int firstShows = 0;
    int mediaChanges = 0;

protected:
    void build() override { setOverflow(QMargins(0, 0, 0, m_props.depth)); }
    void paint(QPainter &p) override
    {
        p.fillRect(QRect(0, m_props.depth, width(), height()), Qt::blue);
        p.fillRect(rect(), Qt::red);
    }
    void afterFirstShow() override { ++firstShows; }
    void mediaChanged() override
    {
        ++mediaChanges;
        Widget::mediaChanged();
    }

private:
    Props m_props;
};

// Makes a LedgeBox child in its build: a page whose parts build a turn later.
class NestBox : public Widget
{
public:
    explicit NestBox(QWidget *parent = nullptr)
        : Widget(parent)
    {
        resize(60, 40);
        requestBuild();
    }
    QPointer<LedgeBox> inner;

protected:
    void build() override
    {
        if (!inner) {
            inner = new LedgeBox({}, this);
            inner->show();
        }
    }
};

// Closes a window from its build, as a popup's owner may.
class ClosingBox : public Widget
{
public:
    QPointer<QWidget> closes;
    void askForBuild() { requestBuild(); }

protected:
    void build() override { delete closes.data(); }
};

}  // namespace

class TestWidgetBase : public QObject
{
    Q_OBJECT
private slots:
    void buildsCoalesce()
    {
        LedgeBox box({.label = QStringLiteral("a")});
        QVERIFY(box.isBuildPending());
        box.setProps({.label = QStringLiteral("b")});
        box.setProps({.label = QStringLiteral("c"), .depth = 4});
        QCOMPARE(box.labelChanges, 2);
        QCOMPARE(box.buildCount(), 0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(box.buildCount(), 1);
        QCOMPARE(box.overflow(), QMargins(0, 0, 0, 4));
    }

    // A window's frame comes after the builds still queued, and after those
    // that they ask for: it never shows a part whose build is waiting.
    void queuedBuildsRunBeforeTheFrame()
    {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = new NestBox(&window);
        page->show();
        QVERIFY(page->isBuildPending());

        window.repaint();
        QVERIFY(!page->isBuildPending());
        QVERIFY(page->inner);
        QCOMPARE(page->inner->buildCount(), 1);
        QCOMPARE(page->inner->overflow(), QMargins(0, 0, 0, 6));
    }

    // A build run before a window's frame that closes that window: the frame
    // goes with it.
    void buildThatClosesTheWindowBeforeItsFrame()
    {
        auto *popup = new QWidget;
        popup->resize(80, 60);
        popup->show();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QPointer<QWidget> shown(popup);
        ClosingBox closer;
        closer.closes = popup;
        // The build is asked for while the popup's repaint waits in the queue,
        // so that it runs at the popup's frame.
        QMetaObject::invokeMethod(
            &closer, [&closer] { closer.askForBuild(); }, Qt::QueuedConnection);
        popup->update();
        QTRY_VERIFY(shown.isNull());
    }

    void overflowPaintsOutsideTheBoxButLayoutsIgnoreIt()
    {
        QWidget window;
        window.resize(200, 100);
        window.setStyleSheet(QStringLiteral("background: white"));
        window.setAutoFillBackground(true);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(0);
        auto *a = new LedgeBox({.label = QStringLiteral("a")});
        auto *b = new LedgeBox({.label = QStringLiteral("b")});
        row->addWidget(a, 0, Qt::AlignTop);
        row->addWidget(b, 0, Qt::AlignTop);
        row->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        a->ensureBuilt();
        b->ensureBuilt();
        QCoreApplication::processEvents();

        // Layout: boxes touch, the ledge takes no room.
        QCOMPARE(a->geometry(), QRect(10, 10, 40, 20));
        QCOMPARE(b->geometry(), QRect(50, 10, 40, 20));
        // Hit test: the ledge area belongs to the window, not to the box.
        QCOMPARE(window.childAt(20, 33), nullptr);
        QCOMPARE(window.childAt(20, 25), a);

        const QImage shot = window.grab().toImage();
        QCOMPARE(shot.pixelColor(20, 20), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(20, 33), QColor(Qt::blue));   // 3 px below the box
        QCOMPARE(shot.pixelColor(20, 37), QColor(Qt::white));  // past the ledge

        // The layer follows the box when it moves and hides with it.
        row->setContentsMargins(30, 10, 10, 10);
        QCoreApplication::processEvents();
        QCOMPARE(a->geometry().topLeft(), QPoint(30, 10));
        QCOMPARE(window.grab().toImage().pixelColor(40, 33), QColor(Qt::blue));
        b->hide();
        QCoreApplication::processEvents();
        QCOMPARE(window.grab().toImage().pixelColor(80, 33), QColor(Qt::white));

        // renderPainted covers the overflow too.
        const QImage own = a->renderPainted();
        QCOMPARE(own.size(), QSize(40, 26));
        QCOMPARE(own.pixelColor(5, 23), QColor(Qt::blue));
    }

    void tightParentHandsOverflowToAnAncestor()
    {
        QWidget window;
        window.resize(100, 100);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        auto *tight = new QWidget(&window);
        tight->setGeometry(10, 10, 40, 20);
        auto *box = new LedgeBox({}, tight);
        box->move(0, 0);
        box->ensureBuilt();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QCOMPARE(window.grab().toImage().pixelColor(20, 33), QColor(Qt::blue));
        tight->move(40, 40);
        QCoreApplication::processEvents();
        QCOMPARE(window.grab().toImage().pixelColor(50, 63), QColor(Qt::blue));
        QCOMPARE(window.grab().toImage().pixelColor(20, 33), QColor(Qt::white));

        // A window that stretches all its children over itself does not keep the layer there.
        auto *layer = window.findChild<QWidget *>(QStringLiteral("overflowLayer"));
        QVERIFY(layer);
        const QRect before = layer->geometry();
        layer->setGeometry(window.rect());
        QCoreApplication::processEvents();
        QCOMPARE(layer->geometry(), before);
    }

    // What a widget paints past its box shows above every ancestor's opaque
    // background, beneath later siblings and above earlier ones, and follows
    // moves, resizes and show/hide of the ancestors in between.
    void overflowShowsAboveOpaqueAncestors()
    {
        QWidget window;
        window.resize(300, 200);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        const auto opaque = [](QWidget *parent, QColor colour, QRect geometry) {
            auto *w = new QWidget(parent);
            w->setAutoFillBackground(true);
            w->setPalette(QPalette(colour));
            w->setGeometry(geometry);
            return w;
        };
        auto *card = opaque(&window, Qt::green, QRect(20, 20, 200, 150));
        opaque(card, Qt::gray, QRect(20, 75, 40, 10));  // an earlier sibling of inner
        auto *inner = opaque(card, Qt::yellow, QRect(10, 10, 120, 60));
        opaque(card, Qt::black, QRect(60, 60, 60, 40));  // a later one
        // The box paints red on itself and blue 40..60 below its top: the
        // blue lies partly inside inner, partly on the card beyond it.
        auto *box = new LedgeBox({.depth = 40}, inner);
        box->move(10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->ensureBuilt();
        QCoreApplication::processEvents();
        const auto at = [&](int x, int y) { return window.grab().toImage().pixelColor(x, y); };

        // Box at (40, 40) in the window, blue over y 80..99.
        QCOMPARE(at(45, 45), QColor(Qt::red));
        QCOMPARE(at(45, 85), QColor(Qt::blue));   // inside the opaque inner widget
        QCOMPARE(at(45, 97), QColor(Qt::blue));   // past it: over the card and the earlier sibling
        QCOMPARE(at(45, 102), QColor(Qt::gray));  // past the paint: the earlier sibling

        // The later sibling covers it.
        box->move(30, 10);  // blue x 60..99
        QCoreApplication::processEvents();
        QCOMPARE(at(65, 95), QColor(Qt::blue));
        QCOMPARE(at(85, 85), QColor(Qt::black));
        QCOMPARE(at(85, 95), QColor(Qt::black));

        // The card moves and grows; inner hides and shows again.
        box->move(10, 10);
        card->setGeometry(60, 10, 220, 170);  // box at (80, 30), blue y 70..89
        QCoreApplication::processEvents();
        QCOMPARE(at(85, 75), QColor(Qt::blue));
        QCOMPARE(at(85, 82), QColor(Qt::blue));
        inner->hide();
        QCoreApplication::processEvents();
        QCOMPARE(at(85, 82), QColor(Qt::green));
        inner->show();
        QCoreApplication::processEvents();
        QCOMPARE(at(85, 82), QColor(Qt::blue));

        // An overflow boundary cuts what reaches past it.
        Widget::setOverflowBoundary(inner);
        box->move(10, 11);
        QCoreApplication::processEvents();
        QCOMPARE(at(85, 76), QColor(Qt::blue));   // inside inner
        QCOMPARE(at(85, 82), QColor(Qt::green));  // cut at its edge
    }

    void overflowWidgetPlacedLaterAndTopLevel()
    {
        // Built before it has a parent: the layer appears once it is placed.
        auto *box = new LedgeBox({});
        box->ensureBuilt();
        QWidget window;
        window.resize(100, 100);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        box->setParent(&window);
        box->move(10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const QImage shot = window.grab().toImage();
        QCOMPARE(shot.pixelColor(20, 20), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(20, 33), QColor(Qt::blue));

        // A top-level one paints its own box.
        LedgeBox alone({});
        alone.ensureBuilt();
        QCOMPARE(alone.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    }

    // Many widgets whose overflow reaches into one host: each layer is put
    // under its widget once, when made; moving and resizing the host places
    // them again without restacking any; a raised widget takes its layer
    // along, and its ledge then shows over the sibling now before it.
    void manyOverflowingSiblingsInOneHost()
    {
        QWidget window;
        window.resize(300, 300);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        auto *host = new QWidget(&window);
        host->setGeometry(10, 10, 280, 280);
        constexpr int kBoxes = 60;
        const int restacksBefore = OverflowLayer::restacks();
        std::vector<LedgeBox *> boxes;
        for (int i = 0; i < kBoxes; ++i) {
            // Rows that touch: a box's ledge lies over the box below it, a later sibling.
            auto *box = new LedgeBox({}, host);
            box->move((i % 5) * 50, (i / 5) * 20);
            box->ensureBuilt();
            boxes.push_back(box);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QCOMPARE(host->findChildren<QWidget *>(QStringLiteral("overflowLayer"), Qt::FindDirectChildrenOnly).size(),
                 kBoxes);
        QCOMPARE(OverflowWatch::followers(host), kBoxes);
        QCOMPARE(OverflowLayer::restacks() - restacksBefore, kBoxes);

        const int stacked = OverflowLayer::restacks();
        for (int i = 1; i <= 4; ++i) {
            host->setGeometry(10 + i, 10, 280 - i, 280);
            QCoreApplication::processEvents();
        }
        host->setGeometry(10, 10, 280, 280);
        QCoreApplication::processEvents();
        QCOMPARE(OverflowLayer::restacks(), stacked);

        // Box 7 stands at (110, 30) in the window; 3 px under it lies box 12.
        const auto at = [&](int x, int y) { return window.grab().toImage().pixelColor(x, y); };
        QCOMPARE(at(115, 53), QColor(Qt::red));
        boxes[7]->raise();
        QCoreApplication::processEvents();
        QCOMPARE(OverflowLayer::restacks(), stacked + 1);
        QCOMPARE(at(115, 53), QColor(Qt::blue));

        delete boxes[7];
        QCOMPARE(OverflowWatch::followers(host), kBoxes - 1);
    }

    void afterFirstShowRunsOnce()
    {
        QWidget window;
        auto *box = new LedgeBox({}, &window);
        QCOMPARE(box->firstShows, 0);
        window.show();
        QCoreApplication::processEvents();
        QCOMPARE(box->firstShows, 1);
        window.hide();
        window.show();
        QCoreApplication::processEvents();
        QCOMPARE(box->firstShows, 1);
    }

    void mediaScopeOverridesPerSubtree()
    {
        QWidget root;
        root.resize(1024, 768);
        auto *rootScope = MediaScope::attach(&root);
        rootScope->setMaxTextScale(2.0);
        rootScope->setTextScale(3.0);
        auto *inner = new QWidget(&root);
        auto *box = new LedgeBox({}, inner);
        QCOMPARE(MediaScope::of(box).size, QSizeF(1024, 768));
        QCOMPARE(MediaScope::of(box).textScale, 2.0);
        QCOMPARE(MediaScope::of(box).reduceMotion, false);

        auto *innerScope = MediaScope::attach(inner);
        innerScope->setSize(QSizeF(390, 844));
        innerScope->setTextScale(0.8);
        box->setParent(nullptr);
        box->setParent(inner);
        QCOMPARE(MediaScope::of(box).size, QSizeF(390, 844));
        QCOMPARE(MediaScope::of(box).textScale, 0.8);

        const int before = box->mediaChanges;
        rootScope->setReduceMotion(true);
        QCOMPARE(box->mediaChanges, before + 1);
        QVERIFY(box->reduceMotion());
        MediaScope::setPlatformReduceMotion(true);
        QCOMPARE(box->mediaChanges, before + 2);
        MediaScope::setPlatformReduceMotion(false);
        delete box;
    }
};

PELLORIA_TEST(TestWidgetBase)

}  // namespace tst_widget_base

#include "tst_widget_base.moc"
