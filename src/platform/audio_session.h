#pragma once

// The process's claim on the system's audio: on platforms with a shared audio
// session (mobile systems) recording and playback must activate it first. The
// desktop has none, so its implementation does nothing; callers still activate
// it before recording or playing so that such a platform needs no other change.
class AudioSession
{
public:
    virtual ~AudioSession() = default;

    virtual void setActive(bool active) = 0;
};
