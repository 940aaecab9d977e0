/*
 * Defines the category objects that the header only declares, one definition each, with warnings
 * as the lowest level switched on before any logging rule applies.
 */
#include "base/log.h"

Q_LOGGING_CATEGORY(lcBase, "pelloria.base", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlatform, "pelloria.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConfig, "pelloria.config", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "pelloria.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcData, "pelloria.data", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCore, "pelloria.core", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStory, "pelloria.story", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScreens, "pelloria.screens", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "pelloria.app", QtWarningMsg)
