#pragma once

#include "paint/text_style.h"

#include <QLineEdit>
#include <QString>

// One line of text the user may select and copy (a link address, a file
// path): plain text in the given style on no frame or background of its own,
// read-only, scrolled sideways when longer than its width. It never
// interprets markup and never opens anything.
class SelectableText : public QLineEdit
{
    Q_OBJECT
public:
    explicit SelectableText(TextStyle style, QWidget *parent = nullptr);

    void setStyle(const TextStyle &style);
};
