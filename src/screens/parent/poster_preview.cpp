/*
 * Decodes the poster once and shows it in a modal dialog, scaled to the width of a scrolling box.
 * The dialog's content comes from a callback that holds its own copy of the picture and receives
 * the handle its close button needs. The task ends with the dialog, and the dialog's result is
 * dropped.
 */
#include "screens/parent/poster_preview.h"

#include "ui/modal_dialog.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/h3.h"
#include "widgets/scroll_look.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QSize kPosterPreviewBox{320, 440};

}  // namespace

QCoro::Task<> showPosterPreview(QWidget *context, QByteArray png)
{
    // Bytes that are no PNG give a null image; the dialog still opens, with an empty box.
    const QImage picture = QImage::fromData(png, "PNG");
    // Made before the await: GCC 12 does not compile a braced list inside a co_await expression.
    std::function<QWidget *(DialogHandle<bool>)> content = [picture](DialogHandle<bool> dialog) -> QWidget * {
        auto *box = new QScrollArea;
        box->setObjectName(QStringLiteral("posterPreview"));
        box->setFixedSize(kPosterPreviewBox);
        box->setFrameShape(QFrame::NoFrame);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto *image = new QLabel;
        image->setObjectName(QStringLiteral("posterPicture"));
        if (!picture.isNull()) {
            const qreal ratio = box->devicePixelRatioF();
            // Scaled in device pixels: at a ratio of 2 the picture becomes 640 wide, and setting
            // the ratio on it brings it back to 320 in layout units. Without that it would be cut
            // off, as there is no horizontal scroll bar.
            QImage scaled = picture.scaledToWidth(qRound(kPosterPreviewBox.width() * ratio), Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            image->setPixmap(QPixmap::fromImage(scaled));
        }
        image->setAccessibleName(QStringLiteral("长图海报"));
        // The scroll area takes ownership of the label and sizes it by its hint, so the pixmap is
        // set before this.
        box->setWidget(image);
        applyScrollLook(box, ScrollLook::adult);
        auto *card = new AdultCard({.children = {new H3(QStringLiteral("长图海报预览")), box,
                                                 new AdultButton({.label = QStringLiteral("关闭"),
                                                                  .kind = AdultButtonKind::outline,
                                                                  .onTap = [dialog] { dialog.close(true); }})}});
        card->column()->setAlignment(box, Qt::AlignHCenter);
        return card;
    };
    auto showing = showModalDialog<bool>(context, std::move(content),
                                         {.maxWidth = kPosterPreviewBox.width() + 60,
                                          .semanticLabel = QStringLiteral("长图海报预览")});
    co_await std::move(showing);
}
