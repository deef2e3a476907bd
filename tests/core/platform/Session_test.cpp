#include "core/platform/Session.h"
#include "tests/support/ChildUser.h"
#include "tests/support/Environment.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>

namespace {

// Every test gets a runtime folder of its own, so that parallel test
// programs and a desktop session on the machine never meet; the temporary
// folder and the local data folder, where the session folder falls back to,
// are in it too, so that no test touches the machine's or the user's.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", FRuntime.c_str(), 1);
        ::setenv("TMPDIR", FRuntime.c_str(), 1);
        ::setenv("XDG_DATA_HOME", FData.c_str(), 1);
        ASSERT_EQ(SessionFolderPath(), FRuntime + "/quillon") << "the test's own runtime folder is not used";
    }

    TSavedEnvironment FSaved {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_DATA_HOME"};
    TTempFolder FTemp {"quillon-session"};
    const std::string FRuntime = FTemp.Path().string();
    const std::string FData = FRuntime + "/data";
    const std::string FTemporaryFolder = FRuntime + "/quillon-" + std::to_string(::geteuid());
};

using namespace std::chrono_literals;

// True once Fd is readable, within a second scaled for the machine.
bool WaitReadable(int fd)
{
    pollfd waiting {fd, POLLIN, 0};
    return ::poll(&waiting, 1, ScaledMs(1s)) == 1;
}

// Serves one connection of Window as its owner's event loop would: false when
// none came in time or it carried no message.
bool ServeOne(TSessionWindow& window, const std::function<std::int64_t(TSessionMessage&)>& handle)
{
    if (!WaitReadable(window.Handle()))
        return false;
    int error = 0;
    const std::unique_ptr<TSessionConnection> connection = window.Accept(error);
    if (!connection || !WaitReadable(connection->Handle()))
        return false;
    TSessionMessage message;
    if (!connection->Receive(message))
        return false;
    const std::int64_t result = handle(message);
    if (message.WantsReply)
        connection->Reply(result);
    return true;
}

// The message SessionFolder raises; "" when it raises none.
std::string SessionFolderError()
{
    try {
        SessionFolder();
    } catch (const EOSError& e) {
        return e.Message();
    }
    return "";
}

}  // namespace

TEST(SessionMessages, IdsAreFixedRegisteredAndCaseBlind)
{
    for (const char* name : {"QUILLON.EXE", "GarvikRunOnce", "", "INSTANCE_HOST"}) {
        const std::uint32_t id = RegisterSessionMessage(name);
        EXPECT_GE(id, 0xC000u) << name;
        EXPECT_LE(id, 0xFFFFu) << name;
    }
    EXPECT_EQ(RegisterSessionMessage("GarvikRunOnce"), RegisterSessionMessage("GARVIKRUNONCE"));
    EXPECT_NE(RegisterSessionMessage("QUILLON"), RegisterSessionMessage("GarvikRunOnce"));
    // Computed, not handed out in order: the same in every process.
    EXPECT_EQ(RegisterSessionMessage("QUILLON"), RegisterSessionMessage("QUILLON"));
}

TEST_F(SessionTest, FolderIsMadeForTheUserAlone)
{
    const std::string folder = SessionFolder();
    EXPECT_EQ(folder, FRuntime + "/quillon");
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

// Without a usable runtime folder the session folder is named in the local
// data folder; only when that is too deep for the sockets, in the temporary
// folder: $TMPDIR when it is absolute and short enough, else /tmp.
TEST_F(SessionTest, WithoutARuntimeFolderTheUsersOwnFolderIsNamedFirst)
{
    const std::string inTmp = "/tmp/quillon-" + std::to_string(::geteuid());
    struct Case {
        const char* runtime;  // nullptr: unset
        const char* temporary;
        const char* data;
        std::string folder;
    };
    const std::string deep = FRuntime + "/" + std::string(100, 'd');
    const Case cases[] = {
        {nullptr, FRuntime.c_str(), FData.c_str(), FData + "/quillon"},
        {"relative/dir", FRuntime.c_str(), FData.c_str(), FData + "/quillon"},
        {nullptr, FRuntime.c_str(), deep.c_str(), FTemporaryFolder},
        {nullptr, nullptr, deep.c_str(), inTmp},
        {nullptr, "relative/dir", deep.c_str(), inTmp},
        {nullptr, deep.c_str(), deep.c_str(), inTmp},
    };
    for (const Case& c : cases) {
        c.runtime ? ::setenv("XDG_RUNTIME_DIR", c.runtime, 1) : ::unsetenv("XDG_RUNTIME_DIR");
        c.temporary ? ::setenv("TMPDIR", c.temporary, 1) : ::unsetenv("TMPDIR");
        ::setenv("XDG_DATA_HOME", c.data, 1);
        EXPECT_EQ(SessionFolderPath(), c.folder) << (c.runtime ? c.runtime : "unset") << ", "
                                                 << (c.temporary ? c.temporary : "unset") << ", " << c.data;
    }
}

// A runtime folder that is set but cannot be used (as after su, which keeps
// the other user's environment) is passed over as if unset, said once on
// standard error; the session folder in the local data folder is held to the
// usual checks. While the toolkit starts, it is shown that folder instead.
TEST_F(SessionTest, RuntimeFolderThatCannotBeUsedIsPassedOver)
{
    const std::string file = FRuntime + "/file";
    const std::string open = FRuntime + "/open";
    const std::string others = FRuntime + "/others";
    const std::string gone = FRuntime + "/gone";
    const std::string own = FData + "/quillon";
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(others.c_str(), 0700), 0);
    struct Case {
        std::string runtime;
        const char* why;
    };
    std::vector<Case> cases = {
        {gone, "No such file or directory"},
        {file, "it is not a folder"},
        {open, "others may enter it"},
    };
    if (::geteuid() == 0 && ::chown(others.c_str(), NobodyUid, NobodyUid) == 0)
        cases.push_back({others, "it belongs to another user"});
    for (const Case& c : cases) {
        ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        ::testing::internal::CaptureStderr();
        const std::string refused = SessionFolderError();
        const std::string folder = SessionFolderPath();
        int error = 0;
        const THandle mutex = CreateSessionMutex("QUILLON", error);
        const TSessionWindow window;
        TRuntimeFolderStandIn standIn;
        const std::string shown = std::getenv("XDG_RUNTIME_DIR");
        standIn.PutBack();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "The runtime folder " + c.runtime + " is not used: " + c.why + ".\n")
            << "said once, however often the folder is looked up";
        EXPECT_EQ(refused, "") << c.runtime;
        EXPECT_EQ(folder, own) << c.runtime;
        EXPECT_TRUE(mutex) << c.runtime;
        EXPECT_EQ(window.Ref().rfind(own + "/window-", 0), 0u) << c.runtime;
        EXPECT_EQ(shown, c.runtime == gone ? c.runtime : own) << "a missing one is left to the toolkit to make";
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), c.runtime) << "put back";
    }
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The folder in the local data folder, open to others, is refused, and
    // the refusal stands; the toolkit is then shown the runtime folder as it
    // is.
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SessionFolderError(), "System Error.  Code: 13.\nPermission denied\nThe session folder " + own +
                                        " must be a folder of this user's own that no one else may enter.");
    {
        const TRuntimeFolderStandIn standIn;
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), cases.back().runtime);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "said already";

    // A runtime folder that is used is shown as it is.
    ::setenv("XDG_RUNTIME_DIR", FRuntime.c_str(), 1);
    const TRuntimeFolderStandIn standIn;
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), FRuntime);
}

TEST_F(SessionTest, FolderThatOthersCouldReachIsRefused)
{
    const std::string folder = FRuntime + "/quillon";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"open to the group and others", [&] { ::mkdir(folder.c_str(), 0755); ::chmod(folder.c_str(), 0755); }},
        {"a symbolic link to a folder", [&] {
             ::mkdir((FRuntime + "/elsewhere").c_str(), 0700);
             ASSERT_EQ(::symlink((FRuntime + "/elsewhere").c_str(), folder.c_str()), 0);
         }},
        {"a plain file", [&] { ::close(::open(folder.c_str(), O_CREAT | O_WRONLY, 0600)); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        c.make();
        EXPECT_EQ(SessionFolderError(), "System Error.  Code: 13.\nPermission denied\nThe session folder " + folder +
                                            " must be a folder of this user's own that no one else may enter.")
            << c.what;
        int error = 0;
        EXPECT_FALSE(CreateSessionMutex("QUILLON", error)) << c.what;
        EXPECT_NE(error, 0) << c.what;
        EXPECT_THROW(TSessionWindow(), EOSError) << c.what;
    }
}

TEST_F(SessionTest, FolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    const std::string folder = FRuntime + "/quillon";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), NobodyUid, NobodyUid), 0);
    EXPECT_EQ(SessionFolderError(), "System Error.  Code: 13.\nPermission denied\nThe session folder " + folder +
                                        " must be a folder of this user's own that no one else may enter.");
}

// Without a runtime folder the session folder is in the user's own local
// data folder, whatever another user has made in the temporary folder, a
// name anyone can take first in /tmp and, /tmp being sticky, keep: a second
// start finds the first there. Only a user without a data folder uses the
// temporary folder, and there a name another user holds is refused, for
// every start alike.
TEST_F(SessionTest, WhatAnotherUserMakesInTheTemporaryFolderDoesNotMoveTheSessionFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make an entry of another user";
    // The user id of no account, so of no home; its temporary folder is this
    // test's, sticky and open to all as /tmp is.
    const uid_t user = 1900000000u + static_cast<uid_t>(::getpid());
    const std::string taken = FRuntime + "/quillon-" + std::to_string(user);
    const std::string data = FData;
    ASSERT_EQ(::chmod(FRuntime.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(::chown(data.c_str(), user, user), 0);
    const std::string own = data + "/quillon";

    // In a child as that user, with the data folder or with none: the session
    // folder it takes, then a second start in another process that finds the
    // first copy's mutex and window.
    const auto startTwice = [&](bool withData) {
        const std::string expected = withData ? own : taken;
        return RunInChild(
            [&] {
                ::unsetenv("XDG_RUNTIME_DIR");
                ::unsetenv("HOME");
                withData ? ::setenv("XDG_DATA_HOME", data.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
                try {
                    if (SessionFolder() != expected)
                        return 1;
                    int error = 0;
                    const THandle mutex = CreateSessionMutex("QUILLON", error);
                    TSessionWindow window;
                    window.SetUserData(0x516C6E31);
                    if (!mutex)
                        return 2;
                    return RunInChild([&] {
                        int again = 0;
                        if (CreateSessionMutex("QUILLON", again) || again != EEXIST)
                            return 3;
                        bool found = false;
                        EnumSessionWindows([&](const TWindowRef& other) {
                            found = other == window.Ref() && GetSessionWindowUserData(other) == 0x516C6E31;
                            return !found;
                        });
                        return found ? 0 : 4;
                    });
                } catch (const EOSError& e) {
                    return e.Message().find("The session folder " + expected + " must ") != std::string::npos ? 5 : 6;
                }
            },
            user);
    };
    const char* codes = "1: another folder, 2: no mutex, 3: second start owns the mutex, 4: window not found, 5: "
                        "refused, 6: another error";
    struct Case {
        const char* what;
        std::function<void()> make;  // as the other user; none: nothing there
    };
    const Case cases[] = {
        {"nothing", nullptr},
        {"a folder", [&] { ::mkdir(taken.c_str(), 0777); }},
        {"a file", [&] { ::close(::open(taken.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666)); }},
        {"a link to a folder of the user", [&] { ::symlink(data.c_str(), taken.c_str()); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(taken);
        std::filesystem::remove_all(own);
        if (c.make) {
            c.make();
            ASSERT_EQ(::lchown(taken.c_str(), NobodyUid, NobodyUid), 0) << c.what;
        }
        EXPECT_EQ(startTwice(true), 0) << c.what << " in the temporary folder; " << codes;
        EXPECT_EQ(startTwice(false), c.make ? 5 : 0) << c.what << " in the temporary folder, no data folder; "
                                                     << codes;
        if (c.make) {
            struct stat info {};
            EXPECT_EQ(::lstat(taken.c_str(), &info), 0) << c.what;
            EXPECT_EQ(info.st_uid, NobodyUid) << c.what << ": the other user's entry is left alone";
        }
    }

    // The user's own folder is held to the same rules, and its refusal
    // stands with the temporary folder free.
    std::filesystem::remove_all(taken);
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    EXPECT_EQ(startTwice(true), 5) << codes;
    EXPECT_FALSE(std::filesystem::exists(taken));
}

TEST_F(SessionTest, FolderThatCannotBeMadeIsNamed)
{
    // No runtime folder, no local data folder (a plain file stands in its
    // way), and a temporary folder that is missing.
    const std::string blocked = FRuntime + "/file";
    ::close(::open(blocked.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    const std::string missing = FRuntime + "/gone";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", missing.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (blocked + "/data").c_str(), 1);
    EXPECT_EQ(SessionFolderError(), "System Error.  Code: 2.\nNo such file or directory\nThe session folder " + missing +
                                        "/quillon-" + std::to_string(::geteuid()) + " cannot be made.");
}

// A socket's path has 108 bytes with its zero; the longest window name is
// "/window-" with a process id and a serial of 10 digits each and ".sock".
// The deepest runtime folder whose sockets still fit is used; one a byte
// deeper is passed over without a word, as if unset.
TEST_F(SessionTest, RuntimeFolderTooDeepForTheSocketsIsPassedOver)
{
    constexpr std::size_t LongestName = 34;
    const std::string deepest = FRuntime + "/" + std::string(107 - LongestName - FRuntime.size() - 1 - 8, 'd');
    const std::string deeper = deepest + "e";
    ASSERT_EQ((deepest + "/quillon").size() + LongestName, 107u);
    ASSERT_EQ(::mkdir(deepest.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(deeper.c_str(), 0700), 0);
    ::testing::internal::CaptureStderr();
    ::setenv("XDG_RUNTIME_DIR", deeper.c_str(), 1);
    EXPECT_EQ(SessionFolderPath(), FData + "/quillon");
    ::setenv("XDG_RUNTIME_DIR", deepest.c_str(), 1);
    EXPECT_EQ(SessionFolderPath(), deepest + "/quillon");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const TSessionWindow window;
    EXPECT_EQ(window.Ref().rfind(deepest + "/quillon/window-", 0), 0u);
}

TEST_F(SessionTest, MutexIsOwnedOnceUntilReleased)
{
    int error = -1;
    THandle first = CreateSessionMutex("QUILLON", error);
    EXPECT_TRUE(first);
    EXPECT_EQ(error, 0);

    THandle second = CreateSessionMutex("QUILLON", error);
    EXPECT_FALSE(second);
    EXPECT_EQ(error, EEXIST);

    THandle other = CreateSessionMutex("QUILLON2", error);
    EXPECT_TRUE(other);
    EXPECT_EQ(error, 0);

    ReleaseSessionMutex(first);
    EXPECT_FALSE(first);
    THandle again = CreateSessionMutex("QUILLON", error);
    EXPECT_TRUE(again);
    EXPECT_EQ(error, 0);

    for (const char* bad : {"", "A/B"}) {
        EXPECT_FALSE(CreateSessionMutex(bad, error)) << bad;
        EXPECT_EQ(error, EINVAL) << bad;
    }
}

TEST_F(SessionTest, MutexOfAKilledProcessIsFreeAgain)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        int error = 0;
        THandle mutex = CreateSessionMutex("QUILLON", error);
        const char answer = mutex ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    int error = 0;
    EXPECT_FALSE(CreateSessionMutex("QUILLON", error));
    EXPECT_EQ(error, EEXIST);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(CreateSessionMutex("QUILLON", error));
    EXPECT_EQ(error, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(SessionTest, WindowsAreListedWithTheirUserData)
{
    std::vector<TWindowRef> seen;
    EnumSessionWindows([&](const TWindowRef& w) { seen.push_back(w); return true; });
    EXPECT_TRUE(seen.empty());

    auto a = std::make_unique<TSessionWindow>();
    TSessionWindow b;
    b.SetUserData(0x516C6E31);
    EXPECT_EQ(GetSessionWindowUserData(a->Ref()), 0u);
    EXPECT_EQ(GetSessionWindowUserData(b.Ref()), 0x516C6E31u);

    EnumSessionWindows([&](const TWindowRef& w) { seen.push_back(w); return true; });
    EXPECT_EQ(seen.size(), 2u);

    seen.clear();
    EnumSessionWindows([&](const TWindowRef& w) { seen.push_back(w); return false; });
    EXPECT_EQ(seen.size(), 1u) << "enumeration goes on after the callback said stop";

    const TWindowRef gone = a->Ref();
    a.reset();
    EXPECT_FALSE(std::filesystem::exists(gone));
    seen.clear();
    EnumSessionWindows([&](const TWindowRef& w) { seen.push_back(w); return true; });
    EXPECT_EQ(seen, std::vector<TWindowRef> {b.Ref()});
}

// A file-size limit of 0 makes the write of the user data fail (EFBIG).
TEST_F(SessionTest, UserDataThatCannotBeWrittenLeavesNoTemporaryFile)
{
    const int code = RunInChild([] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none {0, 0};
        TSessionWindow window;
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0)
            return 3;
        try {
            window.SetUserData(0x516C6E31);
        } catch (const EFCreateError& e) {
            const std::filesystem::directory_iterator entries(SessionFolder());
            const bool onlySocket = std::distance(begin(entries), end(entries)) == 1;
            return e.Message().find(SysErrorMessage(EFBIG)) != std::string::npos && onlySocket ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(code, 0) << "1: written, 2: another error or a file left behind";
}

TEST_F(SessionTest, EntriesOfEndedProcessesAreSweptAway)
{
    // A process that ends without its destructors (killed, crashed) leaves
    // its socket and user data behind.
    const int code = RunInChild([] {
        auto* window = new TSessionWindow;
        window->SetUserData(7);
        ::_exit(0);
        return 0;
    });
    ASSERT_EQ(code, 0);
    const std::string folder = SessionFolder();
    ASSERT_FALSE(std::filesystem::is_empty(folder));

    int count = 0;
    EnumSessionWindows([&](const TWindowRef&) { ++count; return true; });
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(SessionTest, MessageIsAnsweredOnlyWhileTheOwnerServes)
{
    TSessionWindow window;
    std::int64_t result = 0;
    pid_t sender = 0;
    std::thread client([&] {
        EXPECT_TRUE(SendSessionMessageTimeout(window.Ref(), 0xC123, 5, -6, ScaledMs(1s), result));
    });
    EXPECT_TRUE(ServeOne(window, [&](TSessionMessage& m) {
        EXPECT_EQ(m.Msg, 0xC123u);
        EXPECT_EQ(m.WParam, 5u);
        EXPECT_EQ(m.LParam, -6);
        sender = m.SenderPid;
        return std::int64_t {0xC123};
    }));
    client.join();
    EXPECT_EQ(result, 0xC123);
    EXPECT_EQ(sender, ::getpid());

    // An owner busy elsewhere: the sender gives up after its time-out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendSessionMessageTimeout(window.Ref(), 0xC123, 0, 0, 150, result));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    EXPECT_LT(waited, Scaled(2500ms)) << "it waited on past its time-out";
    // The owner comes back to a sender that left: nothing breaks.
    EXPECT_TRUE(ServeOne(window, [](TSessionMessage&) { return std::int64_t {1}; }));

    const std::string missing = SessionFolder() + "/window-1-1.sock";
    EXPECT_FALSE(SendSessionMessageTimeout(missing, 0xC123, 0, 0, ScaledMs(1s), result));
    EXPECT_EQ(SendSessionMessage(missing, 0xC123, THandle(), 0), 0);
    EXPECT_FALSE(BringSessionWindowToFront(missing));
}

TEST_F(SessionTest, BringToFrontIsARequestWithoutAnswer)
{
    TSessionWindow window;
    ASSERT_TRUE(BringSessionWindowToFront(window.Ref()));
    bool asked = false;
    EXPECT_TRUE(ServeOne(window, [&](TSessionMessage& m) {
        asked = m.BringToFront && !m.WantsReply;
        return std::int64_t {0};
    }));
    EXPECT_TRUE(asked);
}

TEST_F(SessionTest, PeerOfAnotherUserIsNotServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    TSessionWindow window;
    // Open the folder and the socket to everyone, so that only the check of
    // the peer's credentials stands between the other user and the window.
    ASSERT_EQ(::chmod(FRuntime.c_str(), 0711), 0);
    ASSERT_EQ(::chmod((FRuntime + "/quillon").c_str(), 0711), 0);
    ASSERT_EQ(::chmod(window.Ref().c_str(), 0777), 0);
    const int code = RunInChild(
        [&] {
            std::int64_t result = 0;
            // Refused: the connection closes at once instead of timing out.
            const auto start = std::chrono::steady_clock::now();
            const bool answered = SendSessionMessageTimeout(window.Ref(), 0xC123, 0, 0, ScaledMs(10s), result);
            const bool quick = std::chrono::steady_clock::now() - start < Scaled(5s);
            return answered ? 3 : quick ? 0 : 4;
        },
        NobodyUid);
    EXPECT_EQ(code, 0) << "3: answered, 4: not refused at once, " << CannotChangeUser << ": still root";
    // The other user's connection waits to be taken, and is refused.
    ASSERT_TRUE(WaitReadable(window.Handle()));
    int error = -1;
    EXPECT_EQ(window.Accept(error), nullptr);
    EXPECT_EQ(error, 0) << "a refused peer is no failure";
}

TEST_F(SessionTest, SectionTravelsWithTheMessage)
{
    TSessionWindow window;
    const THandle section = CreateSection(65536);
    {
        const TSectionView view(section, 65536, true);
        for (std::size_t i = 0; i < view.Size(); ++i)
            ASSERT_EQ(view.Data()[i], 0) << "a new section is zero-filled";
        std::memcpy(view.Data(), "hello", 6);
    }
    std::int64_t result = 0;
    std::thread client([&] { result = SendSessionMessage(window.Ref(), 0xC200, section, 99); });
    std::string text;
    EXPECT_TRUE(ServeOne(window, [&](TSessionMessage& m) {
        EXPECT_TRUE(m.Handle);
        EXPECT_NE(m.Handle.Get(), section.Get());
        const TSectionView view(m.Handle, 65536, false);
        text = reinterpret_cast<const char*>(view.Data());
        return std::int64_t {42};
    }));
    client.join();
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(result, 42);
}

namespace {

std::size_t OpenDescriptors()
{
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Connects to Window as a peer that does not keep to the protocol would, and
// sends a message of the window's own form with Count copies of Fd.
THandle SendWithDescriptors(const TWindowRef& window, int fd, std::size_t count)
{
    THandle socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, window.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct {
        std::uint32_t Kind = 1, Msg = 0xC200;
        std::uint64_t WParam = 0;
        std::int64_t LParam = 0;
    } packet;
    iovec data {&packet, sizeof packet};
    std::vector<char> control(CMSG_SPACE(count * sizeof(int)));
    msghdr header {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control.data();
    header.msg_controllen = control.size();
    cmsghdr* item = CMSG_FIRSTHDR(&header);
    item->cmsg_level = SOL_SOCKET;
    item->cmsg_type = SCM_RIGHTS;
    item->cmsg_len = CMSG_LEN(count * sizeof(int));
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(CMSG_DATA(item) + i * sizeof fd, &fd, sizeof fd);
    EXPECT_EQ(::sendmsg(socket.Get(), &header, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof packet));
    return socket;
}

}  // namespace

// A message carries one descriptor at most. One with more, whether they all
// fit the window's buffer or not, is refused, and none of its descriptors
// stays open here: a peer repeating it would use up this process's table.
TEST_F(SessionTest, MessageWithSeveralDescriptorsIsRefusedAndLeavesNoneOpen)
{
    TSessionWindow window;
    const THandle section = CreateSection(65536);
    const std::size_t before = OpenDescriptors();
    for (const std::size_t count : {2u, 3u, 16u}) {
        for (int round = 0; round < 10; ++round) {
            const THandle peer = SendWithDescriptors(window.Ref(), section.Get(), count);
            ASSERT_TRUE(WaitReadable(window.Handle()));
            int error = 0;
            const std::unique_ptr<TSessionConnection> connection = window.Accept(error);
            ASSERT_TRUE(connection);
            ASSERT_TRUE(WaitReadable(connection->Handle()));
            TSessionMessage message;
            EXPECT_FALSE(connection->Receive(message)) << count << " descriptors";
            EXPECT_TRUE(connection->Closed()) << count << " descriptors";
            EXPECT_FALSE(message.Handle) << count << " descriptors";
        }
        EXPECT_EQ(OpenDescriptors(), before) << count << " descriptors";
    }
}

TEST_F(SessionTest, ViewIsRefusedWhereItCouldBeCutShort)
{
    const THandle small = CreateSection(100);
    EXPECT_THROW(TSectionView(small, 65536, false), EOSError);

    // Not sealed: its owner could shrink it under the reader.
    THandle unsealed(::memfd_create("test", MFD_CLOEXEC));
    ASSERT_EQ(::ftruncate(unsealed.Get(), 65536), 0);
    EXPECT_THROW(TSectionView(unsealed, 65536, false), EOSError);

    const TTempFolder folder("quillon-section");
    THandle file(::open((folder.Path() / "section").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::ftruncate(file.Get(), 65536), 0);
    EXPECT_THROW(TSectionView(file, 65536, false), EOSError);

    EXPECT_THROW(TSectionView(THandle(), 65536, false), EOSError);
}

TEST(SessionProcesses, ProgramFileAndCommandLine)
{
    EXPECT_EQ(ProcessProgramFile(::getpid()), std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(ProcessProgramFile(0x7FFFFFF0), "");
    const std::vector<std::string> commandLine = ProcessCommandLine();
    ASSERT_FALSE(commandLine.empty());
    EXPECT_NE(commandLine[0].find("platform_tests"), std::string::npos);
}
