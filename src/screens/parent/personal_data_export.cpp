/*
 * Fetches the account's data, lays it out as indented JSON and saves it as one file, then names
 * that file to the parent. exportPersonalData() awaits writePersonalDataExport(), which gets its
 * text from personalDataJson() and the recursive writer under it. The request comes first and the
 * file is opened last, so a failed request or a missing folder leaves nothing on disk.
 */
#include "screens/parent/personal_data_export.h"

#include "base/clock.h"
#include "data/app_state.h"
#include "data/json_text_writer.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "platform/standard_dirs.h"
#include "screens/parent/parent_go.h"
#include "ui/snack_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

namespace {

// Appends value at the current end of out; the caller has already written the indent or the key
// before it. depth is the level of the closing bracket, and the contents go one deeper: {"a":[1]}
// from depth 0 puts "a" after two spaces, 1 after four, and the ] after two.
void writeExportValue(QString &out, const QJsonValue &value, int depth)
{
    const auto indent = [&out](int level) { out += QString(level * 2, QLatin1Char(' ')); };
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += QStringLiteral("{\n");
        // The comma is written ahead of each entry but the first, so none trails the last one.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it != object.begin())
                out += QStringLiteral(",\n");
            indent(depth + 1);
            out += JsonTextWriter::write(QJsonValue(it.key())) + QStringLiteral(": ");
            writeExportValue(out, it.value(), depth + 1);
        }
        out += QLatin1Char('\n');
        indent(depth);
        out += QLatin1Char('}');
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += QStringLiteral(",\n");
            indent(depth + 1);
            writeExportValue(out, array.at(i), depth + 1);
        }
        out += QLatin1Char('\n');
        indent(depth);
        out += QLatin1Char(']');
    } else {
        out += JsonTextWriter::write(value);
    }
}

}  // namespace

QString personalDataExportFailed()
{
    return QStringLiteral("导出失败，请稍后再试");
}

QString personalDataJson(const QJsonValue &value)
{
    QString out;
    writeExportValue(out, value, 0);
    out += QLatin1Char('\n');
    return out;
}

QCoro::Task<QString> writePersonalDataExport(AppState *state)
{
    // In a coroutine this throw reaches the caller at its co_await, not at the call.
    if (!state)
        throw PersonalDataExportError("no application state");
    auto asking = state->exportData();
    const QJsonObject data = co_await std::move(asking);
    QString folder;
    // A folder lookup that throws is turned into the export's own error type, with the cause kept
    // in the text.
    try {
        folder = Platform::standardDirs().documentsDirectory();
    } catch (const std::exception &error) {
        throw PersonalDataExportError(std::string("no documents folder: ") + error.what());
    }
    const QString path = folder + QStringLiteral("/Pelloria-数据导出-") + QString::number(Clock::instance().nowMs())
                         + QStringLiteral(".json");
    const QByteArray bytes = personalDataJson(data).toUtf8();
    // Written beside the target and renamed over it: a failed write leaves no
    // half file, and the file is this user's only.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PersonalDataExportError("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    // The commit is tried only when the whole text was accepted. Without a commit, QSaveFile drops
    // its temporary file when it goes out of scope.
    if (file.write(bytes) != bytes.size() || !PrivateFiles::commit(file))
        throw PersonalDataExportError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    co_return path;
}

QCoro::Task<> exportPersonalData(QWidget *context)
{
    // The page may be destroyed during the await. The file is then kept and just the message is
    // skipped.
    QPointer<QWidget> page(context);
    auto writing = writePersonalDataExport(parentAppState(context));
    const QString path = co_await std::move(writing);
    if (!page)
        co_return;
    adultToast(page->window(), QStringLiteral("已导出到 App 文档目录：") + QFileInfo(path).fileName());
}
