#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

using rezazu::test::ScopedRealtimeCheck;

// The checker must fire on the faults it exists to catch, or a clean result
// means nothing.
TEST(RealtimeCheck, CountsAllocationFreeAndLockOnThisThread)
{
    std::mutex m;
    ScopedRealtimeCheck check;
    {
        auto v = std::make_unique<std::vector<int>>(100);
        std::lock_guard<std::mutex> lock(m);
        (void) v;
    }
    const auto c = check.counts();
    EXPECT_GE(c.allocations, 2);
    EXPECT_GE(c.frees, 2);
    EXPECT_EQ(c.locks, 1);
    EXPECT_FALSE(c.clean());
}

TEST(RealtimeCheck, PlainArithmeticIsClean)
{
    std::vector<float> buffer(512, 0.5f);
    ScopedRealtimeCheck check;
    float sum = 0;
    for (auto x : buffer)
        sum += x * x;
    EXPECT_FLOAT_EQ(sum, 128.0f);
    EXPECT_TRUE(check.counts().clean());
}
