#pragma once

// The name of the program a process runs, to say who holds a card beside its process number:
// "belegt (pelox-pruefen, Prozess 268)". The card library reports only the number; the name is
// the system's (Linux: /proc/PID/comm; Windows: the image file without ".exe"), looked up once,
// at the failed open, while the holder still runs. One implementation per platform
// (ProcessName_linux.cpp, ProcessName_win.cpp).

#include <cstdint>
#include <string>

namespace ProcessName {

// The program process pid runs, as printable UTF-8; empty when the system does not say (the
// process ended, or belongs to another user).
std::string Of(int32_t pid);

// "pelox-pruefen, Prozess 268", or "Prozess 268" without a name.
std::string Holder(int32_t pid, const std::string &name);

// Keeps a name fit for one line of text: no control characters, at most 64 bytes, whole
// UTF-8 sequences; what a process calls itself is outside input.
std::string Printable(const std::string &name);

} // namespace ProcessName
