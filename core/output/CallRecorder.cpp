#include "CallRecorder.h"

#include "MonotonicClock.h"
#include "SystemError.h"

#include <cstdio>
#include <cstring>

using Pelox_dll::CallRecord;

namespace {

// A text field of the log, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    // Quotes inside are doubled: a"b,c becomes "a""b,c".
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The log is written in blocks of about this size, as a buffered stream would: a tick costs no
// system call of its own for it.
constexpr size_t RowBlockBytes = 8192;

} // namespace

// The clock starts at construction, so time spent before open counts in time_ms.
CallRecorder::CallRecorder()
    : startNs(MonotonicNs())
{ }

CallRecorder::~CallRecorder()
{
    finish();
}

std::string CallRecorder::CsvPathOf(const std::string &ildPath)
{
    return IldaWriter::StemOf(ildPath) + ".csv";
}

bool CallRecorder::open(const std::string &ildPath, std::string *error)
{
    return reserve(ildPath, error) && begin(error);
}

// Nothing is changed before both files are open, are two files, are held against a second
// recording and every old part can go: a start that is refused leaves every file as it was.
bool CallRecorder::reserve(const std::string &ildPath, std::string *error)
{
    csvPath = CsvPathOf(ildPath);
    ildName = ildPath.substr(ildPath.find_last_of("/\\") + 1);
    failed = {};
    pending = PendingPolls();
    if (!ilda.reserve(ildPath, error))
        return false;
    if (!csv.reserve(csvPath)) {
        *error = csv.startProblem();
        ilda.abandon();
        return false;
    }
    // Before the locks: a lock on one file by two names would read as a second recording.
    if (csv.sameFileAs(ilda.firstFile())) {
        *error = "Aufnahme nicht möglich: " + ildPath + " und sein Protokoll " + csvPath
            + " sind dieselbe Datei";
        csv.abandon();
        ilda.abandon();
        return false;
    }
    if (!ilda.hold(error)) {
        csv.abandon();
        return false;
    }
    if (!csv.hold()) {
        *error = csv.startProblem();
        csv.abandon();
        ilda.abandon();
        return false;
    }
    return true;
}

void CallRecorder::abandon()
{
    csv.abandon();
    ilda.abandon();
}

// The old parts go once the new files are under way.
bool CallRecorder::begin(std::string *error)
{
    rows = "time_ms,card,handle,call,points,rate,result,buffer,ilda_file,frame,polls,"
           "last_time_ms\n";
    if (!ilda.begin(error)) {
        csv.abandon();
        return false;
    }
    if (!csv.begin() || !writeRows()) {
        *error = IldaWriter::CannotWrite(csvPath, csv.errorNumber());
        ilda.finish();
        return false;
    }
    if (!ilda.removeOldParts(error)) {
        ilda.finish();
        csv.close();
        return false;
    }
    std::string removed;
    for (const std::string &part : ilda.removedParts())
        removed += (removed.empty() ? "" : ", ") + part;
    if (!removed.empty())
        std::fprintf(stderr, "pelox-ausgabe: Teile einer älteren Aufnahme entfernt: %s\n",
                     removed.c_str());
    recording = true;
    return true;
}

void CallRecorder::finish()
{
    if (!recording)
        return;
    flushPolls();
    if (!recording)
        return; // the last rows failed
    // Cleared before the files are finished, so that the destructor's call after an explicit
    // finish() does nothing.
    recording = false;
    if (!ilda.finish())
        return fail(ilda.failure());
    if (!writeRows() || !csv.close())
        return fail(csv.failure());
}

double CallRecorder::nowMs() const
{
    return double(MonotonicNs() - startNs) / 1e6;
}

int CallRecorder::cardOf(int32_t handle) const
{
    // Slot 0 belongs to no card, and 0 is the answer for an unknown handle. Cards not yet opened
    // hold 0 too, hence the test that keeps handle 0 from matching them.
    for (size_t n = 1; n < handles.size(); ++n) {
        if (handles[n] == handle && handle != 0)
            return int(n);
    }
    return 0;
}

void CallRecorder::onCall(const CallRecord &call)
{
    if (!recording)
        return;
    const double now = nowMs();
    if (call.entry == CallRecord::WaitForBuffer) {
        // Only a change of handle splits a run of polls; a changed result does not. Polls of one
        // handle at 1, 2 and 3 ms become one row with time_ms 1.000, polls 3 and last_time_ms
        // 3.000.
        if (pending.polls > 0 && pending.handle != call.handle)
            flushPolls();
        if (pending.polls == 0) {
            pending.firstMs = now;
            pending.handle = call.handle;
            pending.card = cardOf(call.handle);
        }
        ++pending.polls;
        pending.lastMs = now;
        pending.result = call.result;
        pending.buffer = call.buffer;
        return;
    }
    // The gathered polls came before this call, so their row must go first.
    flushPolls();

    const std::string result = std::to_string(call.result);
    // A call whose row says only its result.
    const auto resultRow = [&](int card, const char *name) {
        // Two commas leave points and rate empty; the five after the result leave buffer to
        // last_time_ms empty, which makes twelve columns with the four from writeRow.
        writeRow(now, card, call.handle, name, ",," + result + ",,,,,");
    };
    switch (call.entry) {
    case CallRecord::GetApiVersion:
        return resultRow(0, "version");
    case CallRecord::GetPhysicalDevices:
        return resultRow(0, "devices");
    case CallRecord::OpenDevice:
        // A failed open returns handle 0 and keeps the card's earlier entry; the bounds keep a
        // card number outside 1..10 from indexing past the array.
        if (call.cardNumber >= 1 && call.cardNumber < int(handles.size()) && call.handle != 0)
            handles[size_t(call.cardNumber)] = call.handle;
        return resultRow(call.cardNumber, "open");
    case CallRecord::StopFrame:
        return resultRow(cardOf(call.handle), "stop");
    case CallRecord::CloseDevice:
        return resultRow(cardOf(call.handle), "close");
    case CallRecord::SendFrame: {
        const int card = cardOf(call.handle);
        IldaWriter::Place place;
        // The frame is written before its row because the row needs the file and frame number from
        // place. It is recorded whatever result the card returned.
        if (!ilda.write(card, call.points, call.count, &place))
            return fail(ilda.failure());
        return writeRow(now, card, call.handle, "send",
                        std::to_string(call.count) + "," + std::to_string(call.scanRate) + ","
                            + result + ",," + csvField(IldaWriter::PathOf(ildName, place.file))
                            + "," + std::to_string(place.frame) + ",,");
    }
    case CallRecord::WaitForBuffer:
        break;
    }
}

void CallRecorder::flushPolls()
{
    if (pending.polls == 0)
        return;
    char last[32];
    std::snprintf(last, sizeof last, "%.3f", pending.lastMs);
    writeRow(pending.firstMs, pending.card, pending.handle, "poll",
             ",," + std::to_string(pending.result) + "," + std::to_string(pending.buffer) + ",,,"
                 + std::to_string(pending.polls) + "," + last);
    pending = PendingPolls();
}

// One row: time, card, handle, call, then the columns from points on as given.
void CallRecorder::writeRow(double timeMs, int card, int32_t handle, const char *call,
                            const std::string &rest)
{
    if (!recording)
        return;
    char start[96];
    std::snprintf(start, sizeof start, "%.3f,%d,%d,%s,", timeMs, card, handle, call);
    rows += start;
    rows += rest;
    rows += '\n';
    // Checked only after a complete row, so a block never ends in the middle of one and may run
    // slightly over the size.
    if (rows.size() >= RowBlockBytes && !writeRows())
        fail(csv.failure());
}

bool CallRecorder::writeRows()
{
    const bool written = csv.append(rows.data(), rows.size());
    // Cleared even when the append failed: those rows are not tried again, and fail() finds
    // nothing left to write.
    rows.clear();
    return written;
}

// Nothing more is recorded; what was, stays readable: the frames with their totals and closing
// header, the rows written whole. Failures while finishing so are not said again.
void CallRecorder::fail(const RecordFailure &why)
{
    recording = false;
    failed = why;
    std::fprintf(stderr, "pelox-ausgabe: %s: %s\n", why.text.c_str(), why.system.c_str());
    ilda.finish();
    // Rows remain here when it was the ILDA file that failed; they still go to the log.
    if (!rows.empty())
        writeRows();
    csv.close();
}
