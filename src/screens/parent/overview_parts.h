#pragma once

#include "screens/parent/tap_area.h"
#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Display parts of the parent overview.

// One week of the four-week trend.
struct TrendWeek
{
    QString label;
    int chars = 0;
    int books = 0;
    bool operator==(const TrendWeek &) const = default;
};

// A figure tile of the growth card: the value large, the unit under it, on
// the tile colour at 60 % with a dark outline and a flat shadow 3 below.
class Stat : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString value;
        QString unit;
        QColor color;
    };

    explicit Stat(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The three tile colours: yellow, mint, blue.
    static const QColor kBooks;
    static const QColor kChars;
    static const QColor kWords;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
};

// "近 4 周表达字数趋势": one bar per week, scaled to the largest week (at
// least 20 characters), 5 to 34 high; "本周" in the dark accent.
class WeeklyTrendChart : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QList<TrendWeek> weeks;
    };

    static constexpr qreal kRowHeight = 74;
    static constexpr qreal kMinBar = 5;
    static constexpr qreal kMaxBar = 34;
    static constexpr int kMinScale = 20;

    explicit WeeklyTrendChart(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] int scale() const;
    [[nodiscard]] qreal barHeight(int index) const;
    // Where week i's bar stands.
    [[nodiscard]] QRectF barRect(int index) const;
    [[nodiscard]] static QColor barColor(const TrendWeek &week);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    [[nodiscard]] qreal titleHeight() const;

    Props m_props;
};

// The new words of the growth card: chips for the first six, 5 apart, each
// coloured from a five-colour palette by the word's first place in the list.
class WordChips : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QStringList words;
    };

    static constexpr int kShown = 6;
    static constexpr qreal kGap = 5;

    explicit WordChips(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The chip colour of shown word i (before its 55 % opacity).
    [[nodiscard]] QColor chipColor(int index) const;
    [[nodiscard]] QList<QRectF> chipRects(qreal width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    [[nodiscard]] QStringList shown() const;

    Props m_props;
};

// Today's use against the cap: a 16-high bar filled left to right.
class UsageBar : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        double fraction = 0;  // 0..1
        QString label;        // what assistive technologies read
    };

    static constexpr qreal kHeight = 16;

    explicit UsageBar(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
};

// A child's line: the avatar, the name with a muted line under it and a
// small trailing icon; the whole line is one button (at least minHeight).
class ChildLine : public TapArea
{
    Q_OBJECT
public:
    struct Props
    {
        QString emoji;
        qreal avatarSize = 44;
        QString title;
        QString subtitle;
        std::optional<KI> trailing;
        qreal minHeight = 54;
        QString label;
        std::function<void()> onTap;
    };

    explicit ChildLine(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
};
