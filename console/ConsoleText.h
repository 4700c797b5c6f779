#pragma once

// What a console program (and the window's --help) needs to be read on any system: the text it
// prints is UTF-8, the console shows UTF-8, and the command line arrives as UTF-8. On Linux all
// of this already holds; Windows needs each of them done (ConsoleText_win.cpp).

#include <cstdio>
#include <string>
#include <vector>

namespace ConsoleText {

// Standard output and error go to the console the program was started from, also for a
// program without a console of its own (the window); output already redirected stays so.
void AttachParentConsole();

// The console shows UTF-8 for as long as this object lives; its own code page comes back after.
class Utf8Output
{
public:
    Utf8Output();
    ~Utf8Output();
    Utf8Output(const Utf8Output &) = delete;
    Utf8Output &operator=(const Utf8Output &) = delete;
    // Gives the console its own code page back now, for a process that ends without its
    // destructors; from any thread.
    void restore() const;

private:
    unsigned int previousCodePage = 0;
};

// A console that only this program uses (the one Windows opens for a console program started
// from Explorer) closes the moment the program ends, before its last lines can be read: then
// the end of this object's life waits for Enter ("Zum Schließen die Eingabetaste drücken").
// Never in a console shared with the shell it was started from, nor with output redirected.
class KeepOpen
{
public:
    KeepOpen();
    ~KeepOpen() { wait(); }
    KeepOpen(const KeepOpen &) = delete;
    // The wait now, for a program about to end without returning from main; once only.
    void wait();
    KeepOpen &operator=(const KeepOpen &) = delete;

private:
    bool waits = false;
};

// Writes UTF-8 text to stream: to a console as characters, so that no code page stands between
// (Wine's C runtime, for one, reads bytes written to a console in the ANSI code page), its lines
// broken at spaces to the console's width (LineWrap); to a file or a pipe as the bytes they are.
void Write(std::FILE *stream, const std::string &text);

// Write for a process that a fault has broken: past the C runtime's stream, its lock (which the
// faulting thread may hold) and its buffer, with the system's own write call.
void WriteDirect(std::FILE *stream, const std::string &text);

// The command line, argv[0] first, as UTF-8: Windows hands argv over in the ANSI code page,
// which cannot hold every file name.
std::vector<std::string> Arguments(int argc, char **argv);

} // namespace ConsoleText
