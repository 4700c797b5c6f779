/*
 * Looks a result code up in one constant table and gives its German text, which ErrorText puts
 * behind the number itself.
 */
#include "ResultText.h"

#include "pelox.h"

namespace {

struct Meaning
{
    int32_t result;
    const char *text;
};

// After the names and comments of the result codes in pelox.h.
constexpr Meaning Meanings[] = {
    {PELOX_OK, "kein Fehler"},
    {PELOX_ERR_HANDLE, "Handle unbekannt oder geschlossen"},
    {PELOX_ERR_POINTER, "Nullzeiger übergeben"},
    {PELOX_ERR_COUNT, "Punktzahl außerhalb des Bereichs"},
    {PELOX_ERR_RATE, "Rate außerhalb des Bereichs"},
    {PELOX_ERR_BUSY, "Warteplatz der Karte belegt"},
    {PELOX_ERR_RESERVED, "reserviertes Argument nicht 0"},
};

} // namespace

std::string ResultMeaning(int32_t result)
{
    // Success has a single row, so 3 is looked up as 0 and reads "kein Fehler"; -7 matches no row
    // and gets the text after the loop.
    if (result > 0)
        result = PELOX_OK; // 0 or more is success
    for (const Meaning &m : Meanings) {
        if (m.result == result)
            return m.text;
    }
    return "unbekannter Fehler";
}

std::string ErrorText(int32_t result)
{
    return "Fehler " + std::to_string(result) + ": " + ResultMeaning(result);
}
