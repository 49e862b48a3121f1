#include "tools/vdhost/cli.h"

#include "tools/vdhost/host.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vdhost
{

namespace
{

// The command of `app` named `name`, or null.
CLI::App* findCommand(CLI::App& app, const std::string& name)
{
    const std::vector<CLI::App*> found =
        app.get_subcommands([&](CLI::App* sub) { return sub->get_name() == name; });
    return found.empty() ? nullptr : found.front();
}

} // namespace

CLI::Validator within(double lo, double hi)
{
    char bounds[64] = "finite";
    if (std::isfinite(lo) || std::isfinite(hi))
    {
        std::snprintf(bounds, sizeof bounds, "%.15g to %.15g", lo, hi);
    }
    return CLI::Validator(
        [lo, hi](std::string& text) -> std::string
        {
            errno = 0;
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
            {
                return "needs a number, not \"" + text + "\"";
            }
            if (v < lo || v > hi)
            {
                char message[160];
                std::snprintf(message, sizeof message, "must lie between %.15g and %.15g, not %s",
                              lo, hi, text.c_str());
                return message;
            }
            // The number as the option's type reads it back exactly, so that 1e2 and 010 are
            // 100 and 10 for a whole-number option too (CLI11 reads 010 as octal, 1e2 not at all).
            char canonical[32];
            std::snprintf(canonical, sizeof canonical, "%.17g", v);
            text = canonical;
            return {};
        },
        bounds);
}

void parseCommandLine(CLI::App& app, int argc, char** argv)
{
    const std::string tool = app.get_name();
    std::string topic;
    CLI::App* help = app.add_subcommand("help", "this text; with COMMAND, that command's");
    help->add_option("COMMAND", topic, "a command");
    app.require_subcommand(1);
    // Options start with '-' on every system: CLI11 would take a path such as /tmp/a.wav for a
    // Windows-style option (/name) in a Windows build.
    app.allow_windows_style_options(false);
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    {
        command->allow_windows_style_options(false);
    }
    if (argc < 2)
    {
        std::fputs(app.help().c_str(), stderr);
        std::exit(static_cast<int>(Exit::usage));
    }
    // CLI11 would call a misspelt command an unexpected argument; say what it is.
    if (argv[1][0] != '-' && findCommand(app, argv[1]) == nullptr)
    {
        die(Exit::usage, "unknown command \"%s\" (see %s help)", argv[1], tool.c_str());
    }
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        // The help of the command whose --help it was (CLI11 delegates to it), or the tool's.
        std::fputs(app.help().c_str(), stdout);
        std::exit(0);
    }
    catch (const CLI::ParseError& e)
    {
        std::string command = tool;
        for (const CLI::App* sub : app.get_subcommands())
        {
            command += " " + sub->get_name();
        }
        die(Exit::usage, "%s (see %s --help)", e.what(), command.c_str());
    }
    if (help->parsed())
    {
        const CLI::App* about = topic.empty() ? &app : findCommand(app, topic);
        if (about == nullptr)
        {
            die(Exit::usage, "unknown command \"%s\" (see %s help)", topic.c_str(), tool.c_str());
        }
        // Straight to the formatter: App::help() would describe the parsed "help" command.
        const std::string name = about == &app ? tool : tool + " " + topic;
        std::fputs(
            about->get_formatter()->make_help(about, name, CLI::AppFormatMode::Normal).c_str(),
            stdout);
        std::exit(0);
    }
}

} // namespace vdhost
