/*
 * Defines the one shared language setting, French until something assigns it.
 */
#include "platform/language.h"

int DisplayLanguage = kFrench;
