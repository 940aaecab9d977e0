#pragma once

#include "data/model_enums.h"
#include "data/story_fork.h"
#include "data/story_page.h"
#include "data/story_seed.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A picture book or a draft. Held by std::shared_ptr (BookPtr): screens and
// the story session compare books by identity, and edit them in place.
struct Book
{
    QString id;                                // the server's id, or a local id in demo mode
    QString child;                             // id of the owning Child
    std::optional<QString> copiedFromDraftId;  // a kept conflict copy: its original
    bool isMini = false;
    std::optional<QString> partnerTheme;  // StoryTheme name
    ArtStyle artStyle = ArtStyle::watercolor;
    QString title;
    QList<StoryPage> pages;
    BookLifecycle life = BookLifecycle::draft;
    QDateTime created;
    QDateTime updated;  // shelves sort by this, newest first
    bool fav = false;
    std::optional<QString> pending;       // the understood sentence for the next page
    std::optional<QString> pendingTitle;  // chosen title awaiting completion
    std::optional<DraftStep> draftStep;
    QStringList draftTitles;
    // Revision of the server's resume checkpoint; -1 marks a draft that
    // another device moved on.
    std::optional<int> draftSyncRevision;
    bool draftSyncDirty = false;
    // JSON text of draftResume() as last recorded; never stored.
    std::optional<QString> resumeCheckpoint;
    bool pendingFromIdea = false;
    bool pendingConfirmation = false;
    std::optional<QString> pendingVoiceAsset;  // recording id of the pending answer
    int pendingSec = 0;
    std::optional<QString> prompt;  // the guide's current question
    std::optional<StorySeed> storySeedId;
    std::optional<StoryFork> fork;
    bool idea = false;             // an idea card was used
    std::optional<QString> cover;  // URL or picture key
    std::optional<QString> author;

    // The stored form (resumeCheckpoint is left out).
    [[nodiscard]] QJsonObject toJson() const;
    // Reads the stored form; throws JsonReadError (also for a broken page).
    [[nodiscard]] static std::shared_ptr<Book> fromJson(const QJsonObject &object);

    // Draft helpers (book_resume.cpp).

    // The resume checkpoint: "pageCount", "step", "titles", "pendingTitle",
    // and the pending answer's keys only while there is a pending answer.
    // Never holds "revision".
    [[nodiscard]] QJsonObject draftResume() const;
    // draftResume() as compact JSON text: the one form resumeCheckpoint is
    // recorded in, so two checkpoints compare equal exactly when their texts do.
    [[nodiscard]] QString draftResumeText() const;
    // {"id", "imageRevision"} per page, in page order.
    [[nodiscard]] QJsonArray draftPageVersions() const;
    // Takes the resume fields (step, titles, pending answer and title, dirty
    // flag, recorded checkpoint) from other; everything else stays.
    void copyDraftResume(const Book &other);
    // cover, else the first page's picture, else "night-wash".
    [[nodiscard]] QString coverAsset() const;
    // Where the draft's story session resumes.
    [[nodiscard]] DraftResumeStage resumeStage() const;
    // Whether the draft has pages enough to be named and finished.
    [[nodiscard]] bool canFinish() const;
    // 2 for a mini book, 8 otherwise.
    [[nodiscard]] int pageLimit() const { return isMini ? 2 : 8; }

    bool operator==(const Book &) const = default;
};

using BookPtr = std::shared_ptr<Book>;

QDebug operator<<(QDebug debug, const Book &book);
