#pragma once

// The report of a library check: one line per check, in German, printed as it is made and kept
// for the JSON file. A line says what was checked, the measured value, and the result with its
// reason: "bestanden", "nicht bestanden" or "übersprungen".

#include <cstdio>
#include <string>
#include <vector>

class CheckReport
{
public:
    enum Result { Passed, Failed, Skipped };

    struct Line
    {
        int check = 0; // 1..7
        std::string what;
        std::string value;
        Result result = Passed;
        std::string reason;
    };

    // out: where lines are printed as they come (nullptr: nowhere).
    explicit CheckReport(std::FILE *out);

    void add(int check, const std::string &what, const std::string &value, Result result,
             const std::string &reason = std::string());
    void note(const std::string &text); // a line that is no check, e.g. the summary

    const std::vector<Line> &lines() const { return items; }
    bool anyFailed() const;
    // The line of check `check` whose text contains `part`, for tests; nullptr when none.
    const Line *find(int check, const std::string &part) const;

    static std::string ResultText(Result result);
    static std::string Format(const Line &line);
    // The whole report as JSON, with the exit status.
    std::string json(int exitStatus) const;

    // A number with the German decimal comma: Decimal(12.5, 1) is "12,5".
    static std::string Decimal(double value, int digits);

private:
    std::FILE *out;
    std::vector<Line> items;
    std::vector<std::string> notes;
};
