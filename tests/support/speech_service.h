#pragma once

#include <QString>

// The test session's own speech-dispatcher: the one on the socket of the
// session's runtime folder (scripts/test.sh gives every run its own), which
// the system voice starts when none answers.
namespace SpeechService {

// Its pid from its pid file; 0 when it is not running.
[[nodiscard]] qint64 runningPid();
// Stops it (if it runs) and waits at most timeoutMs for it to be gone, so
// that the next voice starts it again as the application would. False when
// it is still there.
[[nodiscard]] bool stop(int timeoutMs = 10000);

}  // namespace SpeechService
