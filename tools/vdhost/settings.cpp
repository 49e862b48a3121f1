/*
 * Turns a NAME and a VALUE as typed into a parameter id and a normalized value between 0 and 1.
 * resolveSet splits a command-line argument at its equals sign and hands both halves to
 * resolveSetting, which looks the name up in the plug-in and tries VALUE in turn as a normalized
 * number, a number in the parameter's units and a text of the plug-in's. Nothing is stored between
 * calls, and input that fits none of these readings ends in die().
 */
#include "tools/vdhost/settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vdhost
{

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
    {
        return "";
    }
    // Cannot be npos here, since the search above found a character that is not blank.
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

Setting resolveSetting(const Plugin& plugin,
                       const std::string& name,
                       const std::string& valueText,
                       const std::string& where)
{
    const ParameterEntry* p = plugin.findParameter(name);
    if (p == nullptr)
    {
        std::string known;
        for (const ParameterEntry& e : plugin.parameters())
        {
            known += (known.empty() ? "" : ", ") + e.title;
        }
        die(Exit::unknownParameter, "%sunknown parameter \"%s\" (the plug-in has: %s)",
            where.c_str(), name.c_str(), known.empty() ? "none" : known.c_str());
    }
    const Vst3_ParamID id = p->info.id;
    const std::string text = trim(valueText);
    const double lo = plugin.plainFromNormalized(id, 0.0);
    const double hi = plugin.plainFromNormalized(id, 1.0);
    auto outOfRange = [&]()
    {
        die(Exit::valueOutOfRange, "%s%s=%s is out of range: %s takes %g to %g%s%s, or 0n to 1n",
            where.c_str(), p->title.c_str(), text.c_str(), p->title.c_str(), lo, hi,
            p->units.empty() ? "" : " ", p->units.c_str());
    };
    // Normalized values carry 1e-9 of slack for mappings that round at their ends.
    auto checked = [&](double normalized)
    {
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        if (!(normalized >= -1e-9 && normalized <= 1.0 + 1e-9))
        {
            outOfRange();
        }
        return Setting{id, std::clamp(normalized, 0.0, 1.0)};
    };

    // strtod sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    const bool isNumber =
        !text.empty() && end != text.c_str() && errno == 0 && std::isfinite(number);
    // What follows the number picks the reading: "0.6n" leaves "n", "60 %" leaves "%", "60" leaves
    // nothing.
    const std::string rest = isNumber ? trim(end) : text;
    if (isNumber && rest == "n")
    {
        return checked(number);
    }
    if (isNumber && (rest.empty() || rest == p->units))
    {
        return checked(plugin.normalizedFromPlain(id, number));
    }
    // Not a number: a text the plug-in itself shows for some value (a list entry, say). Its
    // reading counts only when the plug-in shows exactly that text for the result, so that a
    // lenient reader cannot turn a typo into a value.
    double normalized = 0.0;
    if (!isNumber && !text.empty() && plugin.normalizedFromText(id, text, &normalized) &&
        std::isfinite(normalized) && plugin.textOf(id, normalized) == text)
    {
        return checked(normalized);
    }
    die(Exit::usage, "%scannot read \"%s\" as a value of %s (a number in %s, or 0n to 1n)",
        where.c_str(), text.c_str(), p->title.c_str(),
        p->units.empty() ? "its units" : p->units.c_str());
}

Setting resolveSet(const Plugin& plugin, const std::string& arg)
{
    // The first equals sign splits, so VALUE may hold others.
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0)
    {
        die(Exit::usage, "--set needs NAME=VALUE, not \"%s\"", arg.c_str());
    }
    return resolveSetting(plugin, trim(arg.substr(0, eq)), arg.substr(eq + 1), "--set: ");
}

} // namespace vdhost
