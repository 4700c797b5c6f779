#pragma once

// The report of a library check: one line per check, in German, printed as it is made, and kept
// for the JSON file. A line says what was checked, the measured value, and the result with its
// reason: "bestanden", "nicht bestanden", "Warnung" or "übersprungen". Beside the German text a
// line carries its measurements as fields with fixed English keys, for programs that read the
// JSON; the report's head says which library was checked.
//
// The checking thread writes the report, and after a call that hangs the watchdog's threads do:
// every member takes the report's lock.

#include "SystemError.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class CheckReport
{
public:
    enum Result { Passed, Failed, Warning, Skipped };

    // A JSON value: null, true/false, a whole number, a number, a text, a list of whole numbers.
    using Value
        = std::variant<std::nullptr_t, bool, int64_t, double, std::string, std::vector<int64_t>>;
    struct Field
    {
        std::string key;
        Value value;
    };
    using Fields = std::vector<Field>;

    struct Line
    {
        int check = 0; // 1..7
        std::string what;
        std::string value;
        Result result = Passed;
        std::string reason;
        Fields fields;
    };

    // out: where lines are printed as they come (nullptr: nowhere).
    explicit CheckReport(std::FILE *out);

    void add(int check, const std::string &what, const std::string &value, Result result,
             const std::string &reason = std::string(), Fields fields = {});
    void note(const std::string &text); // a line that is no check, e.g. the summary
    // A fact of the report's head (the library, its bitness, ...); a key set again is replaced.
    void describe(const std::string &key, Value value);

    // From now on each line goes out with the system's own write call, past the C runtime's
    // stream: for the end after a fault, whose thread may hold that stream's lock.
    void printDirect();

    // Why the first line could not be printed (a full disk, a closed pipe), as SystemError says
    // it; 0: none.
    SystemError::Code printError() const;

    std::vector<Line> lines() const;
    bool anyFailed() const;
    // The line of check `check` whose text contains `part`, for tests.
    std::optional<Line> find(int check, const std::string &part) const;

    static std::string ResultText(Result result);
    static std::string Format(const Line &line);
    // The whole report as JSON, with the exit status.
    std::string json(int exitStatus) const;

    // A number with the German decimal comma: Decimal(12.5, 1) is "12,5".
    static std::string Decimal(double value, int digits);
    // A number of seconds as a person writes it: "1", "0,5", "2,25".
    static std::string Seconds(double seconds);
    // value rounded to `digits` decimals, for a JSON field that should not show float noise.
    static double Rounded(double value, int digits);

private:
    void print(const std::string &line); // with the mutex held

    mutable std::mutex mutex;
    std::FILE *out;
    SystemError::Code outError = 0;
    bool direct = false;
    Fields head;
    std::vector<Line> items;
    std::vector<std::string> notes;
};
