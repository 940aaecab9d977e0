#include "widgets/scroll_look.h"

#include "theme/adult_palette.h"
#include "theme/tokens.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QWidget>

void applyScrollLook(QAbstractScrollArea *area, ScrollLook look)
{
    // Kid: cream at 45 % over the sky, 8 wide; adult: tan, 6 wide. Only the
    // bars take a style sheet: the content keeps the style it has.
    const bool kid = look == ScrollLook::kid;
    const QColor handleColor = kid ? T::withAlpha(T::kCream, 115) : AdultPalette::kScrollHandle;
    const QString handle = QStringLiteral("rgba(%1, %2, %3, %4)")
                               .arg(handleColor.red())
                               .arg(handleColor.green())
                               .arg(handleColor.blue())
                               .arg(handleColor.alpha());
    const int width = kid ? 8 : 6;
    const QString sheet = QStringLiteral(
                              "QScrollBar:vertical { width: %1px; background: transparent; margin: 2px 0; }"
                              "QScrollBar:horizontal { height: %1px; background: transparent; margin: 0 2px; }"
                              "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 24px; }"
                              "QScrollBar::handle:horizontal { background: %2; border-radius: %3px; min-width: 24px; }"
                              "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                              "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                              .arg(width)
                              .arg(handle)
                              .arg(width / 2);
    area->verticalScrollBar()->setStyleSheet(sheet);
    area->horizontalScrollBar()->setStyleSheet(sheet);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() makes the content opaque; the page shows through instead.
    if (auto *scroll = qobject_cast<QScrollArea *>(area); scroll && scroll->widget())
        scroll->widget()->setAutoFillBackground(false);
    // The view itself is no stop for Tab: the controls in it are, and it
    // scrolls to the one that takes the focus.
    area->setFocusPolicy(Qt::NoFocus);
}
