#include "ConsoleText.h"

#include <unistd.h>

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

// fileno takes no lock.
void WriteDirect(std::FILE *stream, const std::string &text)
{
    const int file = fileno(stream);
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(file, text.data() + at, text.size() - at);
        if (n <= 0)
            return;
        at += size_t(n);
    }
}

std::vector<std::string> Arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace ConsoleText
