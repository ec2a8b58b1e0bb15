#pragma once

#include <console/Connection.h>

#include <memory>
#include <string>
#include <vector>

namespace rezazu::pictures
{
/** A small real console for a picture: BUS and PRE instances of this process
    on the region files of a private folder of their own, so that rendering a
    console page never shows up in, or touches, the user's real consoles.

    While a scene lives, every region this process opens goes to its folder
    (the folder is process-wide: one scene at a time). The destructor ends the
    instances, restores the per-user folder and removes the scene's folder.
    Message thread only. */
class ConsoleScene
{
public:
    /** The scene's console folder: a shared folder of its own (as a user's
        /tmp/rezazu-shared-<uid>), a shared folder that is refused (open to
        everyone, as one another user made first) with a private folder to
        fall back to, or a refused one and no private folder. */
    enum class Folder
    {
        shared,
        refused,
        refusedWithoutPrivate
    };

    explicit ConsoleScene(Folder folder = Folder::shared);
    ~ConsoleScene();

    ConsoleScene(const ConsoleScene&) = delete;
    ConsoleScene& operator=(const ConsoleScene&) = delete;

    /** A BUS named `name` on `console` (0: none). */
    console::Connection& bus(const char* name, std::uint64_t console);

    /** A PRE named `name` on `console` with its character, PROTECT state and
        the A/B state it echoes (1 processed, 2 original, 0 fading), heard
        from just now. */
    console::Connection& pre(const char* name, std::uint64_t console, int model, bool protect = false,
                             std::uint32_t echo = 1);

    /** One audio block of a PRE: its heartbeat and the A/B state it echoes. */
    static void echo(console::Connection& pre, std::uint32_t abState);

    /** Removes a PRE's disconnect and model rows, as an older PRE that
        publishes neither would show. */
    static void withoutRows(console::Connection& pre);

private:
    std::string root;
    std::vector<std::unique_ptr<console::Connection>> members;
};
} // namespace rezazu::pictures
