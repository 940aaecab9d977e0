#include "data/json_text_writer.h"

#include <QLocale>

#include <cmath>

void JsonTextWriter::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back())
            m_out += ',';
        m_first.back() = false;
    }
}

void JsonTextWriter::beginObject()
{
    separate();
    m_out += '{';
    m_first.push_back(true);
}

void JsonTextWriter::endObject()
{
    m_out += '}';
    m_first.pop_back();
}

void JsonTextWriter::beginArray()
{
    separate();
    m_out += '[';
    m_first.push_back(true);
}

void JsonTextWriter::endArray()
{
    m_out += ']';
    m_first.pop_back();
}

void JsonTextWriter::key(const char *name)
{
    key(QString::fromLatin1(name));
}

void JsonTextWriter::key(const QString &name)
{
    separate();
    writeString(name);
    m_out += ':';
    m_afterKey = true;
}

void JsonTextWriter::value(bool flag)
{
    separate();
    m_out += flag ? "true" : "false";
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
        m_out += "null";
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

QByteArray JsonTextWriter::take()
{
    m_first.clear();
    m_afterKey = false;
    return std::exchange(m_out, QByteArray());
}

QByteArray JsonTextWriter::write(const QJsonValue &json)
{
    JsonTextWriter writer;
    writer.value(json);
    return writer.take();
}

void JsonTextWriter::writeString(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    m_out += '"';
    const QByteArray utf8 = text.toUtf8();
    const char *begin = utf8.constData();
    const char *end = begin + utf8.size();
    const char *run = begin;
    for (const char *p = begin; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        m_out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\b': m_out += "\\b"; break;
        case '\f': m_out += "\\f"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        default:
            m_out += "\\u00";
            m_out += hex[c >> 4];
            m_out += hex[c & 0xf];
        }
    }
    m_out.append(run, end - run);
    m_out += '"';
}

void JsonTextWriter::writeValue(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        m_out += "null";
        break;
    case QJsonValue::Bool:
        m_out += json.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double: {
        const double d = json.toDouble();
        if (!std::isfinite(d)) {
            m_out += "null";  // as QJsonDocument writes it
        } else if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) {
            m_out += QByteArray::number(static_cast<qint64>(d));
        } else {
            m_out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        }
        break;
    }
    case QJsonValue::String:
        writeString(json.toString());
        break;
    case QJsonValue::Array: {
        m_out += '[';
        bool first = true;
        for (const QJsonValue &entry : json.toArray()) {
            if (!first)
                m_out += ',';
            first = false;
            writeValue(entry);
        }
        m_out += ']';
        break;
    }
    case QJsonValue::Object: {
        m_out += '{';
        bool first = true;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first)
                m_out += ',';
            first = false;
            writeString(it.key());
            m_out += ':';
            writeValue(it.value());
        }
        m_out += '}';
        break;
    }
    }
}
