/*
 * Builds JSON text by appending to one string while the caller opens containers, names keys and
 * adds values. Whatever starts an entry calls separate() first, which decides on the comma from
 * the flag of the innermost open container and from whether a key was just written. Begin calls
 * push such a flag and end calls pop it, so they have to be paired. Whole QJson values are written
 * by a recursion that places its own commas. take() hands the text over and resets the state.
 */
#include "data/json_text_writer.h"

#include <QLocale>

#include <cmath>

// For [1,2], the array's flag starts true: the first value writes no comma and clears it, the
// second finds it false and writes one.
void JsonTextWriter::separate()
{
    // The key has already written the comma for this entry, so its value must not add another.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back())
            m_out += QLatin1Char(',');
        m_first.back() = false;
    }
}

void JsonTextWriter::beginObject()
{
    // Runs before the push, because the comma belongs to the surrounding container and not to the
    // new one.
    separate();
    m_out += QLatin1Char('{');
    m_first.push_back(true);
}

void JsonTextWriter::endObject()
{
    m_out += QLatin1Char('}');
    // Uncovers the parent's flag, which the matching begin call has already cleared, so the next
    // sibling gets its comma. Without an open container the pop is undefined.
    m_first.pop_back();
}

void JsonTextWriter::beginArray()
{
    separate();
    m_out += QLatin1Char('[');
    m_first.push_back(true);
}

void JsonTextWriter::endArray()
{
    m_out += QLatin1Char(']');
    m_first.pop_back();
}

void JsonTextWriter::key(const char *name)
{
    // The name is read as Latin-1, one character per byte; names outside it need the QString
    // overload.
    key(QString::fromLatin1(name));
}

void JsonTextWriter::key(const QString &name)
{
    separate();
    writeString(name);
    m_out += QLatin1Char(':');
    m_afterKey = true;
}

void JsonTextWriter::value(bool flag)
{
    separate();
    m_out += flag ? QLatin1String("true") : QLatin1String("false");
}

void JsonTextWriter::value(const QString &text)
{
    separate();
    writeString(text);
}

void JsonTextWriter::value(const std::optional<QString> &text)
{
    separate();
    if (text)
        writeString(*text);
    else
        m_out += QLatin1String("null");
}

void JsonTextWriter::rawValue(QStringView json)
{
    // The text goes in without a check or escaping, so it must be exactly one complete JSON value.
    separate();
    m_out += json;
}

void JsonTextWriter::value(const QJsonValue &json)
{
    separate();
    writeValue(json);
}

void JsonTextWriter::value(const QJsonObject &object)
{
    separate();
    writeValue(object);
}

void JsonTextWriter::value(const QJsonArray &array)
{
    separate();
    writeValue(array);
}

QString JsonTextWriter::take()
{
    // Clearing both states lets the writer start a new text even if containers were still open or
    // a key had no value.
    m_first.clear();
    m_afterKey = false;
    return std::exchange(m_out, QString());
}

QString JsonTextWriter::write(const QJsonValue &json)
{
    JsonTextWriter writer;
    writer.value(json);
    return writer.take();
}

void JsonTextWriter::writeString(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    m_out += QLatin1Char('"');
    const QChar *begin = text.data();
    const QChar *end = begin + text.size();
    const QChar *run = begin;
    // Plain characters are gathered in a run and appended together; only an escape interrupts it.
    // For a"b the run a is appended, then the escaped quote, and the next run starts at b.
    for (const QChar *p = begin; p != end; ++p) {
        const char16_t c = p->unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        m_out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case u'"':
            m_out += QLatin1String("\\\"");
            break;
        case u'\\':
            m_out += QLatin1String("\\\\");
            break;
        case u'\b':
            m_out += QLatin1String("\\b");
            break;
        case u'\f':
            m_out += QLatin1String("\\f");
            break;
        case u'\n':
            m_out += QLatin1String("\\n");
            break;
        case u'\r':
            m_out += QLatin1String("\\r");
            break;
        case u'\t':
            m_out += QLatin1String("\\t");
            break;
        default:
            m_out += QLatin1String("\\u00");
            m_out += QLatin1Char(hex[c >> 4]);
            m_out += QLatin1Char(hex[c & 0xf]);
        }
    }
    m_out.append(run, end - run);
    m_out += QLatin1Char('"');
}

// Does not call separate(): the caller has done so once for the whole value, and nested entries
// use local flags instead of m_first.
void JsonTextWriter::writeValue(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        m_out += QLatin1String("null");
        break;
    case QJsonValue::Bool:
        m_out += json.toBool() ? QLatin1String("true") : QLatin1String("false");
        break;
    case QJsonValue::Double: {
        const double d = json.toDouble();
        if (!std::isfinite(d)) {
            m_out += QLatin1String("null");  // as QJsonDocument writes it
        } else if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) {
            // A whole number in this range fits qint64 exactly, so 3.0 is written as 3.
            m_out += QString::number(static_cast<qint64>(d));
        } else {
            // The fewest digits that still read back to the same double, so 0.1 stays 0.1.
            m_out += QString::number(d, 'g', QLocale::FloatingPointShortest);
        }
        break;
    }
    case QJsonValue::String:
        writeString(json.toString());
        break;
    case QJsonValue::Array: {
        m_out += QLatin1Char('[');
        bool first = true;
        for (const QJsonValue &entry : json.toArray()) {
            if (!first)
                m_out += QLatin1Char(',');
            first = false;
            writeValue(entry);
        }
        m_out += QLatin1Char(']');
        break;
    }
    case QJsonValue::Object: {
        m_out += QLatin1Char('{');
        bool first = true;
        // Kept in a variable so that begin() and end() belong to the same object; two toObject()
        // calls would give iterators of two temporaries.
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first)
                m_out += QLatin1Char(',');
            first = false;
            writeString(it.key());
            m_out += QLatin1Char(':');
            writeValue(it.value());
        }
        m_out += QLatin1Char('}');
        break;
    }
    }
}
