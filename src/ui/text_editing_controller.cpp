/*
 * Holds a field's text and signals each real change of it, and builds the filters that cut an edit
 * down to digits or to a length.
 */
#include "ui/text_editing_controller.h"

TextEditingController::TextEditingController(QString text, QObject *parent)
    : QObject(parent)
    , m_text(std::move(text))
{}

void TextEditingController::setText(const QString &text)
{
    // Setting the same text emits nothing, so a listener that writes back what it received starts
    // no loop.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

TextInputFormatter TextInputFormatters::digitsOnly()
{
    return [](const QString &text) {
        QString out;
        for (const QChar c : text) {
            if (c >= u'0' && c <= u'9')
                out += c;
        }
        return out;
    };
}

TextInputFormatter TextInputFormatters::lengthLimit(int length)
{
    return [length](const QString &text) {
        // Counted in characters, so a surrogate pair is never split.
        QString out;
        int count = 0;
        for (qsizetype i = 0; i < text.size() && count < length; ++i, ++count) {
            out += text.at(i);
            // A pair counts once: with a limit of 2, "a", a two-unit emoji and "b" keep "a" and
            // the emoji, three units in all.
            if (text.at(i).isHighSurrogate() && i + 1 < text.size())
                out += text.at(++i);
        }
        return out;
    };
}
