#pragma once

#include "base/clock.h"
#include "story/story_phase.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

class AppState;
class GuideBubble;
class Indeterminate;
class KidButton;
class KidHeader;
class KidScene;
class Mascot;
class RecorderPort;
class Services;
class StoryThemeWatch;
class TextBlock;
class WaveBars;

// The level meter of the guide intro: a WaveBars row 60 high on a cream
// panel with round corners.
class WaveOnDark : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kMeterHeight = 60;

    struct Props
    {
        QList<qreal> levels;
    };

    explicit WaveOnDark(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] WaveBars *bars() const { return m_bars; }

    QSize sizeHint() const override;

protected:
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Props m_props;
    WaveBars *m_bars;
};

// The child's first meeting with the guide: a spoken greeting and a question,
// one take of at most 7 s into the microphone with a level meter, the guide's
// answer (through the backend when there is one), then on to the child home
// screen. Without the voice consent or the microphone it asks for a parent.
class IntroScreen : public Widget
{
    Q_OBJECT
public:
    enum class Step { hello, listening, thinking, reply, denied };
    Q_ENUM(Step)

    static constexpr int kMaxTakeMs = 7000;
    static constexpr int kLevelCount = 25;
    static constexpr qreal kRestingLevel = 0.2;
    static constexpr qreal kMinLevel = 0.08;

    explicit IntroScreen(QWidget *parent = nullptr);
    ~IntroScreen() override;

    [[nodiscard]] static QString helloLine(const QString &partner);
    // The reply when the backend gives none: by whether the take held speech.
    [[nodiscard]] static QString defaultReply(bool speech);
    [[nodiscard]] static Mood moodOf(Step step);

    [[nodiscard]] Step step() const { return m_step; }
    [[nodiscard]] QString bubbleText() const;
    [[nodiscard]] const QList<qreal> &levels() const { return m_levels; }
    [[nodiscard]] const QString &reply() const { return m_reply; }
    // Feeds one input level to the meter, as the recorder does while listening.
    void addLevel(qreal level);

    [[nodiscard]] KidScene *scene() const { return m_scene; }
    [[nodiscard]] KidHeader *header() const { return m_header; }
    [[nodiscard]] Mascot *mascot() const { return m_mascot; }
    [[nodiscard]] GuideBubble *bubble() const { return m_bubble; }
    [[nodiscard]] TextBlock *note() const { return m_note; }
    // The step's main button ("试着说一句", "结束录音", "去讲故事", "请家长帮忙").
    [[nodiscard]] KidButton *actionButton() const { return m_action; }
    [[nodiscard]] KidButton *skipButton() const { return m_skip; }
    [[nodiscard]] WaveOnDark *meter() const { return m_meter; }
    [[nodiscard]] Indeterminate *progress() const { return m_progress; }
    // The size the guide is drawn at, of its standard size: below 1 when the
    // window leaves the guide block less room than it needs.
    [[nodiscard]] qreal guideScale() const { return m_guideScale; }

    QCoro::Task<> tryListening();
    QCoro::Task<> stop();
    void done();

protected:
    void build() override;
    void afterFirstShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The controls under the guide block in a step, top to bottom.
    [[nodiscard]] QList<QWidget *> controlsOf(Step step) const;
    [[nodiscard]] QSizeF mascotSize() const;
    // Lays the column out: the header, the guide block scaled to the room
    // the controls leave, the controls.
    void place();
    void setStep(Step step);
    void say(const QString &text);
    QCoro::Task<> sayNow(QString text);
    void endSubscription();
    [[nodiscard]] QString partner() const;
    [[nodiscard]] AppState *appState() const;
    void go(const QString &location);

    Step m_step = Step::hello;
    QPointer<Services> m_services;
    QPointer<RecorderPort> m_recorder;
    QMetaObject::Connection m_levelSubscription;
    QList<qreal> m_levels;
    ClockTimer m_autoStop;
    QString m_reply;
    bool m_starting = false;
    bool m_stopping = false;
    bool m_speaking = false;
    StoryThemeWatch *m_theme;

    qreal m_guideScale = 1;
    qreal m_bubbleScale = 1;

    KidScene *m_scene;
    QWidget *m_column;
    KidHeader *m_header;
    Mascot *m_mascot;
    GuideBubble *m_bubble;
    TextBlock *m_note;
    KidButton *m_action;
    KidButton *m_skip;
    WaveOnDark *m_meter;
    Indeterminate *m_progress;
};
