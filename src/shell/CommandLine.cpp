#include "CommandLine.h"

#include "shell/MeasureCommand.h"
#include "state/BuildInfo.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr const char *kUsageTop =
    "Usage: glintwell [OPTION]\n"
    "  or:  glintwell measure FILE [--at X,Y] [--bahtinov] [--json]\n"
    "Show a live, magnified view of the screen round the pointer, ten times a\n"
    "second, and in Auto Track mode move the pointer with a drifting star, for\n"
    "focusing a camera by eye. One Glintwell runs per display: starting it\n"
    "again brings the running one's windows to the front.\n"
    "\n"
    "The Focus Meter (View > Focus Meter, Ctrl+F) measures the star round the\n"
    "pointer: HFD, FWHM, peak, SNR and their trend. Switched to \"Bahtinov mask\"\n"
    "it finds the three spikes of a Bahtinov focusing mask instead and shows the\n"
    "focus error, the middle spike's distance in pixels from the crossing of the\n"
    "outer two, and with the optics given the focuser travel in microns.\n"
    "\n"
    "  --action NAME  hand the action NAME to the running Glintwell and exit\n"
    "                 (status 1 when none runs); bind it to a key in the\n"
    "                 desktop's keyboard settings where its key chord cannot\n"
    "                 work. The actions:\n";

constexpr const char *kUsageBottom =
    "  --help         display this help and exit\n"
    "  --version      output version information and exit\n"
    "\n"
    "Keys, whatever application is in front (X11 sessions):\n"
    "  Super+Alt        Auto Track on        Super+Control   back to Normal\n"
    "  Control+Shift    show the view        Alt+Shift       hide the view\n"
    "  Up / Down        magnification up / down\n"
    "\n"
    "Settings are kept in $XDG_CONFIG_HOME/glintwell.txt (~/.config/glintwell.txt);\n"
    "the tracking mode, the Focus Meter's mode and the optics in glintwell.ini\n"
    "beside it.\n";

std::string actionNames()
{
    std::string names;
    for (const DesktopActionInfo &info : kDesktopActions)
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    return names;
}

void printUsage()
{
    std::fputs(kUsageTop, stdout);
    for (const DesktopActionInfo &info : kDesktopActions)
        std::printf("                   %-13s %.*s (%.*s)\n", std::string(info.name).c_str(),
                    int(info.description.size()), info.description.data(),
                    int(info.chord.size()), info.chord.data());
    std::fputs(kUsageBottom, stdout);
    std::fputs("\n", stdout);
    std::fputs(kMeasureUsage, stdout);
}

int usageError(const std::string &problem)
{
    std::fprintf(stderr, "glintwell: %s\nThe actions are: %s.\n", problem.c_str(),
                 actionNames().c_str());
    return kUsageStatus;
}
} // namespace

CommandLine readCommandLine(int argc, char **argv)
{
    CommandLine command;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--version") == 0) {
            std::printf("glintwell %s\n", BuildInfo::kShortVersion);
            return {0, {}};
        }
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            printUsage();
            return {0, {}};
        }
        const char *name = nullptr;
        if (std::strcmp(argument, "--action") == 0) {
            if (i + 1 == argc)
                return {usageError("--action needs the name of an action."), {}};
            name = argv[++i];
        } else if (std::strncmp(argument, "--action=", 9) == 0) {
            name = argument + 9;
        }
        if (name) {
            command.action = desktopActionNamed(name);
            if (!command.action)
                return {usageError("unknown action \"" + std::string(name) + "\"."), {}};
        }
    }
    return command;
}
