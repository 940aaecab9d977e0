#pragma once

#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>

class QScrollArea;
class QVBoxLayout;
class StorySessionController;
class TextBlock;
template<class T>
class Tweened;

// A round badge of the story panel: the icon on a coloured circle with an
// ink border and a hard shadow below.
class StorySheetBadge : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        KI icon = KI::mic;
        QColor color;
    };

    explicit StorySheetBadge(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] qreal diameter() const;
    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
};

// A centred column of the panel's parts, scrolling when it does not fit.
// Takes ownership of the parts.
class StoryStatus : public Widget
{
    Q_OBJECT
public:
    explicit StoryStatus(QList<QWidget *> children, QWidget *parent = nullptr);
    [[nodiscard]] const QList<QWidget *> &parts() const { return m_parts; }

protected:
    void build() override;

private:
    QList<QWidget *> m_parts;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
};

// The panel's headline and the heard sentence.
[[nodiscard]] TextBlock *storyHeadline(const QString &text, QWidget *context);
[[nodiscard]] TextBlock *storyTranscriptLine(const QString &text, QWidget *context);

// The gentle end-of-speech countdown under the level bars: a ring that empties
// as the silence grows and "还有要说的吗？我再等你一下", shown past 0.3.
class SilenceHint : public Widget
{
    Q_OBJECT
public:
    static constexpr int kFadeMs = 220;
    inline static const QString kText = QStringLiteral("还有要说的吗？我再等你一下");

    struct Props
    {
        qreal progress = 0;
    };

    explicit SilenceHint(Props props, QWidget *parent = nullptr);
    ~SilenceHint() override;
    void setProps(Props props);
    [[nodiscard]] qreal opacityNow() const;
    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    std::unique_ptr<Tweened<qreal>> m_opacity;
};

// The spoken yes/no line under the heard sentence: a 26-high gap while no
// answer is awaited, else a live region with the invitation (and, for a
// younger child, the seconds left before the drawing starts).
class ConfirmListen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kGap = 26;

    struct Props
    {
        StorySessionController *controller = nullptr;
    };

    explicit ConfirmListen(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    // The text shown now (empty while nothing is awaited).
    [[nodiscard]] QString text() const { return m_text; }
    // The line for a deadline msLeft away (none: no deadline).
    [[nodiscard]] static QString textFor(std::optional<qint64> msLeft);
    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    QString m_text;
};
