#pragma once

// Records what the program sent to the cards: every frame handed to Pelox_SendFrame into an
// ILDA file (IldaWriter), and one row per card call into a timing log beside it (FILE.csv):
//
//   time_ms,card,handle,call,points,rate,result,buffer,ilda_file,frame,polls,last_time_ms
//
// time_ms counts from the recorder's start, to three decimals. call is version, devices, open,
// poll, send, stop or close. The polls of one wait are folded into one row: polls is their
// number, time_ms the first and last_time_ms the last, result and buffer those of the last.
// ilda_file and frame name the file (FILE.ild, FILE-2.ild, ...) and the frame number of a send.
//
// The first write to either file that fails ends the recording, never the calls: both files
// keep what was written whole before it (frames, rows), nothing more is written, the reason goes
// to standard error and failure() says it, for the status line.

#include "IldaWriter.h"
#include "Pelox_dll.h"

#include <array>
#include <cstdint>
#include <string>

class CallRecorder : public Pelox_dll::CallObserver
{
public:
    CallRecorder();
    ~CallRecorder() override;
    CallRecorder(const CallRecorder &) = delete;
    CallRecorder &operator=(const CallRecorder &) = delete;

    // Creates FILE.ild (as given) and FILE.csv, holds both with an exclusive lock until the
    // recording ends, then removes an older recording's FILE-2.ild, FILE-3.ild, ... (said on
    // standard error); false and a German message when a file cannot be written, is no regular
    // file (a FIFO, device or socket, never waited on), is held by another recording ("FILE.ild
    // wird schon aufgezeichnet (Prozess N)"), both names are one file, or an old part cannot
    // be removed. All that is checked before any file changes: a start that is refused leaves
    // every file as it was.
    bool open(const std::string &ildPath, std::string *error);
    // The two steps of open(), for a program that must be able to end between them with no
    // file changed: reserve() does every check and holds both files, unchanged (a file not
    // there is made); abandon() then closes them and removes the files reserve() made, begin()
    // empties them and removes the old parts.
    bool reserve(const std::string &ildPath, std::string *error);
    void abandon();
    bool begin(std::string *error);
    // Writes what is pending and finishes the files; called by the destructor too.
    void finish();

    // Why the recording ended early ("Aufnahme beendet: Datenträger voll (aufnahme.ild)");
    // empty while it goes on or when it ended as it should.
    const std::string &failure() const { return failed.text; }
    bool hasFailed() const { return failed.happened(); }

    void onCall(const Pelox_dll::CallRecord &call) override;

    static std::string CsvPathOf(const std::string &ildPath);

private:
    struct PendingPolls
    {
        int polls = 0;
        int card = 0;
        int32_t handle = 0;
        double firstMs = 0, lastMs = 0;
        int32_t result = 0;
        int16_t buffer = 0;
    };

    double nowMs() const;
    int cardOf(int32_t handle) const;
    void flushPolls();
    void writeRow(double timeMs, int card, int32_t handle, const char *call,
                  const std::string &rest);
    bool writeRows();
    void fail(const RecordFailure &why);

    int64_t startNs;
    IldaWriter ilda;
    RecordFile csv;
    std::string rows; // log rows not yet written
    bool recording = false;
    RecordFailure failed;
    std::string csvPath;
    std::string ildName; // the ILDA file's name without its folder, for the log
    PendingPolls pending;
    std::array<int32_t, 11> handles {}; // the handle each card 1..10 was last opened with
};
