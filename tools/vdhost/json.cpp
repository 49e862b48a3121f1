/*
 * Builds JSON by appending to one string, with a stack holding one flag per open container to
 * place commas, line breaks and indents. Keys, opening brackets and scalars pass through
 * beforeValue(), which writes the separator. Callers must close what they open and follow each key
 * with one value.
 */
#include "tools/vdhost/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vdhost
{

std::string jsonQuote(const std::string& s)
{
    std::string out = "\"";
    for (char ch : s)
    {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the c < 0x20
        // test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
            {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            }
            else
            {
                out += ch; // UTF-8 passes through
            }
        }
    }
    return out + "\"";
}

void JsonWriter::newline()
{
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
}

void JsonWriter::beforeValue()
{
    // key() has already placed the comma and indent, so its value stays on the same line.
    if (afterKey_)
    {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty())
    {
        if (!empty_.back())
        {
            out_ += ',';
        }
        empty_.back() = false;
        newline();
    }
}

void JsonWriter::key(const std::string& name)
{
    beforeValue();
    out_ += jsonQuote(name);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::open(char bracket)
{
    beforeValue();
    out_ += bracket;
    empty_.push_back(true);
}

// Needs an open container. The pop comes before newline() so that the bracket aligns with the
// parent's indent; an empty container prints as [] or {}.
void JsonWriter::close(char bracket)
{
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty)
    {
        newline();
    }
    out_ += bracket;
    if (empty_.empty())
    {
        out_ += '\n';
    }
}

void JsonWriter::scalar(const std::string& text)
{
    beforeValue();
    out_ += text;
}

void JsonWriter::value(const std::string& s)
{
    scalar(jsonQuote(s));
}

void JsonWriter::value(double d)
{
    if (!std::isfinite(d))
    {
        scalar("null");
        return;
    }
    char buf[32];
    // Keeps whole numbers free of exponents: 100000 would otherwise come out as 1e+05.
    if (d == std::floor(d) && std::fabs(d) < 1e15)
    {
        std::snprintf(buf, sizeof buf, "%.0f", d);
        scalar(buf);
        return;
    }
    // 0.25 fails as 0.2 at one digit and stops at two; 17 digits suffice for every finite double.
    for (int precision = 1; precision <= 17; ++precision)
    {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d)
        {
            break;
        }
    }
    scalar(buf);
}

} // namespace vdhost
