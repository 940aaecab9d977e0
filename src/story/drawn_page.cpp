/*
 * Prints a DrawnPage on one debug line, with the number of ideas in place of the cards and the
 * narration address only when there is one.
 */
#include "story/drawn_page.h"

QDebug operator<<(QDebug debug, const DrawnPage &page)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "DrawnPage(" << page.id << ", rev " << page.imageRevision << ", " << page.illustrationUrl
                    << ", text " << page.text.value_or(QStringLiteral("<none>")) << ", next " << page.nextQuestion
                    << ", " << page.nextIdeas.size() << " ideas";
    if (page.narrationUrl)
        debug << ", narration " << *page.narrationUrl;
    return debug << ')';
}
