#pragma once

#include "screens/story/idea_card.h"
#include "screens/story/story_seed_choices.h"
#include "screens/story/story_sheet_parts.h"
#include "ui/widget.h"
#include "widgets/mascot.h"
#include "widgets/text_block.h"
#include "widgets/wave_bars.h"

#include <QPointer>
#include <QString>

class Indeterminate;
class StorySessionController;
class StoryThemeWatch;

// The story panel shown when the stage has no picture, drawing or binding:
// paper-coloured under the theme's art, with content that follows the
// controller's phase (what the guide is doing, what was heard, the choices
// to tap, the level bars while recording). Rebuilt on every notification;
// parts that carry motion (cards, the level bars) are kept while the content
// stays of one kind.
class StorySheet : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        StorySessionController *controller = nullptr;
    };

    explicit StorySheet(Props props, QWidget *parent = nullptr);
    ~StorySheet() override;
    void setProps(Props props);

    // Which content shows now ("seeds", "listening", "choices", …), for tests.
    [[nodiscard]] QString contentKind() const { return m_kind; }
    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] StorySeedChoices *seedChoices() const { return m_seeds; }
    [[nodiscard]] StoryChoices *choices() const { return m_choices; }
    [[nodiscard]] WaveBars *waveBars() const { return m_waves; }
    [[nodiscard]] TextBlock *elapsed() const { return m_elapsed; }
    [[nodiscard]] SilenceHint *silenceHint() const { return m_silence; }
    [[nodiscard]] TextBlock *headline() const { return m_headline; }

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The key of the content the controller asks for; a new key makes new parts.
    [[nodiscard]] QString keyFor() const;
    void makeContent(const QString &key);
    void updateContent();
    [[nodiscard]] QWidget *lead(int kind) const;

    Props m_props;
    StoryThemeWatch *m_theme;
    QString m_key;
    QString m_kind;
    QPointer<QWidget> m_content;
    QPointer<StorySeedChoices> m_seeds;
    QPointer<StoryChoices> m_choices;
    QPointer<WaveBars> m_waves;
    QPointer<TextBlock> m_elapsed;
    QPointer<SilenceHint> m_silence;
    QPointer<ConfirmListen> m_confirm;
    QPointer<TextBlock> m_headline;
    QPointer<Mascot> m_mascot;
};
