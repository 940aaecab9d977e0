#pragma once

#include "screens/parent/parent_sheet.h"
#include "widgets/choice_chips_p.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

class TapHandler;

// A wrapping set of small number chips (hours or minutes); the chosen one is
// yellow. Tapping one calls onChanged with its index.
class NumberChips : public ChoiceChips
{
    Q_OBJECT
public:
    struct Props
    {
        QStringList labels;
        int value = -1;
        std::function<void(int)> onChanged;
        // Prefix of each chip's accessible label ("时 " → "时 07").
        QString spoken;
    };

    explicit NumberChips(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

protected:
    void build() override;
    void paintChoice(QPainter &painter, int i, const QRectF &rect) override;

private:
    Props m_props;
};

// The hour-and-minute picker of the quiet hours: hours 00–23 and minutes in
// steps of five (the current minute is offered too), "确定" and "取消".
// Yields the chosen time, or none when it was cancelled or dismissed.
class TimePicker : public ParentSheet
{
    Q_OBJECT
public:
    struct Props
    {
        QString title;
        QTime initial;
        std::function<void(QTime)> onDone;
        std::function<void()> onCancel;
    };

    explicit TimePicker(Props props, QWidget *parent = nullptr);

    [[nodiscard]] QTime value() const { return m_value; }
    void setValue(QTime value);
    [[nodiscard]] NumberChips *hours() const { return m_hours; }
    [[nodiscard]] NumberChips *minutes() const { return m_minutes; }
    // The minutes offered: every fifth, and the initial one.
    [[nodiscard]] QList<int> minuteChoices() const;
    void done();

protected:
    void build() override;

private:
    Props m_props;
    QTime m_value;
    class TextBlock *m_shown;
    NumberChips *m_hours;
    NumberChips *m_minutes;
};

// Opens the picker over context's window and waits for it to close.
QCoro::Task<std::optional<QTime>> pickQuietTime(QWidget *context, QString title, QTime initial);

// The labelled time button of the quiet-hours row: the label above a framed
// box holding the time; the box is one button, "开始时间 21:00".
class TimeField : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        QString value;
        std::function<void()> onTap;
    };

    static constexpr qreal kBoxMinHeight = 44;

    explicit TimeField(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] QWidget *box() const { return m_box; }
    [[nodiscard]] QRectF boxRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] qreal labelHeight() const;
    void tap();

    Props m_props;
    QWidget *m_box;
    TapHandler *m_taps;
    bool m_pressed = false;
};
