#pragma once

// Tests reach into an instance's discovery entry and its parallel rows the
// way the other side of a request would write them.

#include "console/Connection.h"

#include <gtest/gtest.h>

namespace rezazu::test
{
/** Runs f(entry, disconnect row, model row) on every index whose entry
    carries the instance id, under the discovery Guard taken through any
    connection. */
template <typename F>
void withRows(rezazu::console::Connection& any, std::uint64_t instance, F&& f)
{
    auto& d = any.discovery;
    auto guard = d.lock();
    ASSERT_TRUE(guard.acquired());
    for (int i = 0; i < rezazu::console::Discovery::numEntries; ++i)
        if (d.tableRegion()->entries[i].instanceId == instance)
            f(d.tableRegion()->entries[i], d.disconnectRegion()->rows[i], d.modelRegion()->rows[i]);
}
} // namespace rezazu::test
