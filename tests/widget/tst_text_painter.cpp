// Text painter geometry: line breaking, line height, max lines with an
// ellipsis, alignment and text-scale limits. Asserts boxes, not glyph pixels.
#include "paint/text_painter.h"
#include "theme/tokens.h"

#include "test_runner.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

namespace tst_text_painter {

namespace {

// 19 full-width characters without spaces or marks, so a line may break between any two of them.
// At size 20 about five fit into a width of 100, which makes four lines and gives a limit of two
// lines something to cut.
const QString kLong = QStringLiteral("小兔子和小熊一起去森林里找会唱歌的蘑菇");

// A maxLines of 0 sets no limit. The sans style has a line height of 1.3 times its size, so the
// default size 20 gives the 26 high lines that the tests count in.
TextPainter::Props props(const QString &text, qreal size = 20, int maxLines = 0)
{
    TextPainter::Props p;
    p.text = text;
    p.style = T::sans(size);
    p.maxLines = maxLines;
    return p;
}

}  // namespace

class TestTextPainter : public QObject
{
    Q_OBJECT
private slots:
    // Bubbles and captions share their text evenly among their lines: a
    // width that would leave one character (or a closing mark) alone on the
    // last line gives balanced lines instead, no more of them, and all the
    // text; a text that is cut keeps the plain breaks.
    void balancedLinesLeaveNothingAlone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("size");
        QTest::newRow("bubble") << QStringLiteral("选一张图，或说一句话，我们一起做本小绘本。") << 21.0;
        QTest::newRow("rest line") << QStringLiteral("今天的故事时间到了，晚安。") << 21.0;
        QTest::newRow("consent") << QStringLiteral("我已阅读并同意用户协议与儿童个人信息保护规则") << 15.0;
        QTest::newRow("mixed") << QStringLiteral("灯灯是 AI 故事向导，非真人。") << 13.0;
    }
    // Lays each text out three ways: on one line to measure it, with plain breaks to show that the
    // chosen width does strand the end, and balanced at that same width. Without the plain pass, a
    // width that happens to break well would prove nothing.
    void balancedLinesLeaveNothingAlone()
    {
        QFETCH(QString, text);
        QFETCH(qreal, size);
        TextPainter one(props(text, size));
        one.layout();
        // A width a little short of the whole line: the plain breaks leave a
        // character or two on a line of their own.
        const qreal width = one.width() - 0.6 * size;
        TextPainter plain(props(text, size));
        plain.layout(width);
        QCOMPARE(plain.lineCount(), 2);
        // Two characters and not one, because a closing mark may not start a line and takes its
        // neighbour along. The bubble text has 21 characters, about 441 wide at size 21; the width
        // of 428.4 holds 20 of them, so the full stop pulls the last character down with it.
        QVERIFY(plain.lines().last().text.size() <= 2);

        TextPainter::Props p = props(text, size);
        p.balance = true;
        p.alignment = Qt::AlignHCenter;
        TextPainter balanced(p);
        balanced.layout(width);
        QCOMPARE(balanced.lineCount(), 2);
        QString joined;
        for (const TextPainter::Line &line : balanced.lines()) {
            joined += line.text;
            // Centred in the width given, not in the narrower break width.
            QVERIFY(qAbs(line.rect.center().x() - width / 2) < 1.0);
        }
        // Spaces count as well: a line that breaks at a space in the mixed row has to keep it, or
        // the joined text would come out shorter.
        QCOMPARE(joined, text);
        const qreal first = balanced.lines().first().rect.width();
        const qreal last = balanced.lines().last().rect.width();
        // Neither line may be shorter than 0.6 of the other. The plain breaks of the bubble text,
        // about 399 and 42 wide, would fail, since 0.6 of 399 is 239.4.
        QVERIFY2(last >= 0.6 * first && first >= 0.6 * last,
                 qPrintable(balanced.lines().first().text + QLatin1Char('/') + balanced.lines().last().text));
        // Balancing may only narrow the width at which lines break; a wider one would let lines
        // run out of the box.
        QCOMPARE(TextPainter::balancedWidth(text, p.style.font(1), width) <= width, true);

        // One line stays one line; a cut text keeps its plain breaks.
        balanced.layout(one.width() + 1);
        // The same painter is laid out again, still with balancing on. The extra 1 in the width
        // keeps rounding from forcing a second line.
        QCOMPARE(balanced.lineCount(), 1);
        p.maxLines = 1;
        TextPainter cut(p);
        // Balancing is still on, but the text needs two lines at this width and only one is
        // allowed, so it has to end in an ellipsis.
        cut.layout(width);
        QVERIFY(cut.didExceedMaxLines());
        QVERIFY(cut.lines().first().text.endsWith(QStringLiteral("…")));
    }

    void wrapsAndStacksAtTheLineHeight()
    {
        TextPainter tp(props(kLong));
        tp.layout(100);
        QVERIFY2(tp.lineCount() >= 3, qPrintable(QString::number(tp.lineCount())));
        QCOMPARE(tp.height(), tp.lineCount() * 26.0);  // 20 × 1.3
        QString joined;
        for (int i = 0; i < tp.lineCount(); ++i) {
            const TextPainter::Line &line = tp.lines().at(i);
            // The small allowance absorbs floating-point rounding; a line may not really be wider
            // than the layout width.
            QVERIFY2(line.rect.width() <= 100.0 + 1e-6, qPrintable(line.text));
            // Line tops are exact multiples of the line height, so the boxes stack without gaps or
            // overlap: the third line starts at 52.
            QCOMPARE(line.rect.top(), i * 26.0);
            QCOMPARE(line.rect.height(), 26.0);
            QVERIFY(line.baseline > line.rect.top() && line.baseline < line.rect.bottom());
            joined += line.text;
        }
        // Wrapping may neither drop nor repeat a character.
        QCOMPARE(joined, kLong);
        QVERIFY(!tp.didExceedMaxLines());
        QVERIFY(tp.width() <= 100.0 + 1e-6);

        // Unbounded: one line.
        tp.layout();
        // A second layout() replaces the result of the first, so nothing of the wrapped lines may
        // remain.
        QCOMPARE(tp.lineCount(), 1);
        QCOMPARE(tp.height(), 26.0);
    }

    void maxLinesCutsWithAnEllipsis()
    {
        TextPainter tp(props(kLong, 20, 2));
        tp.layout(100);
        QCOMPARE(tp.lineCount(), 2);
        QVERIFY(tp.didExceedMaxLines());
        QCOMPARE(tp.height(), 52.0);
        const TextPainter::Line &last = tp.lines().last();
        QVERIFY2(last.text.endsWith(QChar(0x2026)), qPrintable(last.text));
        QVERIFY2(last.rect.width() <= 100.0 + 1e-6, qPrintable(QString::number(last.rect.width())));
        QVERIFY(last.text.size() >= 2);  // not cut back further than needed
        // Without its ellipsis, the last line has to carry on exactly where the first one stopped.
        // Five characters, then four and the ellipsis, would give the first nine of kLong.
        QVERIFY(kLong.startsWith(tp.lines().first().text + last.text.chopped(1)));

        // Without the ellipsis the line is simply cut.
        TextPainter::Props plain = props(kLong, 20, 2);
        plain.ellipsis = false;
        TextPainter cut(plain);
        cut.layout(100);
        QCOMPARE(cut.lineCount(), 2);
        QVERIFY(!cut.lines().last().text.endsWith(QChar(0x2026)));

        // Text that fits is left alone.
        TextPainter fits(props(QStringLiteral("小兔子"), 20, 2));
        fits.layout(100);
        QCOMPARE(fits.lineCount(), 1);
        QVERIFY(!fits.didExceedMaxLines());
        QCOMPARE(fits.lines().first().text, QStringLiteral("小兔子"));
    }

    void breaksWordsAtSpacesAndHardBreaks()
    {
        TextPainter words(props(QStringLiteral("sun moon stars"), 20, 0));
        words.layout();
        const qreal full = words.width();
        // Three quarters of the full width has room for the first two words but not for the third,
        // so the break has to fall at the second space. The trim below allows for a space kept at
        // the break.
        words.layout(full * 0.75);
        QCOMPARE(words.lineCount(), 2);
        QCOMPARE(words.lines().at(1).text.trimmed(), QStringLiteral("stars"));

        // A word longer than the line breaks inside.
        TextPainter longWord(props(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), 20, 0));
        longWord.layout(60);
        // There is no space to break at, and 26 letters are far wider than 60, so the break has to
        // fall between letters instead of letting the line overflow.
        QVERIFY(longWord.lineCount() > 2);

        TextPainter hard(props(QStringLiteral("一\n二\n三"), 20, 2));
        // The width is ample, so only the newlines break the text: three lines against a limit of
        // two. The newline itself is not part of a line's text, and the last line is compared by
        // its start because an ellipsis may follow.
        hard.layout(300);
        QCOMPARE(hard.lineCount(), 2);
        QVERIFY(hard.didExceedMaxLines());
        QCOMPARE(hard.lines().first().text, QStringLiteral("一"));
        QVERIFY(hard.lines().last().text.startsWith(QStringLiteral("二")));
    }

    // Alignment moves the line's box inside the width given to layout(). A text 60 wide in a width
    // of 200 lies from 70 to 130 when centred and from 140 to 200 when aligned right.
    void alignsLinesInsideTheWidth()
    {
        TextPainter::Props p = props(QStringLiteral("小兔子"));
        p.alignment = Qt::AlignHCenter;
        TextPainter centred(p);
        centred.layout(200);
        const QRectF r = centred.lines().first().rect;
        QVERIFY(std::abs(r.left() - (200 - r.width()) / 2) < 1e-6);
        p.alignment = Qt::AlignRight;
        TextPainter right(p);
        right.layout(200);
        QVERIFY(std::abs(right.lines().first().rect.right() - 200) < 1e-6);
    }

    // The scale is limited first and then multiplies the line height: 3.0 is cut to 2.0, so a line
    // is 20 × 1.3 × 2 = 52 high. With no lower limit set, 0.8 passes through and gives 20.8.
    void textScaleIsLimited()
    {
        TextPainter::Props p = props(QStringLiteral("小兔子"));
        p.textScale = 3.0;
        p.maxTextScale = 2.0;
        TextPainter tp(p);
        tp.layout();
        QCOMPARE(tp.textScale(), 2.0);
        QCOMPARE(tp.height(), 52.0);
        p.textScale = 0.8;
        TextPainter small(p);
        small.layout();
        QCOMPARE(small.textScale(), 0.8);
        QVERIFY(std::abs(small.height() - 20.8) < 1e-9);
        p.minTextScale = 1.0;
        p.maxTextScale = 1.0;
        // Equal limits pin the scale: the props still ask for 0.8, but the line keeps its unscaled
        // height.
        TextPainter fixed(p);
        fixed.layout();
        QCOMPARE(fixed.height(), 26.0);
        // The arguments are the scale, the lower limit and the upper limit; a limit of 0 means
        // none, so 1.6 is cut to 1.3 here and left alone in the next line.
        QCOMPARE(TextPainter::clampTextScale(1.6, 0, 1.3), 1.3);
        QCOMPARE(TextPainter::clampTextScale(1.6, 0, 0), 1.6);
    }

    void letterSpacingWidensTheLine()
    {
        TextPainter::Props p;
        p.text = QStringLiteral("故事时间");
        p.style = T::fun(20);  // spacing 0.8 after every character
        TextPainter spaced(p);
        spaced.layout();
        p.style.letterSpacing = 0;
        TextPainter tight(p);
        tight.layout();
        // Four characters give 3.2 of extra width, the spacing after the last one included. The
        // tolerance of 0.6 is less than one spacing, so a layout that left the last one out, at
        // 2.4, would fail.
        QVERIFY2(std::abs(spaced.width() - tight.width() - 4 * 0.8) < 0.6,
                 qPrintable(QStringLiteral("%1 vs %2").arg(spaced.width()).arg(tight.width())));
    }

    // Layouts are shared between painters as long as nothing that moves a
    // line differs; the colour does not, and a font change forgets them all.
    void layoutsAreSharedUntilTheirInputsChange()
    {
        const QString text = QStringLiteral("会唱歌的蘑菇住在森林最深的地方");
        TextPainter first(props(text));
        first.layout(90);
        // The counters are static and run on across painters and tests, so only their differences
        // from here on mean anything.
        const int made = TextPainter::layoutsMade();
        const int reused = TextPainter::layoutsReused();

        TextPainter::Props red = props(text);
        red.style.color = QColor(0xD0, 0x20, 0x20);
        TextPainter second(red);
        second.layout(90);
        QCOMPARE(TextPainter::layoutsMade(), made);
        QCOMPARE(TextPainter::layoutsReused(), reused + 1);
        QCOMPARE(second.lineCount(), first.lineCount());
        QCOMPARE(second.lines().at(0).text, first.lines().at(0).text);
        // The shared layout still paints in each painter's own colour.
        QImage img(120, 90, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            second.paint(p, QPointF(0, 0));
        }
        bool reddish = false;
        // Strong red with little green singles out the text colour: the white page has too much
        // green, and dark text would have too little red.
        for (int y = 0; y < img.height() && !reddish; ++y)
            for (int x = 0; x < img.width() && !reddish; ++x)
                reddish = qRed(img.pixel(x, y)) > 180 && qGreen(img.pixel(x, y)) < 120;
        QVERIFY(reddish);

        // Each of these lays out anew.
        TextPainter::Props lighter = props(text);
        lighter.style.weight = 400;  // sans is bold unless told
        TextPainter::Props cut = props(text, 20, 1);
        // Each case differs from the first layout in one input: the width, the weight or the line
        // limit. A width of 91 counts as new even if the lines should break at the same places.
        for (auto [changed, width] : {std::pair{props(text), 91.0}, std::pair{lighter, 90.0}, std::pair{cut, 90.0}}) {
            TextPainter tp(changed);
            const int before = TextPainter::layoutsMade();
            tp.layout(width);
            QCOMPARE(TextPainter::layoutsMade(), before + 1);
        }

        // Sends the application's own signal by hand, as if fonts had been added. The text and
        // width below match the first layout, which was reused until now and has to be made again;
        // no font really changed, so the line count stays the same.
        emit qGuiApp->fontDatabaseChanged();
        const int beforeChange = TextPainter::layoutsMade();
        TextPainter again(props(text));
        again.layout(90);
        QCOMPARE(TextPainter::layoutsMade(), beforeChange + 1);
        QCOMPARE(again.lineCount(), first.lineCount());
    }

    void outlineCoversTheGlyphs()
    {
        TextPainter tp(props(QStringLiteral("故事"), 40));
        tp.layout();
        const QPainterPath glyphs = tp.glyphPath(QPointF(10, 10));
        QVERIFY(!glyphs.isEmpty());
        const QRectF bounds = glyphs.boundingRect();
        // The path is placed at the origin passed in, so its bounds are checked against the text
        // box moved by 10. The allowance of 1 is for glyph edges that reach slightly over the box.
        QVERIFY(bounds.left() >= 10 - 1 && bounds.right() <= 10 + tp.width() + 1);
        QVERIFY(bounds.top() >= 10 - 1 && bounds.bottom() <= 10 + tp.height() + 1);

        // The stroke reaches half its width beyond the glyphs.
        QImage fill(200, 100, QImage::Format_ARGB32_Premultiplied);
        fill.fill(Qt::transparent);
        // The copy is taken while the image is still transparent. QImage detaches on painting, so
        // the two drawings do not mix.
        QImage outline = fill;
        {
            QPainter p(&fill);
            tp.paint(p, QPointF(10, 10));
        }
        {
            QPainter p(&outline);
            tp.paintOutline(p, QPointF(10, 10), Qt::black, 8);
        }
        // Gives the first and last row with a clearly opaque pixel, or -1 for both if there is
        // none. One such pixel settles a row, hence the break.
        auto inkedRows = [](const QImage &img) {
            int first = -1, last = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > 128) {
                        if (first < 0)
                            first = y;
                        last = y;
                        break;
                    }
            return std::pair{first, last};
        };
        const auto [fillTop, fillBottom] = inkedRows(fill);
        const auto [lineTop, lineBottom] = inkedRows(outline);
        // An empty drawing would give -1 and make the comparison below meaningless.
        QVERIFY(fillTop >= 0);
        // A stroke of 8 reaches 4 beyond the glyph edge. Only 3 rows are asked for, because the
        // outermost one may be too faint for the alpha threshold.
        QVERIFY2(
            lineTop <= fillTop - 3 && lineBottom >= fillBottom + 3,
            qPrintable(
                QStringLiteral("fill %1-%2, outline %3-%4").arg(fillTop).arg(fillBottom).arg(lineTop).arg(lineBottom)));
    }
};

PELLORIA_TEST(TestTextPainter)

}  // namespace tst_text_painter

#include "tst_text_painter.moc"
