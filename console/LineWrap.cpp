/*
 * Breaks UTF-8 text into lines of at most the given number of characters, treating each
 * newline-separated line by itself and keeping its newline.
 */
#include "LineWrap.h"

namespace LineWrap {

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character and take no column of their own.
bool continues(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The byte where column `columns` of the line begins, or the line's size when it is shorter.
size_t byteOfColumn(const std::string &line, size_t columns)
{
    size_t column = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (continues(line[i]))
            continue;
        if (column == columns)
            return i;
        ++column;
    }
    return line.size();
}

std::string wrapLine(std::string line, size_t columns)
{
    std::string wrapped;
    for (;;) {
        const size_t end = byteOfColumn(line, columns);
        if (end == line.size())
            return wrapped + line;
        // The search includes end itself: with columns 2, "ab cd" has end 2 and its space there,
        // giving "ab" and "cd".
        const size_t space = line.rfind(' ', end);
        // Breaking at a space at 0 would put out an empty line.
        if (space != std::string::npos && space > 0) {
            wrapped += line.substr(0, space) + "\n";
            line.erase(0, space + 1);
        } else {
            wrapped += line.substr(0, end) + "\n";
            line.erase(0, end);
        }
    }
}

} // namespace

std::string Wrap(const std::string &text, size_t columns)
{
    // With 0 columns wrapLine would erase nothing and loop forever.
    if (columns == 0)
        return text;
    std::string wrapped;
    size_t start = 0;
    for (;;) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string::npos ? text.size() : newline;
        wrapped += wrapLine(text.substr(start, end - start), columns);
        if (newline == std::string::npos)
            return wrapped;
        wrapped += '\n';
        start = newline + 1;
    }
}

} // namespace LineWrap
