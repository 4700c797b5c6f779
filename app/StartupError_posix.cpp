#include "StartupError.h"

#include "ConsoleText.h"

namespace StartupError {

// Started from a desktop entry, standard error goes to the session's log.
void Say(const std::string &text)
{
    ConsoleText::Write(stderr, "pelox-ausgabe: " + text + "\n");
}

void Tell(const std::string &text)
{
    ConsoleText::Write(stdout, text);
}

} // namespace StartupError
