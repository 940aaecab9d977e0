#pragma once

#include <QLoggingCategory>

// One logging category per area of the library, named "pelloria.<area>".
// Debug and info messages are off unless switched on by Qt's usual rules
// (QT_LOGGING_RULES="pelloria.story.debug=true", or a qtlogging.ini);
// warnings and worse are on.
Q_DECLARE_LOGGING_CATEGORY(lcBase)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcData)
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcStory)
Q_DECLARE_LOGGING_CATEGORY(lcScreens)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
