// The centred modal dialog: its result reaches the awaiting coroutine after
// it has left the overlay, every way of dismissing yields nothing, the
// content is centred and capped, Tab stays inside it and focus comes back.
#include "fake_clock.h"

#include "test_runner.h"
#include "ui/frame_ticker.h"
#include "ui/input_settle.h"
#include "ui/media_scope.h"
#include "ui/modal_dialog.h"
#include "ui/overlay_host.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tst_modal_dialog {

namespace {

// A window of 800 by 600 whose content fills it, the base for the rectangles expected in the
// tests. The opener holds the focus before a dialog is shown, so a test can see it return there.
// The content and the opener are children of the widget and go with it.
struct DialogWindow
{
    DialogWindow()
    {
        widget.resize(800, 600);
        content = new QWidget(&widget);
        content->setGeometry(widget.rect());
        opener = new QPushButton(QStringLiteral("打开"), content);
        widget.show();
        opener->setFocus();
    }
    QWidget widget;
    QWidget *content;
    QPushButton *opener;
};

// A box of two buttons that closes the dialog with their text.
QWidget *twoChoices(DialogHandle<QString> dialog, int height = 200)
{
    // The box has a fixed height but no width of its own, so its width in the dialog comes from
    // the dialog's limits. The object names let tests find a button by its text. Each connection
    // has the box as context and ends with it, while the handle is captured by value.
    auto *box = new QWidget;
    box->setFixedHeight(height);
    auto *column = new QVBoxLayout(box);
    for (const QString &text : {QStringLiteral("月亮"), QStringLiteral("星星")}) {
        auto *button = new QPushButton(text, box);
        button->setObjectName(text);
        QObject::connect(button, &QPushButton::clicked, box, [dialog, text] { dialog.close(text); });
        column->addWidget(button);
    }
    return box;
}

ModalDialog *dialogOf(QWidget *context)
{
    // Gives the first modal dialog in the overlay of the context's window, or null when there is
    // none, since value(0) of an empty list of pointers is null.
    return OverlayHost::of(context)->entriesOf<ModalDialog>().value(0);
}

}  // namespace

class TestModalDialog : public QObject
{
    Q_OBJECT
private slots:
    void yieldsTheChosenValueAfterLeaving()
    {
        FakeClock clock;
        DialogWindow w;
        auto task = showModalDialog<QString>(w.content, [](DialogHandle<QString> d) { return twoChoices(d); },
                                             {.maxWidth = 400});
        ModalDialog *dialog = dialogOf(w.content);
        QVERIFY(dialog);
        QCOMPARE(dialog->shown(), 0.0);
        // One frame beyond the fade time, so that a tick falls after its end. The content is then
        // at x = (800 - 400) / 2 = 200 and y = (600 - 200) / 2 = 200.
        clock.advance(ModalDialog::kEnterMs + FrameTicker::kFrameMs);
        QCOMPARE(dialog->contentRect(), QRect(200, 200, 400, 200));  // centred, width capped
        dialog->content()->findChild<QPushButton *>(QStringLiteral("星星"))->click();
        QVERIFY(!task.isReady());                  // still fading out
        dialog->close(QStringLiteral("ignored"));  // a second close changes nothing
        clock.advance(ModalDialog::kExitMs + FrameTicker::kFrameMs);
        QVERIFY(task.isReady());
        // The value is that of the first close. The text passed by the second one, made while the
        // dialog was still fading, must not replace it.
        QCOMPARE(QCoro::waitFor(task), std::optional<QString>(QStringLiteral("星星")));
        QCOMPARE(OverlayHost::of(w.content)->entriesOf<ModalDialog>().size(), 0);
    }

    void dismissYieldsNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("barrier tap") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("window gone") << 2;
    }
    void dismissYieldsNothing()
    {
        QFETCH(int, how);
        FakeClock clock;
        // On the heap because one row deletes the window while the task still waits. That row sets
        // the pointer to null, which turns the delete at the end into nothing; the dialog pointer
        // must not be used after the switch.
        auto *w = new DialogWindow;
        MediaScope::attach(&w->widget)->setReduceMotion(true);  // appears at once
        auto task = showModalDialog<QString>(w->content, [](DialogHandle<QString> d) { return twoChoices(d); });
        ModalDialog *dialog = dialogOf(w->content);
        QCOMPARE(dialog->shown(), 1.0);
        // No maximum width is given here, so the margins decide: 800 - 2 * 24 = 752. The box keeps
        // its height of 200 and is centred. Its top at y = 200 puts the tap at (400, 40) on the
        // barrier.
        QCOMPARE(dialog->contentRect(), QRect(24, 200, 752, 200));  // margins of 24
        // It takes input once it has settled.
        clock.advance(InputSettle::kSettleMs);
        switch (how) {
        case 0:
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(400, 40));
            break;
        case 1:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case 2:
            delete w;
            w = nullptr;
            break;
        }
        // The clock is not advanced after the dismissal: with reduced motion there is no fade to
        // wait for, and a window that is gone must end the task at once too.
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(task), std::optional<QString>());
        delete w;
    }

    void notDismissibleKeepsItsResultForTheContent()
    {
        FakeClock clock;
        DialogWindow w;
        MediaScope::attach(&w.widget)->setReduceMotion(true);
        auto task = showModalDialog<QString>(w.content, [](DialogHandle<QString> d) { return twoChoices(d); },
                                             {.dismissible = false});
        ModalDialog *dialog = dialogOf(w.content);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(400, 40));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!task.isReady());
        // A press inside the content is not a barrier tap.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(400, 390));
        // The content reaches from y = 200 to 400, so y = 390 lies just inside it. The click is
        // sent to the dialog itself and not to a child, so the dialog has to judge by the
        // position.
        QVERIFY(!task.isReady());
        dialog->content()->findChild<QPushButton *>(QStringLiteral("月亮"))->click();
        QCOMPARE(QCoro::waitFor(task), std::optional<QString>(QStringLiteral("月亮")));
    }

    void tallContentIsCappedToTheWindow()
    {
        FakeClock clock;
        DialogWindow w;
        MediaScope::attach(&w.widget)->setReduceMotion(true);
        auto task = showModalDialog<QString>(w.content, [](DialogHandle<QString> d) { return twoChoices(d, 2000); });
        // The box asks for 2000 but gets what the margins leave, 600 - 2 * 24 = 552.
        QCOMPARE(dialogOf(w.content)->contentRect(), QRect(24, 24, 752, 552));
        dialogOf(w.content)->dismiss();
        QVERIFY(task.isReady());
    }

    void tabStaysInsideAndFocusComesBack()
    {
        FakeClock clock;
        DialogWindow w;
        MediaScope::attach(&w.widget)->setReduceMotion(true);
        // Focus is only reported for the active window, so the window is made active before the
        // first look at focusWidget().
        QApplication::setActiveWindow(&w.widget);
        QCOMPARE(QApplication::focusWidget(), w.opener);
        auto task = showModalDialog<QString>(w.content, [](DialogHandle<QString> d) { return twoChoices(d); });
        ModalDialog *dialog = dialogOf(w.content);
        auto *moon = dialog->content()->findChild<QPushButton *>(QStringLiteral("月亮"));
        auto *star = dialog->content()->findChild<QPushButton *>(QStringLiteral("星星"));
        QCOMPARE(QApplication::focusWidget(), moon);  // the first control takes the focus
        QTest::keyClick(moon, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), star);
        QTest::keyClick(star, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), moon);  // round again, never the opener below
        QTest::keyClick(moon, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), star);
        star->click();
        QVERIFY(task.isReady());
        QCOMPARE(QApplication::focusWidget(), w.opener);
    }

    void noWindowYieldsNothing()
    {
        // Without a widget there is no overlay to show in. The task must be finished when the call
        // returns, with an empty optional, instead of leaving the awaiting code waiting for good.
        auto task = showModalDialog<int>(nullptr, [](DialogHandle<int>) { return new QWidget; });
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(task), std::optional<int>());
    }
};

PELLORIA_TEST(TestModalDialog)

}  // namespace tst_modal_dialog

#include "tst_modal_dialog.moc"
