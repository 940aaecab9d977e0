/*
 * Writes a page outcome to a debug stream as its type name with the content in parentheses, so a
 * page that failed without a connection reads PageFailed(network).
 */
#include "story/page_outcome.h"

namespace {
// Joins one lambda per outcome; with no catch-all, an outcome without a lambda does not compile.
template<class... F>
struct Overloaded : F...
{
    using F::operator()...;
};
}  // namespace

QDebug operator<<(QDebug debug, const PageOutcome &outcome)
{
    QDebugStateSaver saver(debug);
    debug.nospace();
    std::visit(Overloaded{
                   [&](const PageDone &done) { debug << "PageDone(" << done.page << ')'; },
                   [&](const PageRejected &rejected) { debug << "PageRejected(" << rejected.redirect << ')'; },
                   [&](const PageFailed &failed) {
                       debug << "PageFailed(" << (failed.network ? "network" : "server") << ')';
                   },
               },
               outcome);
    return debug;
}
