// Costs of the paint helpers that run per frame or per picture: the blurred
// phone backdrop, sticker shadows (cold and cached) and text layout.
#include "paint/blur.h"
#include "paint/box_shadow.h"
#include "paint/text_painter.h"
#include "theme/tokens.h"

#include <QPainter>
#include <QTest>

class BenchPaint : public QObject
{
    Q_OBJECT
private slots:
    void blurBackdrop()
    {
        QImage picture(1280, 860, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(0x40, 0x60, 0x90));
        QImage out;
        QBENCHMARK {
            out = Blur::gaussian(picture, 18);
        }
        QVERIFY(!out.isNull());
    }

    void stickerShadowCold()
    {
        QImage img(400, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        QBENCHMARK {
            BoxShadow::clearCache();
            T::sticker(Qt::white, 6, 100).paint(p, QRectF(40, 40, 260, 64));
        }
    }

    // A card's soft shadow, drawn for the first time (the sign-in card's size).
    void softShadowCold()
    {
        QImage img(700, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        const BoxShadow shadow{QColor(0x10, 0x07, 0x16, 0x55), QPointF(0, 10), 14, 0};
        QBENCHMARK {
            BoxShadow::clearCache();
            shadow.paint(p, QRectF(20, 20, 572, 64), 24);
        }
    }

    void stickerShadowCached()
    {
        QImage img(400, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        const BoxDecoration d = T::sticker(Qt::white, 6, 100);
        d.paint(p, QRectF(40, 40, 260, 64));
        QBENCHMARK {
            d.paint(p, QRectF(40, 40, 260, 64));
        }
    }

    // A new width each time, so each layout is made, not found in the cache.
    void layoutTwoLinesWithEllipsis()
    {
        const QString text = QStringLiteral(
            "从前有一只小狐狸，它每天晚上都会爬到山顶上，数天上的星星，一颗、两颗、三颗……");
        int round = 0;
        QBENCHMARK {
            TextPainter tp({.text = text, .style = T::fun(18), .maxLines = 2});
            tp.layout(260 + (++round % 4096) / 64.0);
        }
    }

    // The same text, font and width again: found in the cache.
    void layoutFoundAgain()
    {
        const QString text = QStringLiteral(
            "从前有一只小狐狸，它每天晚上都会爬到山顶上，数天上的星星，一颗、两颗、三颗……");
        QBENCHMARK {
            TextPainter tp({.text = text, .style = T::fun(18), .maxLines = 2});
            tp.layout(260);
        }
    }
};

QTEST_MAIN(BenchPaint)
#include "bench_paint.moc"
