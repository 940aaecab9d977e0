#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include <stdexcept>

class AppState;
class QWidget;

// The export could not be written (no documents folder, a write error, a
// reply that is no object). Its text is for the log; the page says
// personalDataExportFailed().
class PersonalDataExportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the page says when the file could not be written.
[[nodiscard]] QString personalDataExportFailed();

// The account's data as a file for the parent: AppState::exportData() written
// as JSON indented by two spaces (UTF-8, other scripts as they are) to
// "<documents>/Pelloria-数据导出-<milliseconds since the epoch>.json", readable
// by this user only (0600). Yields the file's path. An ApiError of the request
// passes through and no file is written; a write that fails throws
// PersonalDataExportError and leaves no partial file.
QCoro::Task<QString> writePersonalDataExport(AppState *state);

// The export's text: JSON indented by two spaces per level, "key": value,
// empty lists and objects as [] and {}, and a final line break.
[[nodiscard]] QString personalDataJson(const QJsonValue &value);

// The privacy page's export row: writes the file and tells the parent where it
// went ("已导出到 App 文档目录：" + the file name) when context is still shown.
// Failures go to the caller (run it under the task guard).
QCoro::Task<> exportPersonalData(QWidget *context);
