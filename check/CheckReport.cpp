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
    if (direct)
        return ConsoleText::WriteDirect(out, line + "\n");
    SystemError::Clear();
    ConsoleText::Write(out, line + "\n");
    if ((std::fflush(out) != 0 || std::ferror(out)) && outError == 0)
        outError = SystemError::Last();
}

void CheckReport::printDirect()
{
    std::lock_guard lock(mutex);
    direct = true;
}

SystemError::Code CheckReport::printError() const
{
    std::lock_guard lock(mutex);
    return outError;
}

void CheckReport::describe(const std::string &key, Value value)
{
    std::lock_guard lock(mutex);
    // Replacing the value in place keeps the key's position, so the order of the JSON head is set
    // by the first describe() of each key.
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
        // The search runs over the formatted line, so `part` may match the name, value, result
        // word or reason. The first match is returned as a copy.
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

// Empty parts drop out with their punctuation: check 4, "Karte 1 öffnen", value "Handle 7", Passed
// and no reason gives "4. Karte 1 öffnen: Handle 7 – bestanden".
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
    case 4:
        return "report_unwritten";
    default:
        return "failed";
    }
}

// The length of the UTF-8 sequence at text[at] when it is one (no overlong form, no surrogate,
// nothing past U+10FFFF); 0 when the byte there starts none.
size_t utf8Length(const std::string &text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

// A path is bytes on Linux and may hold some that are no UTF-8: each such byte becomes
// U+FFFD, so that the report stays JSON.
std::string jsonString(const std::string &text)
{
    std::string s = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        const size_t length = utf8Length(text, at);
        if (length == 0) {
            s += "\\ufffd";
            ++at;
        } else if (c == '"' || c == '\\') {
            s += '\\';
            s += char(c);
            ++at;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            s += escaped;
            ++at;
        } else {
            s.append(text, at, length);
            at += length;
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
    if (const auto *list = std::get_if<std::vector<int64_t>>(&value)) {
        std::string s = "[";
        for (size_t i = 0; i < list->size(); ++i)
            s += (i ? ", " : "") + jsonValue((*list)[i]);
        return s + "]";
    }
    return "null";
}

// Each member starts with a comma, so the result can only follow a member already written, and an
// empty list adds nothing.
std::string jsonMembers(const CheckReport::Fields &fields)
{
    std::string s;
    for (const CheckReport::Field &f : fields)
        s += ", " + jsonString(f.key) + ": " + jsonValue(f.value);
    return s;
}

} // namespace

// Builds the document by hand under the lock, so lines and notes come from the same moment. A
// line's own fields follow the fixed members in the same object, so their keys must not repeat
// "step", "name", "result", "text" or "reason".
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

// Scales, rounds halves away from zero and scales back: 0.98768 with 4 digits becomes 9876.8, then
// 9877, then 0.9877.
double CheckReport::Rounded(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}
