#pragma once

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// An idea card: an emoji (kept exactly as written, variation selectors
// included) and a short title. Lists of cards are ordered.
struct StoryIdea
{
    QString emoji;
    QString title;

    bool operator==(const StoryIdea &) const = default;
};

QDebug operator<<(QDebug debug, const StoryIdea &idea);

// The idea-card JSON form [{"emoji", "title"}, ...]. A value that is not a
// list gives no cards; entries that are not objects with a text "emoji" and a
// text "title" are skipped. Never fails.
[[nodiscard]] QList<StoryIdea> storyIdeasFromApi(const QJsonValue &value);
[[nodiscard]] QJsonArray storyIdeasToJson(const QList<StoryIdea> &ideas);

// The next question of a seeded story and the two cards offered with it.
struct StorySeedFollowUp
{
    QString question;
    QList<StoryIdea> ideas;

    bool operator==(const StorySeedFollowUp &) const = default;
};

// One of the five guided story openings. The value's name is its id: stored
// as a draft's "storySeedId" and sent to the backend as "seedId".
class StorySeed
{
public:
    enum class Value { adventure, mystery, funny, transform, kindness };

    constexpr explicit StorySeed(Value value)
        : m_value(value)
    {}

    // Every seed in declaration order.
    [[nodiscard]] static std::array<StorySeed, 5> values();
    // The seed whose name equals id exactly; none for anything else.
    [[nodiscard]] static std::optional<StorySeed> fromId(const std::optional<QString> &id);

    [[nodiscard]] constexpr Value value() const { return m_value; }
    [[nodiscard]] constexpr int index() const { return static_cast<int>(m_value); }
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString intro() const;
    [[nodiscard]] QString question() const;
    // The card picture's asset key: "seed-" + name.
    [[nodiscard]] QString imageKey() const;
    // What assistive technologies read for the seed card: label + "，" + title.
    [[nodiscard]] QString accessibleLabel() const;
    [[nodiscard]] QList<StoryIdea> openingIdeas() const;
    // The question and cards after a page: wrapNext (the wrap page comes
    // next) wins over the page index; page 1 puts the hero found in
    // lastPageText in front of the question where the seed asks about it.
    [[nodiscard]] StorySeedFollowUp followUp(const QString &lastPageText, int pageIndex, bool wrapNext) const;

    // The first hero word in text (小兔, 小熊, 小猫, 小狗, 小鸟, 小狐狸, 小松鼠
    // by position), or "主角" when none occurs.
    [[nodiscard]] static QString heroOf(const QString &text);

    constexpr bool operator==(const StorySeed &) const = default;

private:
    Value m_value;
};

QDebug operator<<(QDebug debug, const StorySeed &seed);
