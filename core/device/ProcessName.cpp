#include "ProcessName.h"

namespace ProcessName {

namespace {

constexpr size_t MostBytes = 64;

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

std::string Holder(int32_t pid, const std::string &name)
{
    const std::string number = "Prozess " + std::to_string(pid);
    return name.empty() ? number : name + ", " + number;
}

std::string Printable(const std::string &name)
{
    std::string kept;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        kept += c < 0x20 || c == 0x7F ? '?' : ch;
    }
    if (kept.size() > MostBytes) {
        size_t end = MostBytes;
        while (end > 0 && isContinuation(static_cast<unsigned char>(kept[end])))
            --end;
        kept.resize(end);
    }
    return kept;
}

} // namespace ProcessName
