#include "Platform.h"

#include <cassert>

namespace {
std::unique_ptr<Platform> &instanceSlot()
{
    static std::unique_ptr<Platform> instance;
    return instance;
}
} // namespace

Platform &platform()
{
    assert(instanceSlot() && "installPlatform() must run first");
    return *instanceSlot();
}

void installPlatform(std::unique_ptr<Platform> instance)
{
    instanceSlot() = std::move(instance);
}
