#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The text of an editable field, owned by the screen that creates the field:
// the screen sets the first text, reads it when it saves, and may change it;
// the field shows it and writes the user's edits back. textChanged() comes
// after every change, from either side.
class TextEditingController : public QObject
{
    Q_OBJECT
public:
    explicit TextEditingController(QString text = {}, QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};

// The kind of keyboard a field asks for.
enum class TextInputType { text, multiline, number, phone };

// Filters an edit: takes the text as the user left it and returns the text
// to keep. Formatters of a field run in order on every edit.
using TextInputFormatter = std::function<QString(const QString &)>;

namespace TextInputFormatters {
// Keeps only the digits 0–9.
[[nodiscard]] TextInputFormatter digitsOnly();
// Cuts the text to at most `length` characters (typing stops there).
[[nodiscard]] TextInputFormatter lengthLimit(int length);
}  // namespace TextInputFormatters
