#pragma once

#include <QList>
#include <QString>

// What the story controller's topic files (story_controller_*.cpp) share.
// Internal to them.
namespace StoryControllerShared {

inline const QString kThinking = QStringLiteral("让我想想怎么画。");
inline const QString kListenChange = QStringLiteral("让我听听你想怎么改。");
inline const QString kOtherTitle = QStringLiteral("换一个名字吧。");
// The longest title a child's words make.
inline constexpr int kTitleCodePoints = 16;

// The first n Unicode code points of text (never splits a surrogate pair).
inline QString firstCodePoints(const QString &text, int n)
{
    const QList<uint> ucs4 = text.toUcs4();
    if (ucs4.size() <= n)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()), n);
}

}  // namespace StoryControllerShared
