#include "CommandLine.h"

#include "shell/MeasureCommand.h"
#include "state/BuildInfo.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr const char *kUsage =
    "Usage: glintwell [OPTION]\n"
    "  or:  glintwell measure FILE [--at X,Y] [--bahtinov] [--json]\n"
    "Show a live, magnified view of the screen round the pointer, ten times a\n"
    "second, and in Auto Track mode move the pointer with a drifting star, for\n"
    "focusing a camera by eye. Needs an X11 desktop session.\n"
    "\n"
    "The Focus Meter (View > Focus Meter, Ctrl+F) measures the star round the\n"
    "pointer: HFD, FWHM, peak, SNR and their trend. Switched to \"Bahtinov mask\"\n"
    "it finds the three spikes of a Bahtinov focusing mask instead and shows the\n"
    "focus error, the middle spike's distance in pixels from the crossing of the\n"
    "outer two, and with the optics given the focuser travel in microns.\n"
    "\n"
    "  --help       display this help and exit\n"
    "  --version    output version information and exit\n"
    "\n"
    "Keys, whatever application is in front:\n"
    "  Super+Alt        Auto Track on        Super+Control   back to Normal\n"
    "  Control+Shift    show the view        Alt+Shift       hide the view\n"
    "  Up / Down        magnification up / down\n"
    "\n"
    "Settings are kept in $XDG_CONFIG_HOME/glintwell.txt (~/.config/glintwell.txt),\n"
    "the tracking mode, the Focus Meter's mode and the optics in glintwell.ini beside it.\n";
} // namespace

std::optional<int> answerInformationalOptions(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("glintwell %s\n", BuildInfo::kShortVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs("\n", stdout);
            std::fputs(kMeasureUsage, stdout);
            return 0;
        }
    }
    return std::nullopt;
}
