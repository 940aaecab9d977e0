#pragma once

#include <QJsonObject>
#include <QString>

// An open listen-mode session, as POST /listen/sessions answers it.
struct ListenSession
{
    QString id;
    int stories = 1;                                   // stories in this round
    int chapters = 4;                                  // chapters per story
    QString partnerTheme = QStringLiteral("bedtime");  // StoryTheme name of the teller

    // Reads the reply; throws JsonReadError. No "partnerTheme" gives bedtime.
    [[nodiscard]] static ListenSession fromApi(const QJsonObject &reply);

    bool operator==(const ListenSession &) const = default;
};
