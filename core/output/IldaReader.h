#pragma once

// Reads an ILDA image file into an IldaFigure, the whole file before the first frame is sent, so
// that a file the cards cannot be given is said before the window opens.
//
// A file is a row of sections, each a 32-byte header (every multi-byte field big-endian) and its
// records: frames of format 0 (3D, colour index), 1 (2D, colour index), 4 (3D, true colour) and
// 5 (2D, true colour), and colour tables of format 2, which give the indexed frames after them
// their colours; before the first table the standard 64-colour palette does. Z is dropped; X and Y
// become the card's coordinates (signed value + 32768); a point with the blanking bit, or with an
// index beyond the table in use, is dark. A header with no records, or the end of the file after
// a whole section, ends the figure.

#include "IldaFigure.h"

#include <string>

class IldaReader
{
public:
    // False, with a German message that names the file, the frame (counted from 0, as the
    // recording counts them) and what is wrong: a file that cannot be read, a section cut short,
    // an unknown format, a frame of more than 20001 points, a file with no frame.
    static bool Read(const std::string &path, IldaFigure *figure, std::string *error);
};
