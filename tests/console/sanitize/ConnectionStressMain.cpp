// The connection stress as a program of its own, for the sanitizer builds.
// Argument: duration in milliseconds. Exit status 0 when clean.

#include "ConnectionStress.h"
#include "console/SharedRegion.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace
{
void removeFolder(const std::string& folder)
{
    if (auto* dir = ::opendir(folder.c_str()))
    {
        while (auto* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    const int ms = argc > 1 ? std::atoi(argv[1]) : 1000;
    char pattern[] = "/tmp/rezazu-stress-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    rezazu::region::setFolderForTesting(pattern);

    const auto result = rezazu::test::runConnectionStress(std::chrono::milliseconds(ms), 11);

    rezazu::region::setFolderForTesting({});
    removeFolder(pattern);

    const bool ok = result.badContexts == 0 && result.blocks > 0 && result.selects > 0 && result.contextsLeft <= 2;
    std::printf("connection stress: %ld blocks, %ld selects, %ld bad contexts, %zu contexts left\n", result.blocks,
                result.selects, result.badContexts, result.contextsLeft);
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    return ok ? 0 : 1;
}
