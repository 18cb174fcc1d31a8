/*
 * Keeps the platform in use in one global pointer that scopes install and restore, and supplies
 * defaults for the optional virtual methods.
 */
#include "Platform.h"

#include <cassert>

namespace {
Platform *current = nullptr;
} // namespace

Platform &platform()
{
    assert(current && "a PlatformScope must be alive");
    return *current;
}

bool Platform::screenChangedSinceCapture(int, int, int, int)
{
    return true;
}

void Platform::prefetchWithPointer(int, int, int, int) {}

bool Platform::watchKeyChanges(std::function<void()>)
{
    return false;
}

PlatformScope::PlatformScope(std::unique_ptr<Platform> instance)
    : instance_(std::move(instance)), previous_(current)
{
    // Scopes nest: each destructor restores the platform from before it, so scopes must end in the
    // reverse order of their creation.
    current = instance_.get();
}

PlatformScope::~PlatformScope()
{
    current = previous_;
}
