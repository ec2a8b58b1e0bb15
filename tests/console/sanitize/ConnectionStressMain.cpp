// The connection stress as a program of its own, for the sanitizer builds.
// Argument: the least duration in milliseconds (the run goes on until the
// stress targets are met). Exit status 0 when clean.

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
        rezazu::test::StressTargets targets;
        targets.minimum = std::chrono::milliseconds(ms);
        result = rezazu::test::runConnectionStress(targets, 11);
    }

    const bool ok = result.badContexts == 0 && result.blocks > 0 && result.selects > 0 && result.superseded > 0 &&
                    result.contextsLeft <= 2;
    std::printf("connection stress: %ld blocks (%ld on a replaced context), %ld selects, %ld bad contexts, %zu "
                "contexts left, %d telemetry sweeps removing %d files\n",
                result.blocks, result.superseded, result.selects, result.badContexts, result.contextsLeft,
                result.cleanups, result.filesRemoved);
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    return ok ? 0 : 1;
}
