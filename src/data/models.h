#pragma once

// The data model in one include, and the readers of the backend's own record
// forms (other key names than the stored forms; see the record headers).

#include "base/json_reader.h"
#include "data/book.h"
#include "data/child.h"
#include "data/collectible.h"
#include "data/listen_session.h"
#include "data/listen_settings.h"
#include "data/model_enums.h"
#include "data/parent_settings.h"
#include "data/picture_name.h"
#include "data/share_item.h"
#include "data/story_fork.h"
#include "data/story_page.h"
#include "data/story_seed.h"
#include "data/usage.h"

#include <QJsonObject>

// A server book. Its pages are the entries whose "committed" is exactly true;
// the first other entry not rejected by moderation is the pending page, whose
// words become `pending` unless the "draftResume" checkpoint holds a
// "pendingText". The result counts as in step with the server: not dirty,
// resumeCheckpoint = its own draftResume() as compact JSON text.
// Throws JsonReadError.
[[nodiscard]] BookPtr bookFromApi(const QJsonObject &object);

// A server page. Throws JsonReadError.
[[nodiscard]] StoryPage pageFromApi(const QJsonObject &object);

// A server child: "ageBucket" "older" gives older, anything else younger;
// years is none. Throws JsonReadError.
[[nodiscard]] Child childFromApi(const QJsonObject &object);

// Milliseconds to whole seconds, halves away from zero, clamped to int.
[[nodiscard]] int roundedSeconds(double milliseconds);
