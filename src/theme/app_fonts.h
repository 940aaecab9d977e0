#pragma once

#include <QString>

// The faces the application bundles among its assets. The display face is asked
// for by the family name "KuaiLe"; its file names itself differently, so the
// registered family is mapped to that name for text styles and plain QFonts.
class AppFonts
{
public:
    static constexpr const char *kDisplayFamily = "KuaiLe";
    static constexpr const char *kDisplayFontResource = ":/assets/fonts/SmileySans-Oblique.ttf";

    // Starts reading the bundled fonts into the font database on the thread
    // pool, so that it overlaps the showing of the window; ensureRegistered()
    // then waits for what is left of it. Call on the UI thread, once a
    // QGuiApplication exists (before that it does nothing).
    static void registerInBackground();
    // Registers the bundled fonts once. Safe to call repeatedly and from paint
    // code; does nothing (and returns false) before a QGuiApplication exists or
    // when the font cannot be loaded, in which case the fallback list applies.
    static bool ensureRegistered();
    // The installed family standing for "KuaiLe", empty when not registered.
    [[nodiscard]] static QString displayFamily();
};
