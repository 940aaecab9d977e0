/*
 * Defines the fixed lines and idea cards that the backend implementations share.
 */
#include "story/story_backend.h"

const QString StoryBackend::kRejectedRedirect = QStringLiteral("这段有点吓人，换个故事方向吧。");
const QString StoryBackend::kFirstQuestion = QStringLiteral("故事的主角是谁？");

QList<StoryIdea> StoryBackend::defaultIdeas()
{
    // These emoji lie beyond 16 bits, so fromUcs4 stores each as a surrogate pair: U+1F680 becomes
    // D83D DE80, a QString of length 2.
    return {
        {QString::fromUcs4(U"\U0001F680"), QStringLiteral("坐火箭")},
        {QString::fromUcs4(U"\U0001F433"), QStringLiteral("请鲸鱼帮忙")},
        {QString::fromUcs4(U"\U0001F388"), QStringLiteral("坐热气球")},
    };
}
