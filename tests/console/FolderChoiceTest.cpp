// Where the regions live when the shared folder in /tmp is not the user's:
// another user made it first (a folder of theirs, a link, a folder open to
// everyone). Every instance of the user then picks the same private folder,
// checked as strictly, and says why. The cases with another user's folder
// need root (to give a folder away, or to run instances as another user);
// without it they skip.

#include "LinkProcess.h"
#include "LinkStatus.h"
#include "RegionFiles.h"
#include "RegionTestSupport.h"

#include "console/Directory.h"
#include "console/SharedRegion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace rezazu;
using region::FolderPlaces;
using region::FolderRefusal;
using rezazu::test::field;
using rezazu::test::lineTimeout;
using rezazu::test::LinkProcess;
using rezazu::test::number;
using rezazu::test::waitForStatus;

/** An id that no account on this machine uses. */
constexpr uid_t strangerId = 54329;

bool isRoot()
{
    return ::geteuid() == 0;
}

mode_t modeOf(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool isFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void makeFolder(const std::string& path, mode_t mode)
{
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0); // whatever the umask
}

/** A private root with the places of one test: the shared folder, a
    runtime folder (like $XDG_RUNTIME_DIR) and a home with no cache folder
    yet. */
struct Places
{
    std::string root;
    FolderPlaces places;

    Places()
    {
        char pattern[] = "/tmp/rezazu-folder-test-XXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            root = made;
        ::mkdir((root + "/runtime").c_str(), 0700);
        ::mkdir((root + "/home").c_str(), 0700);
        places.shared = root + "/rezazu-shared-" + std::to_string(::getuid());
        places.fallbacks = {{root + "/runtime", "rezazu-shared", false},
                            {root + "/home/.cache", "rezazu-shared-" + std::to_string(::getuid()), true}};
    }

    ~Places()
    {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }

    std::string runtimeFolder() const { return root + "/runtime/rezazu-shared"; }
    std::string homeFolder() const { return root + "/home/.cache/rezazu-shared-" + std::to_string(::getuid()); }

    region::FolderChoice choose(bool create = true) const
    {
        auto choice = region::chooseFolder(places, create);
        if (choice.fd >= 0)
            ::close(choice.fd);
        return choice;
    }
};

//==============================================================================
struct PlantedCase
{
    const char* what;
    FolderRefusal refusal;
    bool needsRoot;
    void (*plant)(const std::string& shared, const std::string& root);
};

const PlantedCase plantedCases[]{
    {"a folder of another user", FolderRefusal::otherOwner, true,
     [](const std::string& shared, const std::string&)
     {
         makeFolder(shared, 0700);
         ASSERT_EQ(::chown(shared.c_str(), strangerId, strangerId), 0);
     }},
    {"a folder of another user open to everyone", FolderRefusal::otherOwner, true,
     [](const std::string& shared, const std::string&)
     {
         makeFolder(shared, 0777);
         ASSERT_EQ(::chown(shared.c_str(), strangerId, strangerId), 0);
     }},
    {"a link to a folder", FolderRefusal::link, false,
     [](const std::string& shared, const std::string& root)
     {
         makeFolder(root + "/elsewhere", 0700);
         ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), shared.c_str()), 0);
     }},
    {"a folder open to everyone", FolderRefusal::notPrivate, false,
     [](const std::string& shared, const std::string&) { makeFolder(shared, 0777); }},
    {"a file", FolderRefusal::notFolder, false,
     [](const std::string& shared, const std::string&) { test::writeFile(shared, std::vector<unsigned char>(8, 0)); }},
};

TEST(FolderChoice, TheSharedFolderIsUsedWhenItIsTheUsers)
{
    Places p;
    auto choice = p.choose();
    EXPECT_EQ(choice.path, p.places.shared);
    EXPECT_FALSE(choice.fallback);
    EXPECT_EQ(choice.sharedRefusal, FolderRefusal::none);
    EXPECT_EQ(modeOf(p.places.shared), 0700u) << "made private";
    EXPECT_FALSE(isFolder(p.runtimeFolder())) << "no private folder is made while the shared one serves";

    choice = p.choose();
    EXPECT_EQ(choice.path, p.places.shared);
}

TEST(FolderChoice, ARefusedSharedFolderSendsEveryInstanceToTheSamePrivateFolder)
{
    for (const auto& c : plantedCases)
    {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !isRoot())
        {
            // Not gtest's skip marker: ctest would then call the whole test
            // skipped, and hide a failure of the cases that ran.
            std::cout << "[ NOT RUN  ] " << c.what << ": needs root to give a folder to another user\n";
            continue;
        }
        Places p;
        c.plant(p.places.shared, p.root);
        if (::testing::Test::HasFatalFailure())
            return;

        // Without leave to make folders (a cleanup pass) nothing is chosen,
        // but the refusal is told.
        auto looked = p.choose(false);
        EXPECT_EQ(looked.fd, -1);
        EXPECT_EQ(looked.sharedRefusal, c.refusal);

        const auto first = p.choose();
        EXPECT_EQ(first.path, p.runtimeFolder());
        EXPECT_TRUE(first.fallback);
        EXPECT_EQ(first.sharedRefusal, c.refusal);
        EXPECT_TRUE(isFolder(p.runtimeFolder()));
        EXPECT_EQ(modeOf(p.runtimeFolder()), 0700u) << "a private folder of the user";

        const auto second = p.choose();
        EXPECT_EQ(second.path, first.path) << "every instance picks the same";
        EXPECT_EQ(second.sharedRefusal, c.refusal);

        // The other user frees the name: instances that fell back stay in
        // the private folder, and so does every instance started later.
        std::error_code ignored;
        std::filesystem::remove_all(p.places.shared, ignored);
        const auto later = p.choose();
        EXPECT_EQ(later.path, p.runtimeFolder());
        EXPECT_EQ(later.sharedRefusal, FolderRefusal::none) << "nothing to tell any more";
        EXPECT_FALSE(std::filesystem::exists(p.places.shared)) << "the shared folder is not made again";
    }
}

TEST(FolderChoice, PrivateFoldersAreCheckedAsStrictlyAndTriedInOrder)
{
    // No runtime folder (like $XDG_RUNTIME_DIR unset): the cache folder of
    // the home, made with its parent.
    {
        Places p;
        makeFolder(p.places.shared, 0777);
        std::filesystem::remove_all(p.root + "/runtime");
        const auto choice = p.choose();
        EXPECT_EQ(choice.path, p.homeFolder());
        EXPECT_TRUE(isFolder(p.homeFolder()));
        EXPECT_EQ(modeOf(p.homeFolder()), 0700u);
        EXPECT_TRUE(isFolder(p.root + "/home/.cache"));
    }
    // A private folder that is itself not private, or a link, is passed over.
    for (const bool link : {false, true})
    {
        SCOPED_TRACE(link ? "runtime folder is a link" : "runtime folder open to everyone");
        Places p;
        makeFolder(p.places.shared, 0777);
        if (link)
        {
            makeFolder(p.root + "/elsewhere", 0700);
            ASSERT_EQ(::symlink((p.root + "/elsewhere").c_str(), p.runtimeFolder().c_str()), 0);
        }
        else
        {
            makeFolder(p.runtimeFolder(), 0777);
        }
        const auto choice = p.choose();
        EXPECT_EQ(choice.path, p.homeFolder());
        EXPECT_EQ(choice.sharedRefusal, FolderRefusal::notPrivate);
    }
    // A parent of another user is passed over too.
    if (isRoot())
    {
        Places p;
        makeFolder(p.places.shared, 0777);
        ASSERT_EQ(::chown((p.root + "/runtime").c_str(), strangerId, strangerId), 0);
        EXPECT_EQ(p.choose().path, p.homeFolder());
    }
    // Nowhere to go: no folder, and the reason.
    {
        Places p;
        makeFolder(p.places.shared, 0777);
        p.places.fallbacks.clear();
        const auto choice = p.choose();
        EXPECT_EQ(choice.fd, -1);
        EXPECT_TRUE(choice.path.empty());
        EXPECT_EQ(choice.sharedRefusal, FolderRefusal::notPrivate);
    }
}

TEST(FolderChoice, TheUsersPlacesAreTheSameForEveryProcess)
{
    const auto uid = std::to_string(::getuid());
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242/", 1);
    const auto places = region::userPlaces();
    if (before.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);

    EXPECT_EQ(places.shared, "/tmp/rezazu-shared-" + uid);
    ASSERT_GE(places.fallbacks.size(), 2u);
    EXPECT_EQ(places.fallbacks[0].parent, "/run/user/4242");
    EXPECT_EQ(places.fallbacks[0].name, "rezazu-shared");
    EXPECT_FALSE(places.fallbacks[0].makeParent);
    EXPECT_EQ(places.fallbacks[1].parent, "/run/user/" + uid)
        << "also where the runtime folder is when the variable is not set";

    // Last, the cache folder of the home the user database names (not $HOME).
    const auto* account = ::getpwuid(::getuid());
    if (account == nullptr || account->pw_dir == nullptr || account->pw_dir[0] != '/')
    {
        EXPECT_EQ(places.fallbacks.size(), 2u) << "no home: no folder in it";
        return;
    }
    ASSERT_EQ(places.fallbacks.size(), 3u);
    EXPECT_EQ(places.fallbacks[2].parent, std::string(account->pw_dir) + "/.cache");
    EXPECT_EQ(places.fallbacks[2].name, "rezazu-shared-" + uid);
    EXPECT_TRUE(places.fallbacks[2].makeParent);
}

TEST(FolderChoice, TheProcessTellsWhatItsChoiceFound)
{
    Places p;
    makeFolder(p.places.shared, 0777);
    region::setPlacesForTesting(p.places);
    {
        console::Directory directory(false, 0);
        EXPECT_NE(directory.region(), nullptr) << "the regions open in the private folder";
    }
    const auto status = region::folderStatus();
    region::setFolderForTesting("");
    EXPECT_TRUE(status.known);
    EXPECT_TRUE(status.found);
    EXPECT_TRUE(status.fallback);
    EXPECT_EQ(status.refusal, FolderRefusal::notPrivate);
    EXPECT_EQ(status.sharedPath, p.places.shared);
    EXPECT_EQ(status.chosenPath, p.runtimeFolder());
    EXPECT_TRUE(
        std::filesystem::exists(p.runtimeFolder() + "/" + SharedRegion<console::DirectoryRegion>::fileName("")));
}

//==============================================================================
/** The other user (the victim) whose shared folder in /tmp this one (root)
    made first. */
uid_t victimId()
{
    return 60000 + static_cast<uid_t>(::getpid() % 5000);
}

/** A command line that runs program as the victim, with no groups and with
    the environment given. */
std::vector<std::string> asVictim(const std::vector<std::string>& environment, const std::string& program,
                                  const std::vector<std::string>& arguments)
{
    std::vector<std::string> line{"/usr/bin/setpriv", "--reuid=" + std::to_string(victimId()),
                                  "--regid=" + std::to_string(victimId()), "--clear-groups", "/usr/bin/env"};
    line.insert(line.end(), environment.begin(), environment.end());
    line.push_back(program);
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

/** A copy of the link worker that the victim can run: the build folder may
    lie in a checkout no other user can enter (root's home is private), so
    the copy goes into a new folder open to all, in the first place where
    the victim can then run it (a place mounted without leave to run
    programs is passed over). Removed at the end. */
struct VictimWorker
{
    std::string folder;
    std::string path;   ///< empty when no place would do
    std::string whyNot; ///< what was tried, when path is empty

    VictimWorker()
    {
        namespace fs = std::filesystem;
        constexpr auto openToAll = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
        for (const std::string parent : {"/tmp", "/var/tmp", "/dev/shm"})
        {
            std::string pattern = parent + "/rezazu-worker-test-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr)
            {
                tried(parent + ": no folder can be made there");
                continue;
            }
            std::error_code failed;
            const auto copy = pattern + "/rezazu_link_worker";
            fs::permissions(pattern, openToAll, failed);
            if (!failed)
                fs::copy_file(LinkProcess::workerPath(), copy, failed);
            if (!failed)
                fs::permissions(copy, openToAll, failed);
            // A mode the worker does not know ends it at once with status 2;
            // 126 or 127 from env means the victim could not run the copy.
            const int status =
                failed ? -1 : LinkProcess::fromCommand(asVictim({}, copy, {"none", ""}))->wait(lineTimeout);
            if (status == 2)
            {
                folder = pattern;
                path = copy;
                return;
            }
            tried(parent + ": " +
                  (failed ? "the copy failed (" + failed.message() + ")"
                          : "the copy did not run (status " + std::to_string(status) + ")"));
            fs::remove_all(pattern, failed);
        }
    }

    ~VictimWorker()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    VictimWorker(const VictimWorker&) = delete;
    VictimWorker& operator=(const VictimWorker&) = delete;

private:
    void tried(const std::string& what) { whyNot += (whyNot.empty() ? "" : "; ") + what; }
};

/** Instances of the victim: they run the victim's copy of the worker with
    the user's own places, no test folder, and a runtime folder of their
    own. */
struct Victim
{
    const VictimWorker& worker;
    uid_t uid = victimId();
    std::string shared = "/tmp/rezazu-shared-" + std::to_string(uid);
    std::string runtime;

    explicit Victim(const VictimWorker& w)
        : worker(w)
    {
        char pattern[] = "/tmp/rezazu-runtime-test-XXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            runtime = made;
        if (!runtime.empty())
        {
            ::chown(runtime.c_str(), uid, uid);
            ::chmod(runtime.c_str(), 0700);
        }
    }

    ~Victim()
    {
        std::error_code ignored;
        std::filesystem::remove_all(shared, ignored);
        if (!runtime.empty())
            std::filesystem::remove_all(runtime, ignored);
    }

    std::unique_ptr<LinkProcess> start(const std::vector<std::string>& arguments) const
    {
        return LinkProcess::fromCommand(
            asVictim({"XDG_RUNTIME_DIR=" + runtime, "HOME=/nonexistent"}, worker.path, arguments));
    }
};

TEST(FolderChoice, AUsersConsoleWorksWhenAnotherUserTookItsSharedFolder)
{
    if (!isRoot() || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run instances as another user";
    const VictimWorker worker;
    if (worker.path.empty())
        GTEST_SKIP() << "no place where another user can run the link worker: " << worker.whyNot;

    struct Planted
    {
        const char* what;
        FolderRefusal refusal;
        void (*plant)(const std::string& shared);
    };
    const Planted planted[]{
        {"a folder of another user", FolderRefusal::otherOwner, [](const std::string& s) { makeFolder(s, 0755); }},
        {"a folder of another user open to everyone", FolderRefusal::otherOwner,
         [](const std::string& s) { makeFolder(s, 0777); }},
        {"a link of another user", FolderRefusal::link,
         [](const std::string& s) { ASSERT_EQ(::symlink("/tmp", s.c_str()), 0); }},
    };
    for (const auto& c : planted)
    {
        SCOPED_TRACE(c.what);
        Victim victim(worker);
        ASSERT_FALSE(victim.runtime.empty());
        ASSERT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(victim.shared)));
        c.plant(victim.shared);
        if (::testing::Test::HasFatalFailure())
            return;

        auto bus = victim.start({"bus", "", "12", "100", "0", "Mix Bus"});
        const auto busFolder = bus->waitFor("folder", lineTimeout);
        const auto hello = bus->waitFor("console", lineTimeout);
        ASSERT_FALSE(hello.empty()) << "the BUS did not start";
        EXPECT_EQ(field(hello, "available"), "1") << "the BUS has a console";
        EXPECT_EQ(field(busFolder, "folder"), victim.runtime + "/rezazu-shared");
        EXPECT_EQ(field(busFolder, "fallback"), "1");
        EXPECT_EQ(field(busFolder, "refused"), std::to_string(static_cast<int>(c.refusal)));

        auto pre = victim.start({"pre", "", field(hello, "console"), "0.25", "Vocal"});
        const auto preFolder = pre->waitFor("folder", lineTimeout);
        EXPECT_EQ(field(preFolder, "folder"), field(busFolder, "folder")) << "both pick the same folder";
        EXPECT_EQ(field(pre->waitFor("joined", lineTimeout), "joined"), "1");
        const auto s = waitForStatus(*pre, [](auto& m) { return m["link"] == "1"; });
        EXPECT_NEAR(number(s, "drive"), 12.0, 1e-6) << "the PRE takes its BUS's PRE DRIVE";

        struct stat st
        {
        };
        ASSERT_EQ(::stat((victim.runtime + "/rezazu-shared").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, victim.uid);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}
} // namespace
