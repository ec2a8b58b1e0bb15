#pragma once

#include <span>

namespace rezazu::resources
{
/** The embedded legal notices text (VizeziLegalNotices.txt): the notices and
    licences of everything the bundles ship. Lives for the whole program; any
    thread may call this. */
std::span<const char> legalNotices() noexcept;
} // namespace rezazu::resources
