#pragma once

#include <QCoro/QCoroTask>

// What this device keeps of the family beside the state document: the picture
// cache, the audio cache (narration, voice-overs, the child's recordings) and
// the private temporary folder (recorded takes, exported PDFs and posters).
class LocalMedia
{
public:
    LocalMedia() = delete;

    // Empties all three, when the account is closed. Downloads still running
    // store nothing afterwards. Never throws; a file that cannot be deleted
    // stays (the temporary folder goes with the process anyway).
    static QCoro::Task<> clear();
};
