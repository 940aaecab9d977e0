/*
 * Strips a QLineEdit of frame and background so that it looks like plain text, yet keeps its
 * selection.
 */
#include "widgets/selectable_text.h"

#include <QPalette>

SelectableText::SelectableText(TextStyle style, QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("selectableText"));
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyle(style);
}

void SelectableText::setStyle(const TextStyle &style)
{
    setFont(style.font());
    QPalette colours = palette();
    colours.setColor(QPalette::Text, style.color);
    // A line edit fills its field with Base, so this has to be transparent for the parent's
    // background to show.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    setPalette(colours);
    setAutoFillBackground(false);
}
