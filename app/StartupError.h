#pragma once

// An error that ends the program before its window opens. It goes to standard error, and where
// nobody would see that (on Windows, a window program started from Explorer or a shortcut has
// no console), also into a message box with the same German text. The same for what the command
// line asks to be shown (--help, --version), on standard output.

#include <string>

namespace StartupError {

// text: UTF-8, without the program's name.
void Say(const std::string &text);
// text: UTF-8, whole lines.
void Tell(const std::string &text);

} // namespace StartupError
