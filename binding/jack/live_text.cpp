/*
 * Turns parameter names and values into text for the user, and typed text back into an index or a
 * value. Formatting and number reading are left to the plug-in's own value text functions; the
 * code here converts between plain and 16-bit characters and refuses bad input.
 */
#include "binding/jack/live_text.h"

#include "params/value_text.h"

#include <cctype>

size_t liveParameterByName(const std::string& name)
{
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        const char* title = liveParameterName(d);
        size_t i = 0;
        while (i < name.size() && title[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(title[i])))
        {
            ++i;
        }
        // Both texts must end together: "Dri" stops at i = 3 with 'v' left in the title, so
        // neither a prefix nor an empty name matches.
        if (i == name.size() && title[i] == '\0')
        {
            return d;
        }
    }
    return PARAMETER_COUNT;
}

const char* liveParameterName(size_t dataIndex)
{
    static const char* const names[PARAMETER_COUNT] = {"Drive", "Tone", "Volume"};
    return dataIndex < PARAMETER_COUNT ? names[dataIndex] : "?";
}

std::string liveValueText(float plain)
{
    char16_t text[VALUE_TEXT_UNITS] = {};
    valueTextFromPlain(static_cast<double>(plain), text);
    std::string out;
    for (size_t i = 0; i < VALUE_TEXT_UNITS && text[i] != 0; ++i)
    {
        // The result is one byte per unit, so a unit outside ASCII becomes a question mark rather
        // than a cut-off code.
        out += static_cast<char>(text[i] < 0x80 ? text[i] : u'?');
    }
    return out + " %";
}

bool liveParseValue(size_t dataIndex, const std::string& text, float* value)
{
    if (dataIndex >= PARAMETER_COUNT)
    {
        return false;
    }
    size_t start = 0;
    while (start < text.size() && text[start] == ' ')
    {
        ++start;
    }
    std::u16string wide;
    bool digits = false;
    for (size_t i = start; i < text.size(); ++i)
    {
        const char ch = text[i];
        digits = digits || std::isdigit(static_cast<unsigned char>(ch)) != 0;
        wide += static_cast<char16_t>(static_cast<unsigned char>(ch));
    }
    // Text without a digit is refused here, so that a word does not pass as the number 0.
    if (!digits)
    {
        return false;
    }
    double number = 0.0;
    TCharToD(wide.c_str(), &number);
    const double plain = parameterSnapAndClamp(&parameterInData[dataIndex], number);
    // Only a NaN differs from itself; *value is left untouched for it.
    if (!(plain == plain))
    {
        return false;
    }
    *value = static_cast<float>(plain);
    return true;
}
