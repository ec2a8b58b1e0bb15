// The connection stress as a program of its own, for the sanitizer builds.
// Argument: duration in milliseconds. Exit status 0 when clean.

#include "ConnectionStress.h"
#include "RegionTestSupport.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int ms = argc > 1 ? std::atoi(argv[1]) : 1000;
    rezazu::test::StressResult result;
    {
        rezazu::test::TempRegionFolder temp;
        if (temp.root.empty())
            return 1;
        result = rezazu::test::runConnectionStress(std::chrono::milliseconds(ms), 11);
    }

    const bool ok = result.badContexts == 0 && result.blocks > 0 && result.selects > 0 && result.contextsLeft <= 2;
    std::printf("connection stress: %ld blocks, %ld selects, %ld bad contexts, %zu contexts left, %d telemetry "
                "sweeps removing %d files\n",
                result.blocks, result.selects, result.badContexts, result.contextsLeft, result.cleanups,
                result.filesRemoved);
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    return ok ? 0 : 1;
}
