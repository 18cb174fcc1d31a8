#pragma once

#include <array>
#include <optional>
#include <string_view>

// What the key chords do, as actions that can also arrive from elsewhere: the
// desktop's global shortcuts, or `glintwell --action NAME` run by a key the
// user bound in the desktop's own keyboard settings.
enum class DesktopAction { AutoTrack, Normal, Show, Hide, MagnifyUp, MagnifyDown };

struct DesktopActionInfo {
    DesktopAction action;
    std::string_view name;        // on the command line and as a shortcut's id
    std::string_view description; // what the user reads in a shortcut list
    std::string_view chord;       // the key chord that does the same on X11
};

inline constexpr std::array<DesktopActionInfo, 6> kDesktopActions{{
    {DesktopAction::AutoTrack, "autotrack", "Auto Track on", "Super+Alt"},
    {DesktopAction::Normal, "normal", "Back to Normal mode", "Super+Control"},
    {DesktopAction::Show, "show", "Show the Display Window", "Control+Shift"},
    {DesktopAction::Hide, "hide", "Hide the Display Window", "Alt+Shift"},
    {DesktopAction::MagnifyUp, "magnify-up", "Magnification up", "Up"},
    {DesktopAction::MagnifyDown, "magnify-down", "Magnification down", "Down"},
}};

constexpr std::optional<DesktopAction> desktopActionNamed(std::string_view name)
{
    for (const DesktopActionInfo &info : kDesktopActions)
        if (info.name == name)
            return info.action;
    return std::nullopt;
}

constexpr const DesktopActionInfo &desktopActionInfo(DesktopAction action)
{
    for (const DesktopActionInfo &info : kDesktopActions)
        if (info.action == action)
            return info;
    return kDesktopActions[0];
}
