// The drawn icon set, the progress indicators and a few idea badges on one sheet.
#include "kit_sheet.h"

#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/media_scope.h"
#include "widgets/idea_art_icon.h"
#include "widgets/indeterminate.h"
#include "widgets/kid_icon.h"
#include "widgets/wave_bars.h"

#include <QPainter>
#include <QWidget>
#include <QtMath>

namespace {

// Renders icons, progress indicators and idea badges onto one picture for checking by eye. Icons
// are painted straight with the sheet's painter, while each widget is built, rendered to an image
// of its own at the sheet's pixel ratio and then copied in, so no window is shown. Two plain
// QWidgets serve as parents, and reduce motion is set on one of them, which lets the same kind of
// widget appear in both states. Positions are in logical units; the scale enters only through the
// image size and its device pixel ratio.
void label(QPainter &p, const QString &s, QPointF at, qreal width = 0)
{
    TextPainter tp({.text = s,
                    .style = T::sans(11, {.color = QColor(0xB8, 0xAE, 0xC8), .height = 1.2, .weight = 500}),
                    .alignment = width > 0 ? Qt::AlignHCenter : Qt::AlignLeft});
    width > 0 ? tp.layout(width) : tp.layout();
    tp.paint(p, at);
}

void drawWidget(QPainter &p, Widget &w, QPointF at)
{
    // The widget is never shown here, so the build is requested by hand before rendering.
    w.ensureBuilt();
    const QImage img = w.renderPainted(p.device()->devicePixelRatioF());
    // The rendered image includes the overflow around the widget, so it is shifted up and left by
    // that much to put the widget's own corner on the given point.
    p.drawImage(at - QPointF(w.overflow().left(), w.overflow().top()), img);
}

}  // namespace

QImage kitSheet(qreal scale)
{
    // The size is in pixels: scale 2 gives 2200 by 1920. The pixel ratio is set before the painter
    // opens, so all coordinates below stay logical.
    QImage img(int(1100 * scale), int(960 * scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(T::kNight);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    label(p, QStringLiteral("KidIcon: every KI at size 32 in cream (box outlined)"), {24, 12});
    for (int i = 0; i < kKiCount; ++i) {
        const KI icon = KI(i);
        // Nine icons to a row: index 10 lands in column 1, row 1, at (130, 114).
        const QPointF cell(24 + (i % 9) * 106, 36 + (i / 9) * 78);
        const QSizeF box = KidIcon::boxSize(icon, 32);
        // Boxes can differ in width, so each is centred in the 96 units that its label is centred
        // in too.
        const QPointF topLeft(cell.x() + (96 - box.width()) / 2, cell.y());
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.drawRect(QRectF(topLeft, box));
        KidIcon::paintIcon(p, icon, 32, T::kCream, topLeft);
        label(p, kiText(icon).mid(3), cell + QPointF(0, 42), 96);
    }

    label(p, QStringLiteral("sizes 10 / 14 in ink, 24 in amber, on cream"), {24, 354});
    p.fillRect(QRectF(24, 372, 1060, 72), T::kPaperBase);
    for (int i = 0; i < kKiCount; ++i) {
        const KI icon = KI(i);
        KidIcon::paintIcon(p, icon, 10, T::kInk, {32 + i * 27.0, 378});
        KidIcon::paintIcon(p, icon, 14, T::kInk, {32 + i * 27.0, 394});
    }
    for (int i = 0; i < kKiCount; ++i)
        KidIcon::paintIcon(p, KI(i), 24, QColor(0xC9, 0x77, 0x2D), {32 + i * 30.0, 412});

    // Parents are declared before the widgets placed on them. Locals are destroyed in reverse
    // order, so a child detaches before its parent would try to delete it.
    QWidget host;
    host.resize(1000, 900);
    QWidget still(&host);
    still.resize(1000, 900);
    // Attached to the inner parent only, so widgets on the outer host keep their motion.
    MediaScope::attach(&still)->setReduceMotion(true);

    label(p, QStringLiteral("Indeterminate (width 185) and, under reduce motion, resting at the left"), {24, 462});
    Indeterminate moving({.label = QStringLiteral("正在出图"), .width = 185}, &host);
    drawWidget(p, moving, {24, 486});
    Indeterminate resting({.label = QStringLiteral("正在听"), .width = 185}, &still);
    drawWidget(p, resting, {240, 486});

    label(p, QStringLiteral("WaveBars: levels of a voice (400 wide, 56 high), silence (200 wide), reduce motion"),
          {24, 520});
    QList<qreal> levels;
    // The product stays between -1 and 1, so each level stays between 0 and 1; the first is
    // exactly 0.5.
    for (int i = 0; i < 25; ++i)
        levels << 0.5 + 0.5 * std::sin(i * 0.55) * std::cos(i * 0.21);
    WaveBars voice({.levels = levels, .height = 56}, &host);
    voice.resize(400, 56);
    drawWidget(p, voice, {24, 544});
    WaveBars silent({.levels = {}, .height = 56}, &host);
    silent.resize(200, 56);
    drawWidget(p, silent, {450, 544});
    WaveBars silhouette({.levels = levels, .height = 56}, &still);
    silhouette.resize(300, 56);
    drawWidget(p, silhouette, {680, 544});

    label(p, QStringLiteral("IdeaArtIcon at 64: one per drawing, then no keyword (emoji, none)"), {24, 620});
    const QList<std::pair<QString, QString>> ideas{
        {QStringLiteral("🚀"), QStringLiteral("火箭")},
        {QStringLiteral("🐳"), QStringLiteral("鲸鱼")},
        {QString(), QStringLiteral("热气球")},
        {QString(), QStringLiteral("彩虹")},
        {QString(), QStringLiteral("城堡")},
        {QString(), QStringLiteral("小兔")},
        {QString(), QStringLiteral("小熊")},
        {QString(), QStringLiteral("小猫")},
        {QString(), QStringLiteral("划船")},
        {QString(), QStringLiteral("星星")},
        {QString(), QStringLiteral("月亮")},
        {QString(), QStringLiteral("太阳")},
        {QString(), QStringLiteral("白云")},
        {QString(), QStringLiteral("森林")},
        {QString(), QStringLiteral("花园")},
        {QString(), QStringLiteral("蘑菇")},
        {QString(), QStringLiteral("雨伞")},
        {QString(), QStringLiteral("灯笼")},
        {QString(), QStringLiteral("小屋")},
        {QString(), QStringLiteral("宝藏")},
        {QString(), QStringLiteral("皇冠")},
        {QString(), QStringLiteral("音乐")},
        {QString(), QStringLiteral("脚印")},
        {QString(), QStringLiteral("蝴蝶")},
        {QString(), QStringLiteral("机器人")},
        {QString(), QStringLiteral("小鸟")},
        {QStringLiteral("✈"), QStringLiteral("去旅行")},
        {QString(), QStringLiteral("今天吃什么")},
    };
    for (qsizetype i = 0; i < ideas.size(); ++i) {
        // Twelve badges to a row: index 27, the last, lands at (264, 824).
        const QPointF at(24 + (i % 12) * 80, 644 + (i / 12) * 90);
        IdeaArtIcon badge({.emoji = ideas[i].first, .text = ideas[i].second, .size = 64}, &host);
        drawWidget(p, badge, at);
        // The label is 80 wide under a 64 wide badge, so starting 8 to the left centres it. A
        // badge without a key gets a dash.
        label(p, badge.key().value_or(QStringLiteral("—")), at + QPointF(-8, 70), 80);
    }
    return img;
}
