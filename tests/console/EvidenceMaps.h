#pragma once

// This process's mappings of the regions whose contents decide whether a
// telemetry file is in use, for the cleanup tests and benchmarks.

#include "console/Directory.h"
#include "console/TelemetryCleanup.h"

namespace rezazu::test
{
struct EvidenceMaps
{
    console::Directory directory{false, 0};
    SharedRegion<console::DiscoveryRegion> table{""};
    SharedRegion<console::RetirementRegion> retirement{""};

    console::TelemetryCleanup::Evidence evidence() const { return {directory.region(), table.map, retirement.map, 0}; }
};
} // namespace rezazu::test
