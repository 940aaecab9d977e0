/*
 * Prints a ConfirmIntent by name for debug logs; a value outside the enumeration, such as 7 cast
 * from an index, falls past the switch and prints as its number.
 */
#include "story/confirm_intent.h"

QDebug operator<<(QDebug debug, ConfirmIntent intent)
{
    QDebugStateSaver saver(debug);
    switch (intent) {
    case ConfirmIntent::yes:
        return debug.nospace() << "ConfirmIntent::yes";
    case ConfirmIntent::no:
        return debug.nospace() << "ConfirmIntent::no";
    case ConfirmIntent::content:
        return debug.nospace() << "ConfirmIntent::content";
    case ConfirmIntent::none:
        return debug.nospace() << "ConfirmIntent::none";
    }
    return debug.nospace() << "ConfirmIntent(" << static_cast<int>(intent) << ')';
}
