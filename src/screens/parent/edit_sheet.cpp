/*
 * Asks for a text in a modal bottom sheet and hands the answer back through a coroutine. The
 * sheet's content is built by a callback that receives the sheet's handle; the two buttons finish
 * the sheet through that handle, and the awaited result becomes the caller's. A separate small
 * helper formats seconds for display.
 */
#include "screens/parent/edit_sheet.h"

#include "screens/parent/parent_sheet.h"
#include "ui/bottom_sheet.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_field.h"
#include "widgets/h3.h"
#include "widgets/soft.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kEditSheetMaxWidth = 520;
constexpr int kEditSheetButtonGap = 10;

}  // namespace

QCoro::Task<std::optional<QString>> editSheet(QWidget *context, QString initial, QString label, int maxLength,
                                              int lines, QString title, std::optional<QString> note)
{
    // Made before the await: GCC 12 does not compile a braced list inside a co_await expression.
    std::function<QWidget *(SheetHandle<QString>)> content = [=](SheetHandle<QString> sheet) -> QWidget * {
        auto *surface = new ParentSheet(QMargins(18, 28, 18, 18));
        surface->setObjectName(QStringLiteral("editSheet"));
        QVBoxLayout *column = surface->column();
        column->setSpacing(12);
        // Owned by the surface, so the raw pointer captured by the save button stays valid for as
        // long as that button exists.
        auto *text = new TextEditingController(initial, surface);
        column->addWidget(new H3(title));
        auto *field = new AdultField({
            .label = label,
            .controller = text,
            .maxLines = lines,
            .inputFormatters = {TextInputFormatters::lengthLimit(maxLength)},
        });
        column->addWidget(field);
        if (note)
            column->addWidget(new Soft(*note));
        auto *buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 4, 0, 0);
        row->setSpacing(kEditSheetButtonGap);
        // Both buttons get stretch 1 and so share the row's width equally.
        row->addWidget(new AdultButton({.label = QStringLiteral("取消"),
                                        .kind = AdultButtonKind::outline,
                                        .onTap = [sheet] { sheet.dismiss(); }}),
                       1);
        row->addWidget(new AdultButton({.label = QStringLiteral("保存"),
                                        .kind = AdultButtonKind::primary,
                                        .onTap = [sheet, text] { sheet.close(text->text()); }}),
                       1);
        column->addWidget(buttons);
        // The field takes the keyboard once the sheet is up.
        QMetaObject::invokeMethod(
            field,
            [field] {
                // The queued call has the field as its context, so Qt drops it if the field is
                // destroyed first. A field without an editor is left unfocused.
                if (QWidget *editor = field->editor())
                    editor->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
        return surface;
    };
    auto sheet = showModalBottomSheet<QString>(context, std::move(content),
                                               {.scrollControlled = true, .maxWidth = kEditSheetMaxWidth});
    co_return co_await std::move(sheet);
}

// Negative input is raised to 0 and gives "00:00". Minutes are not carried into hours: 3725 is 62
// full minutes and 5 seconds, so "62:05".
QString mmssOfSeconds(int seconds)
{
    const int whole = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}
