#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The parent area's text edit sheet: a bottom sheet on the light surface
// (content at most 520 wide) with the title in bold, a field with `label`
// holding `initial` in `lines` lines where typing stops at `maxLength`
// characters, the note as muted text when given, and the buttons "取消"
// (none) and "保存" (the field's text as it stands, untrimmed). Dismissing
// the sheet also yields none.
QCoro::Task<std::optional<QString>> editSheet(QWidget *context, QString initial, QString label, int maxLength,
                                              int lines, QString title, std::optional<QString> note = std::nullopt);

// Whole seconds as "mm:ss": minutes (at least two digits) and seconds (75 → "01:15", 6000 → "100:00").
[[nodiscard]] QString mmssOfSeconds(int seconds);
