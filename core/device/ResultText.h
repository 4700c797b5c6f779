#pragma once

// What a result code of the card library means, in German, for the window's status line and
// pelox-pruefen's report alike: one row per code that pelox.h names, so that a user reads
// "Fehler -4: Rate außerhalb des Bereichs" rather than a bare number.

#include <cstdint>
#include <string>

// The meaning of a result; "unbekannter Fehler" for a negative code pelox.h does not name.
std::string ResultMeaning(int32_t result);

// "Fehler -4: Rate außerhalb des Bereichs".
std::string ErrorText(int32_t result);
