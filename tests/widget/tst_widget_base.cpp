#include "fake_clock.h"

#include "ui/media_scope.h"
#include "ui/widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QtTest>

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

QTEST_MAIN(TestWidgetBase)
#include "tst_widget_base.moc"
