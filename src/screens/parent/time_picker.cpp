/*
 * Lets a parent pick a time of day in a bottom sheet, and draws the field that shows such a time.
 * The picker keeps one QTime; a tap on an hour or minute chip goes through setValue(), and the
 * build that follows sets the large text and both chip rows from it. The picked time leaves only
 * through the confirm button, which closes the sheet with it. The field holds no time of its own:
 * it paints the text it is given and reports taps.
 */
#include "screens/parent/time_picker.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/bottom_sheet.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "widgets/adult_button.h"
#include "widgets/h3.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr qreal kTimeChipWidth = 46;
constexpr qreal kTimeChipHeight = 36;
constexpr qreal kTimeFieldRadius = 14;
constexpr qreal kTimeFieldLedge = 3;
constexpr int kTimeFieldLabelGap = 5;

// Pads to two places with a zero: 7 becomes "07".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

TextStyle timeFieldLabelStyle()
{
    return T::sans(T::Type::small, {.color = T::kText, .weight = 600});
}

TextStyle timeFieldValueStyle()
{
    return T::sans(T::Type::lead, {.color = T::kText, .weight = 700});
}

}  // namespace

// ---------------------------------------------------------------------------
// NumberChips

NumberChips::NumberChips(Props props, QWidget *parent)
    : ChoiceChips(parent)
    , m_props(std::move(props))
{
    // Room for the chips' shadow, which paintChoice() draws 2 below each chip.
    setOverflow(QMargins(0, 0, 0, 2));
    requestBuild();
}

void NumberChips::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// Fills three lists that run in step, so entry i of each describes chip i. A value outside the
// labels, such as -1, leaves every chip unchosen.
void NumberChips::build()
{
    QList<QSizeF> sizes;
    QStringList spoken;
    QList<bool> chosen;
    for (int i = 0; i < m_props.labels.size(); ++i) {
        sizes << QSizeF(kTimeChipWidth, kTimeChipHeight);
        spoken << m_props.spoken + m_props.labels.at(i);
        chosen << (i == m_props.value);
    }
    setChoices(sizes, spoken, chosen, [this](int i) {
        // Called through a copy, because the callback can lead to setProps(), which replaces the
        // stored function.
        if (auto onChanged = m_props.onChanged)
            onChanged(i);
    });
}

void NumberChips::paintChoice(QPainter &painter, int i, const QRectF &rect)
{
    // The same comparison as in build(), so the highlighted chip is also the one announced as
    // chosen.
    const BoxDecoration chip{.color = i == m_props.value ? AdultPalette::kHighlight : T::kWhite,
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = 1.5,
                             .radius = 10,
                             .shadows = {BoxShadow{AdultPalette::kLedge, QPointF(0, 2), 0, 0}}};
    chip.paint(painter, rect);
    TextPainter text({.text = m_props.labels.value(i),
                      .style = T::sans(T::Type::body, {.color = T::kText, .weight = 700}),
                      .textScale = media().textScale});
    text.layout();
    text.paint(painter, rect.center() - QPointF(text.width() / 2, text.height() / 2));
}

// ---------------------------------------------------------------------------
// TimePicker

TimePicker::TimePicker(Props props, QWidget *parent)
    : ParentSheet(QMargins(22, 26, 22, 22), parent)
    , m_props(std::move(props))
    , m_value(m_props.initial.isValid() ? m_props.initial : QTime(0, 0))
    , m_shown(new TextBlock({.text = {},
                             .style = T::sans(T::Type::displayLarge, {.color = T::kText, .weight = 900}),
                             .alignment = Qt::AlignHCenter}))
    , m_hours(new NumberChips({}))
    , m_minutes(new NumberChips({}))
{
    // As a live region the time is announced when it changes, so someone who cannot see the text
    // hears the result of a chip tap.
    Semantics::set(m_shown, {.role = QAccessible::StaticText, .label = {}, .liveRegion = true});
    QVBoxLayout *column = this->column();
    column->setSpacing(10);
    column->addWidget(new H3(m_props.title));
    column->addWidget(m_shown);
    column->addWidget(new Soft(QStringLiteral("时")));
    column->addWidget(m_hours);
    column->addWidget(new Soft(QStringLiteral("分")));
    column->addWidget(m_minutes);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *cancel = new AdultButton({.label = QStringLiteral("取消"), .kind = AdultButtonKind::outline, .onTap = [this] {
                                        if (auto onCancel = m_props.onCancel)
                                            onCancel();
                                    }});
    auto *ok = new AdultButton(
        {.label = QStringLiteral("确定"), .kind = AdultButtonKind::primary, .onTap = [this] { done(); }});
    buttons->addWidget(cancel, 1);
    buttons->addWidget(ok, 1);
    column->addSpacing(6);
    column->addLayout(buttons);
    requestBuild();
}

// Every fifth minute from 0 to 55, plus the initial minute when it falls between them: for 21:32
// the row reads 30, 32, 35. It depends on the initial time and not on the current one, so the row
// stays the same while the parent picks and the original minute can be chosen again.
QList<int> TimePicker::minuteChoices() const
{
    QList<int> out;
    for (int m = 0; m < 60; m += 5)
        out << m;
    const int initial = m_props.initial.isValid() ? m_props.initial.minute() : 0;
    if (!out.contains(initial)) {
        out << initial;
        std::sort(out.begin(), out.end());
    }
    return out;
}

// Ignores an invalid time. As the constructor falls back to 00:00, m_value is valid at all times,
// and build() and done() rely on that without a check.
void TimePicker::setValue(QTime value)
{
    if (!value.isValid())
        return;
    m_value = value;
    requestBuild();
}

void TimePicker::done()
{
    if (auto onDone = m_props.onDone)
        onDone(m_value);
}

void TimePicker::build()
{
    m_shown->setText(twoDigits(m_value.hour()) + QLatin1Char(':') + twoDigits(m_value.minute()));
    QStringList hourLabels;
    for (int h = 0; h < 24; ++h)
        hourLabels << twoDigits(h);
    // An hour's position in the row is the hour itself, so value and index need no conversion. The
    // handler changes the hour and keeps the minute.
    m_hours->setProps({.labels = hourLabels,
                       .value = m_value.hour(),
                       .onChanged = [this](int h) { setValue(QTime(h, m_value.minute())); },
                       .spoken = QStringLiteral("时 ")});
    const QList<int> minutes = minuteChoices();
    QStringList minuteLabels;
    for (int m : minutes)
        minuteLabels << twoDigits(m);
    // Minutes need converting, because the row holds positions: with 32 inserted after 30 its
    // index is 7, and the handler turns 7 back into 32. The handler keeps its own copy of the list
    // it was built with. A minute that is not in the row gives -1, so no chip is chosen.
    m_minutes->setProps({.labels = minuteLabels,
                         .value = int(minutes.indexOf(m_value.minute())),
                         .onChanged = [this, minutes](int i) { setValue(QTime(m_value.hour(), minutes.value(i))); },
                         .spoken = QStringLiteral("分 ")});
}

// Opens the picker over context and waits for the sheet. Confirming closes it with the time, while
// cancelling dismisses it without one, hence the optional result. Title and time are taken by
// value, so they stay valid while the sheet is open.
QCoro::Task<std::optional<QTime>> pickQuietTime(QWidget *context, QString title, QTime initial)
{
    std::function<QWidget *(SheetHandle<QTime>)> content = [title, initial](SheetHandle<QTime> sheet) -> QWidget * {
        return new TimePicker({.title = title,
                               .initial = initial,
                               .onDone = [sheet](QTime time) { sheet.close(time); },
                               .onCancel = [sheet] { sheet.dismiss(); }});
    };
    auto sheet = showModalBottomSheet<QTime>(context, std::move(content), {.scrollControlled = true, .maxWidth = 560});
    co_return co_await std::move(sheet);
}

// ---------------------------------------------------------------------------
// TimeField

TimeField::TimeField(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_box(new QWidget(this))
    , m_taps(new TapHandler(m_box, [this] { tap(); }))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Leaves 2 on each side for the focus ring and 5 below, for the ledge of 3 as well.
    setOverflow(QMargins(2, 2, 2, int(kTimeFieldLedge) + 2));
    m_box->setObjectName(QStringLiteral("timeFieldBox"));
    m_box->setFocusPolicy(Qt::StrongFocus);
    // The inner box takes the focus and the taps, but the field paints the frame and the ring. The
    // filter is how the field learns of the box's focus changes and keys.
    m_box->installEventFilter(this);
    connect(m_taps, &TapHandler::pressedChanged, this, [this](bool pressed) {
        m_pressed = pressed;
        markNeedsPaint();
    });
    requestBuild();
}

void TimeField::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// Measured with the same style and text scale that paint() uses, so the box starts where the drawn
// label ends.
qreal TimeField::labelHeight() const
{
    TextPainter label({.text = m_props.label, .style = timeFieldLabelStyle(), .textScale = media().textScale});
    label.layout();
    return label.height();
}

// The area under the label, less the ledge at the bottom. A label 20 high puts the top at 25. The
// height never falls below kBoxMinHeight, even when the field is squeezed.
QRectF TimeField::boxRect() const
{
    const qreal top = labelHeight() + kTimeFieldLabelGap;
    return QRectF(0, top, width(), std::max(kBoxMinHeight, height() - top - kTimeFieldLedge));
}

QSize TimeField::sizeHint() const
{
    return QSize(120, qCeil(labelHeight() + kTimeFieldLabelGap + kBoxMinHeight + kTimeFieldLedge));
}

void TimeField::build()
{
    Semantics::set(m_box, Semantics::button(m_props.label + QStringLiteral("时间 ") + m_props.value,
                                            bool(m_props.onTap), [this] { tap(); }));
    // The height is set before the box is placed, because boxRect() reads height(). It is worked
    // out in each build, since the label's height follows the text scale.
    setFixedHeight(sizeHint().height());
    m_box->setGeometry(boxRect().toAlignedRect());
    markNeedsPaint();
}

// A new width arrives without a build, so the box must be placed again here to keep the tap area
// under the painted frame.
void TimeField::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_box->setGeometry(boxRect().toAlignedRect());
}

void TimeField::tap()
{
    if (auto onTap = m_props.onTap)
        onTap();
}

// Focus changes only request a repaint and pass on. Enter and Space count as a tap and are
// consumed; their auto-repeats are passed on, so a held key taps once.
bool TimeField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            markNeedsPaint();
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat()
                && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
                tap();
                return true;
            }
        }
    }
    return Widget::eventFilter(watched, event);
}

void TimeField::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    TextPainter label({.text = m_props.label, .style = timeFieldLabelStyle(), .textScale = media().textScale});
    label.layout();
    label.paint(painter, QPointF(0, 0));
    QRectF box = boxRect().adjusted(1, 1, -1, -1);
    // Pressing moves the box down by 2 while its shadow offset shrinks from 3 to 1. The sum stays
    // 3, so the lower edge of the ledge stands still and the box seems to sink into it.
    if (m_pressed)
        box.translate(0, kTimeFieldLedge - 1);
    const BoxDecoration frame{.color = T::kWhite,
                              .borderColor = AdultPalette::kFrame,
                              .borderWidth = 2,
                              .radius = kTimeFieldRadius,
                              .shadows = {
                                  BoxShadow{AdultPalette::kLedge, QPointF(0, m_pressed ? 1 : kTimeFieldLedge), 0, 0}}};
    frame.paint(painter, box);
    if (m_box->hasFocus()) {
        painter.setPen(QPen(T::kAccent, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring lies 2 outside the box, and its radius grows by the same 2, from 14 to 16, so
        // the corners stay parallel.
        painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), kTimeFieldRadius + 2, kTimeFieldRadius + 2);
    }
    TextPainter value({.text = m_props.value, .style = timeFieldValueStyle(), .textScale = media().textScale});
    value.layout();
    value.paint(painter, QPointF(box.left() + 12, box.center().y() - value.height() / 2));
}
