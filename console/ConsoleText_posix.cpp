#include "ConsoleText.h"

namespace ConsoleText {

void AttachParentConsole() { }

Utf8Output::Utf8Output() = default;

Utf8Output::~Utf8Output() = default;

// A terminal stays open after its program: nothing to wait for.
KeepOpen::KeepOpen() = default;

void KeepOpen::wait() { }

void Utf8Output::restore() const { }

void Write(std::FILE *stream, const std::string &text)
{
    std::fputs(text.c_str(), stream);
}

std::vector<std::string> Arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace ConsoleText
