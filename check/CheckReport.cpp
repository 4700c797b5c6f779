#include "CheckReport.h"

CheckReport::CheckReport(std::FILE *out)
    : out(out)
{ }

void CheckReport::add(int check, const std::string &what, const std::string &value, Result result,
                      const std::string &reason)
{
    items.push_back({check, what, value, result, reason});
    if (out) {
        std::fprintf(out, "%s\n", Format(items.back()).c_str());
        std::fflush(out);
    }
}

void CheckReport::note(const std::string &text)
{
    notes.push_back(text);
    if (out) {
        std::fprintf(out, "%s\n", text.c_str());
        std::fflush(out);
    }
}

bool CheckReport::anyFailed() const
{
    for (const Line &line : items) {
        if (line.result == Failed)
            return true;
    }
    return false;
}

const CheckReport::Line *CheckReport::find(int check, const std::string &part) const
{
    for (const Line &line : items) {
        if (line.check == check && Format(line).find(part) != std::string::npos)
            return &line;
    }
    return nullptr;
}

std::string CheckReport::ResultText(Result result)
{
    switch (result) {
    case Passed:
        return "bestanden";
    case Failed:
        return "nicht bestanden";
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

} // namespace

std::string CheckReport::json(int exitStatus) const
{
    std::string s = "{\n  \"exit_status\": " + std::to_string(exitStatus) + ",\n  \"checks\": [";
    for (size_t i = 0; i < items.size(); ++i) {
        const Line &l = items[i];
        s += std::string(i ? "," : "") + "\n    {\"check\": " + std::to_string(l.check)
            + ", \"what\": " + jsonString(l.what) + ", \"value\": " + jsonString(l.value)
            + ", \"result\": " + jsonString(ResultText(l.result))
            + ", \"reason\": " + jsonString(l.reason) + "}";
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
    for (char &c : s) {
        if (c == '.')
            c = ',';
    }
    return s;
}
