/*
 * Stages a small console from real Connection objects, kept in one list and run on region files in
 * a temporary folder. The constructor redirects the regions first, so that bus() and pre() create
 * their instances there; both set the name, select the console and run maintenance() before
 * handing out a reference the scene still owns. pre() ends with echo(), which gives the new PRE
 * its first A/B state and heartbeat.
 */
#include "ConsoleScene.h"

#include <console/SharedRegion.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace rezazu::pictures
{
ConsoleScene::ConsoleScene(Folder folder)
{
    char pattern[] = "/tmp/rezazu-picture-console-XXXXXX";
    if (const char* made = ::mkdtemp(pattern))
        root = made;
    // The regions make their folder themselves (private, mode 0700); with no
    // folder of our own they would open nothing rather than the user's.
    if (root.empty() || folder == Folder::shared)
    {
        region::setFolderForTesting(root.empty() ? std::string("/nonexistent/rezazu-picture") : root + "/shared");
        return;
    }
    // The umask cuts mkdir's mode (0777 under 022 becomes 0755), so the chmod is what really opens
    // the folder to everyone.
    const auto planted = root + "/shared";
    ::mkdir(planted.c_str(), 0777);
    ::chmod(planted.c_str(), 0777);
    region::FolderPlaces places{planted, {}};
    if (folder == Folder::refused)
    {
        ::mkdir((root + "/runtime").c_str(), 0700);
        places.fallbacks.push_back({root + "/runtime", "rezazu-shared", false});
    }
    region::setPlacesForTesting(places);
}

ConsoleScene::~ConsoleScene()
{
    // Instances end newest first, while the regions still point at the scene's folder; only then
    // is the folder setting reset and the files removed.
    while (!members.empty())
        members.pop_back();
    region::setFolderForTesting("");
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    if (!root.empty())
        std::filesystem::remove_all(root, ignored);
}

console::Connection& ConsoleScene::bus(const char* name, std::uint64_t console)
{
    auto& made = *members.emplace_back(std::make_unique<console::Connection>(true));
    made.setName(name);
    made.select(console);
    made.maintenance();
    return made;
}

console::Connection& ConsoleScene::pre(const char* name, std::uint64_t console, int model, bool protect,
                                       std::uint32_t echoed)
{
    auto& made = *members.emplace_back(std::make_unique<console::Connection>(false));
    made.setName(name);
    made.discovery.modelLinkIndex.store(model);
    made.discovery.modelHold.store(protect ? 1 : 0);
    made.select(console);
    made.maintenance();
    echo(made, echoed);
    return made;
}

void ConsoleScene::echo(console::Connection& pre, std::uint32_t abState)
{
    console::Connection::AudioBlock block(pre);
    if (auto* context = block.context(); context != nullptr && context->directory.ownSlot() != nullptr)
    {
        context->directory.setAbState(abState);
        context->directory.heartbeat();
    }
}

void ConsoleScene::withoutRows(console::Connection& pre)
{
    // The guard stays held until both rows are cleared, since the index was looked up under it and
    // serves both regions.
    auto& discovery = pre.discovery;
    auto guard = discovery.lock();
    const int own = discovery.ownIndex(guard);
    if (own < 0)
        return;
    if (auto* rows = discovery.disconnectRegion())
        rows->rows[own].preId = 0;
    if (auto* rows = discovery.modelRegion())
        rows->rows[own].ownerId = 0;
}
} // namespace rezazu::pictures
