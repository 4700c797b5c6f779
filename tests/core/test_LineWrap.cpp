// Lines broken to a console's width at spaces, counted in characters.

#include "LineWrap.h"

#include <doctest/doctest.h>

#include <string>

TEST_SUITE("commands")
{
    TEST_CASE("a line longer than the console breaks at its last space that fits")
    {
        const struct
        {
            const char *text;
            size_t columns;
            const char *wrapped;
        } cases[] = {
            {"kurz genug", 10, "kurz genug"},
            {"eins zwei drei", 9, "eins zwei\ndrei"},
            {"eins zwei drei", 8, "eins\nzwei\ndrei"},
            // Umlauts and ß are one column each, though two bytes.
            {"Prüfung ßäöü Ende", 12, "Prüfung ßäöü\nEnde"},
            {"λλλλ λλ", 5, "λλλλ\nλλ"},
            // A word longer than the line is broken where the line ends.
            {"Bibliothekspfad", 6, "Biblio\ntheksp\nfad"},
            // Each line on its own; empty lines and the last newline stay.
            {"eins zwei\n\ndrei vier\n", 4, "eins\nzwei\n\ndrei\nvier\n"},
            {"ohne Breite", 0, "ohne Breite"},
        };
        for (const auto &c : cases) {
            CAPTURE(c.text);
            CAPTURE(c.columns);
            CHECK(LineWrap::Wrap(c.text, c.columns) == c.wrapped);
        }
    }
}
