#include "CheckReport.h"

#include "ConsoleText.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

CheckReport::CheckReport(std::FILE *out)
    : out(out)
{ }

void CheckReport::add(int check, const std::string &what, const std::string &value, Result result,
                      const std::string &reason, Fields fields)
{
    std::lock_guard lock(mutex);
    items.push_back({check, what, value, result, reason, std::move(fields)});
    print(Format(items.back()));
}

void CheckReport::note(const std::string &text)
{
    std::lock_guard lock(mutex);
    notes.push_back(text);
    print(text);
}

// Each line reaches the system at once, so that a failed write is known by the line.
void CheckReport::print(const std::string &line)
{
    if (!out)
        return;
    SystemError::Clear();
    ConsoleText::Write(out, line + "\n");
    if ((std::fflush(out) != 0 || std::ferror(out)) && outError == 0)
        outError = SystemError::Last();
}

SystemError::Code CheckReport::printError() const
{
    std::lock_guard lock(mutex);
    return outError;
}

void CheckReport::describe(const std::string &key, Value value)
{
    std::lock_guard lock(mutex);
    const auto same
        = std::find_if(head.begin(), head.end(), [&key](const Field &f) { return f.key == key; });
    if (same != head.end())
        same->value = std::move(value);
    else
        head.push_back({key, std::move(value)});
}

std::vector<CheckReport::Line> CheckReport::lines() const
{
    std::lock_guard lock(mutex);
    return items;
}

bool CheckReport::anyFailed() const
{
    std::lock_guard lock(mutex);
    return std::any_of(items.begin(), items.end(),
                       [](const Line &line) { return line.result == Failed; });
}

std::optional<CheckReport::Line> CheckReport::find(int check, const std::string &part) const
{
    std::lock_guard lock(mutex);
    for (const Line &line : items) {
        if (line.check == check && Format(line).find(part) != std::string::npos)
            return line;
    }
    return std::nullopt;
}

std::string CheckReport::ResultText(Result result)
{
    switch (result) {
    case Passed:
        return "bestanden";
    case Failed:
        return "nicht bestanden";
    case Warning:
        return "Warnung";
    case Skipped:
        return "übersprungen";
    }
    return std::string();
}

std::string CheckReport::Format(const Line &line)
{
    std::string text = std::to_string(line.check) + ". " + line.what;
    if (!line.value.empty())
        text += ": " + line.value;
    text += " – " + ResultText(line.result);
    if (!line.reason.empty())
        text += " (" + line.reason + ")";
    return text;
}

namespace {

// The result as programs read it.
const char *resultKey(CheckReport::Result result)
{
    switch (result) {
    case CheckReport::Passed:
        return "passed";
    case CheckReport::Failed:
        return "failed";
    case CheckReport::Warning:
        return "warning";
    case CheckReport::Skipped:
        return "skipped";
    }
    return "";
}

const char *statusKey(int exitStatus)
{
    switch (exitStatus) {
    case 0:
        return "passed";
    case 2:
        return "unusable";
    default:
        return "failed";
    }
}

std::string jsonString(const std::string &text)
{
    std::string s = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            s += escaped;
        } else {
            s += char(c);
        }
    }
    return s + "\"";
}

// JSON has no infinity and no NaN: such a measurement is null.
std::string jsonValue(const CheckReport::Value &value)
{
    char text[64];
    if (const auto *n = std::get_if<int64_t>(&value)) {
        std::snprintf(text, sizeof text, "%" PRId64, *n);
        return text;
    }
    if (const auto *x = std::get_if<double>(&value)) {
        if (!std::isfinite(*x))
            return "null";
        std::snprintf(text, sizeof text, "%.15g", *x);
        return text;
    }
    if (const auto *b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    if (const auto *s = std::get_if<std::string>(&value))
        return jsonString(*s);
    return "null";
}

std::string jsonMembers(const CheckReport::Fields &fields)
{
    std::string s;
    for (const CheckReport::Field &f : fields)
        s += ", " + jsonString(f.key) + ": " + jsonValue(f.value);
    return s;
}

} // namespace

std::string CheckReport::json(int exitStatus) const
{
    std::lock_guard lock(mutex);
    std::string s = "{\n  \"program\": \"pelox-pruefen\"" + jsonMembers(head)
        + ",\n  \"exit_status\": " + std::to_string(exitStatus) + ", \"result\": \""
        + statusKey(exitStatus) + "\",\n  \"checks\": [";
    for (size_t i = 0; i < items.size(); ++i) {
        const Line &l = items[i];
        s += std::string(i ? "," : "") + "\n    {\"step\": " + std::to_string(l.check)
            + ", \"name\": " + jsonString(l.what) + ", \"result\": \"" + resultKey(l.result)
            + "\", \"text\": " + jsonString(Format(l)) + ", \"reason\": " + jsonString(l.reason)
            + jsonMembers(l.fields) + "}";
    }
    s += "\n  ],\n  \"notes\": [";
    for (size_t i = 0; i < notes.size(); ++i)
        s += std::string(i ? ", " : "") + jsonString(notes[i]);
    return s + "]\n}\n";
}

std::string CheckReport::Decimal(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    std::string s = text;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string CheckReport::Seconds(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", seconds);
    std::string s = text;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

double CheckReport::Rounded(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}
