/*
 * Derives the story stage's short texts and two yes/no answers from the session controller's
 * present state, storing nothing. The stage text follows the phase, with some phases refined by a
 * further question to the controller. The conflict test and the redraw count may read through the
 * controller's draft, so a draft must be present.
 */
#include "screens/story/story_labels.h"

#include "story/story_controller.h"

namespace {

// The redraws left for the current page, 0 for a page taken over from a fork.
int storyRedrawsLeft(const StorySessionController &c)
{
    const std::optional<StoryPage> &page = c.currentPage();
    const int prefix = c.draft()->fork ? c.draft()->fork->prefixPages : 0;
    // With a prefix of 3, the page with index 3 gives 0 and index 4 gets its own count; without a
    // fork the prefix is 0.
    if (!page || page->index <= prefix)
        return 0;
    // Clamped, so a page redrawn beyond the limit shows 0 and not a negative number.
    return std::max(0, StorySessionController::kMaxRedraws - page->redraw);
}

}  // namespace

bool storyDraftInConflict(const StorySessionController &controller)
{
    return controller.draftConflict() || controller.draft()->draftSyncRevision == -1;
}

QString stageLabel(const StorySessionController &c)
{
    switch (c.phase()) {
    case StoryPhase::ready:
        return c.isWrapPageNext() ? QStringLiteral("故事快讲完了") : QStringLiteral("你来讲，我来画");
    case StoryPhase::ideas:
        return QStringLiteral("选个点子");
    case StoryPhase::listening:
        return QStringLiteral("在听");
    case StoryPhase::transcribing:
        return c.namingStarted() ? QStringLiteral("在听书名") : QStringLiteral("在想");
    case StoryPhase::retry:
        return QStringLiteral("再试一次");
    case StoryPhase::confirming:
        return QStringLiteral("听到的话");
    case StoryPhase::moderating:
    case StoryPhase::drawing:
        return QStringLiteral("在画");
    case StoryPhase::failed:
        return QStringLiteral("这句话已保存");
    case StoryPhase::network:
        // One phase covers two situations, and the conflict wins over the waiting text.
        return storyDraftInConflict(c) ? QStringLiteral("草稿已更新") : QStringLiteral("等待联网");
    case StoryPhase::safe:
        return QStringLiteral("换个点子");
    case StoryPhase::permission:
        return QStringLiteral("麦克风未开启");
    case StoryPhase::revealed:
        return QStringLiteral("画好了");
    case StoryPhase::redrawPrompt:
        return QStringLiteral("再画一张 · 还有 ") + QString::number(storyRedrawsLeft(c)) + QStringLiteral(" 次");
    case StoryPhase::review:
        return QStringLiteral("回看");
    case StoryPhase::naming:
        return QStringLiteral("书名");
    case StoryPhase::namingVoice:
        return QStringLiteral("在听书名");
    case StoryPhase::completing:
        return QStringLiteral("正在做绘本");
    }
    return {};
}

bool showNamingAction(const StorySessionController &c)
{
    const StoryPhase phase = c.phase();
    if (!c.canFinish())
        return false;
    if (phase != StoryPhase::ready && phase != StoryPhase::ideas && phase != StoryPhase::revealed)
        return false;
    // Only a revealed page asks readyToName(); ready and ideas give true here.
    return !(phase == StoryPhase::revealed && c.readyToName());
}

QString mmss(std::chrono::milliseconds elapsed)
{
    // Division drops the part second: 61500 ms gives 61, shown as "01:01". A negative time becomes
    // "00:00", and 100 minutes widen to "100:00".
    const qint64 seconds = std::max<qint64>(0, elapsed.count()) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
