// The single-instance guard between real processes: copies of the test host,
// a program that builds its main window with the guard as the program does.

#include "tests/support/ChildProcess.h"
#include "tests/support/ChildUser.h"
#include "gui/app/instance/RunOnce.h"
#include "core/platform/Session.h"
#include "tests/support/Environment.h"
#include "tests/support/SessionFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string Host = QUILLON_INSTANCE_HOST;
const std::string PrintHandOver = "QUILLON_HOST_PRINT_HANDOVER=1";

// Each test has a session of its own (its runtime folder) and a folder for
// copies of the host under other names.
class RunOnceProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(FRoot / "run", FRoot);
        fs::permissions(FRoot / "run", fs::perms::owner_all);
        RequireOwnSessionFolder(FRoot / "run");
        ::setenv("XDG_RUNTIME_DIR", (FRoot / "run").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // A copy of the host program at Folder/Name.
    std::string CopyOfHost(const std::string& folder, const std::string& name)
    {
        fs::create_directories(FRoot / folder);
        const fs::path copy = FRoot / folder / name;
        fs::copy_file(Host, copy);
        return copy;
    }

    // Starts a first copy and waits until its message loop runs.
    std::unique_ptr<TChildProcess> StartFirst(const std::string& program, std::vector<std::string> extra = {})
    {
        auto process = std::make_unique<TChildProcess>(program, std::vector<std::string> {program}, extra);
        const std::optional<std::string> ready = process->WaitFor("ready ");
        EXPECT_TRUE(ready) << program << " did not start as a first copy";
        if (ready)
            FWindow = ready->substr(6);
        return process;
    }

    // Runs a copy that must end as a later copy: with exit code 0, having
    // shown nothing. Answers how long it ran.
    std::chrono::milliseconds RunLater(const std::string& program, std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), program);
        const auto start = std::chrono::steady_clock::now();
        TChildProcess later(program, arguments);
        EXPECT_EQ(later.Wait(20s), 0) << program << " did not end as a later copy";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(later.ReadLine(100ms), std::nullopt) << "a later copy showed something";
        return took;
    }

    // Says that nothing but Expected came from a first copy up to now.
    static void ExpectOnly(TChildProcess& first, const std::vector<std::string>& expected)
    {
        first.Skipped.clear();
        first.Send("ping");
        ASSERT_TRUE(first.WaitFor("pong"));
        EXPECT_EQ(first.Skipped, expected);
    }

    static void Away(TChildProcess& first)
    {
        first.Send("away");
        ASSERT_TRUE(first.WaitFor("away"));
    }

    TSavedEnvironment FSaved {"XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "TMPDIR", "XDG_DATA_HOME"};
    TTempFolder FTemp {"quillon-runonce"};
    const fs::path FRoot = FTemp.Path();
    TWindowRef FWindow;
};

}  // namespace

TEST_F(RunOnceProcessTest, SecondStartEndsAndBringsTheFirstToTheFront)
{
    const std::unique_ptr<TChildProcess> first = StartFirst(Host);
    EXPECT_EQ(first->Skipped, std::vector<std::string> {"created"});
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {}, std::vector<std::string> {"photo.png", "--quality=70", "two words"}}) {
        Away(*first);
        RunLater(Host, arguments);
        // The hand-over is discarded: the first copy only comes to the front.
        ASSERT_TRUE(first->WaitFor("front"));
        ExpectOnly(*first, {});
    }
    first->Send("quit");
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(RunOnceProcessTest, BlockCarriesProgramPathAndArguments)
{
    const std::unique_ptr<TChildProcess> first = StartFirst(Host, {PrintHandOver});
    const std::string program = fs::canonical(Host);
    struct Case {
        std::vector<std::string> arguments;
        std::string handedOver;
    };
    const Case cases[] = {
        {{}, "handover 0 " + program},
        {{"a", "two words", "--x"}, "handover 3 " + program + "|a|two words|--x"},
        // The list ends at the first empty argument.
        {{"a", "", "b"}, "handover 1 " + program + "|a"},
    };
    for (const Case& c : cases) {
        RunLater(Host, c.arguments);
        const std::optional<std::string> line = first->WaitFor("handover ");
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, c.handedOver);
    }
}

TEST_F(RunOnceProcessTest, CommandLineLongerThanTheBlockIsAStartUpError)
{
    const std::unique_ptr<TChildProcess> first = StartFirst(Host, {PrintHandOver});
    TChildProcess later(Host, {Host, std::string(TVyRunOnce::HandOverSize, 'x')});
    EXPECT_EQ(later.ReadLine(), "startup error System Error.  Code: 7.");
    EXPECT_EQ(later.ReadLine(), "Argument list too long");
    EXPECT_EQ(later.Wait(20s), 1);
    ExpectOnly(*first, {});
}

TEST_F(RunOnceProcessTest, FileNameDecidesWhichCopyIsLater)
{
    const std::unique_ptr<TChildProcess> first = StartFirst(Host);
    struct Case {
        const char* folder;
        const char* name;
        bool later;
    };
    const Case cases[] = {
        {"other", "instance_host", true},
        {"upper", "INSTANCE_HOST", true},
        {"renamed", "instance_host2", false},
    };
    for (const Case& c : cases) {
        const std::string copy = CopyOfHost(c.folder, c.name);
        if (c.later) {
            Away(*first);
            RunLater(copy);
            EXPECT_TRUE(first->WaitFor("front")) << c.name;
        } else {
            const std::unique_ptr<TChildProcess> own = StartFirst(copy);
            EXPECT_EQ(own->Skipped, std::vector<std::string> {"created"}) << c.name;
            // ... and is the first copy its own copies find.
            Away(*own);
            RunLater(copy);
            EXPECT_TRUE(own->WaitFor("front")) << c.name;
            own->Send("quit");
            EXPECT_EQ(own->Wait(), 0);
        }
    }
    ExpectOnly(*first, {});
}

TEST_F(RunOnceProcessTest, BusyFirstCopyLetsASecondStartEndWithoutEffect)
{
    const std::unique_ptr<TChildProcess> first = StartFirst(Host, {PrintHandOver});
    Away(*first);
    first->Send("busy");
    ASSERT_TRUE(first->WaitFor("busy"));
    const std::chrono::milliseconds took = RunLater(Host, {"lost"});
    // It waited 100 ms, then the whole probe time, for an answer that never came.
    EXPECT_GE(took, 1100ms);
    first->Send("free");
    ASSERT_TRUE(first->WaitFor("free"));
    ExpectOnly(*first, {});

    // Free again, it answers the next start.
    RunLater(Host);
    EXPECT_TRUE(first->WaitFor("handover "));
    EXPECT_TRUE(first->WaitFor("front"));
}

TEST_F(RunOnceProcessTest, MinimizedFirstCopyIsNotRestored)
{
    const std::unique_ptr<TChildProcess> first = StartFirst(Host);
    first->Send("minimize");
    first->Send("state");
    ASSERT_EQ(first->WaitFor("state"), "state 1 0");
    RunLater(Host);
    ExpectOnly(*first, {});
    first->Send("state");
    EXPECT_EQ(first->WaitFor("state"), "state 1 0");
}

TEST_F(RunOnceProcessTest, NextStartAfterTheFirstEndsIsFirstAgain)
{
    std::unique_ptr<TChildProcess> first = StartFirst(Host);
    first->Send("quit");
    EXPECT_EQ(first->Wait(), 0);

    first = StartFirst(Host);
    first->Kill();

    first = StartFirst(Host);
    RunLater(Host);
    EXPECT_TRUE(first->WaitFor("front"));
}

TEST_F(RunOnceProcessTest, TransferFromAnotherProgramIsIgnored)
{
    const std::unique_ptr<TChildProcess> first = StartFirst(Host, {PrintHandOver});
    const THandle section = CreateSection(TVyRunOnce::HandOverSize);
    {
        const TSectionView view(section, 16, true);
        std::memcpy(view.Data(), "/x/instance_host", 16);
    }
    // This test program is not the host, whatever process id the message
    // claims; here it claims the first copy's own, which runs the right file.
    const std::uint32_t transfer = RegisterSessionMessage("GarvikRunOnce");
    EXPECT_EQ(SendSessionMessage(FWindow, transfer, section, first->Pid()), 0);
    ExpectOnly(*first, {});

    RunLater(Host);
    EXPECT_TRUE(first->WaitFor("handover 0 "));
}

TEST_F(RunOnceProcessTest, MarkedWindowThatDoesNotAnswerIsPassedOver)
{
    // A first copy still starting: it holds the mutex and has a marked
    // window, but does not take messages yet; or answers the probe wrongly.
    int error = 0;
    const THandle mutex = CreateSessionMutex("INSTANCE_HOST", error);
    ASSERT_EQ(error, 0);
    for (const bool answers : {false, true}) {
        TSessionWindow window;
        window.SetUserData(TVyRunOnce::WindowMark);
        std::thread wrongAnswer;
        if (answers)
            wrongAnswer = std::thread([&] {
                pollfd waiting {window.Handle(), POLLIN, 0};
                if (::poll(&waiting, 1, ScaledMs(5s)) != 1)
                    return;
                int acceptError = 0;
                const std::unique_ptr<TSessionConnection> connection = window.Accept(acceptError);
                waiting.fd = connection->Handle();
                TSessionMessage probe;
                if (::poll(&waiting, 1, ScaledMs(1s)) == 1 && connection->Receive(probe))
                    connection->Reply(probe.Msg + 1);
            });
        const std::chrono::milliseconds took = RunLater(Host);
        if (!answers)
            EXPECT_GE(took, 1100ms);
        else
            wrongAnswer.join();
        // Nothing but the probe reached the window: no hand-over, no request
        // to come to the front.
        int connections = 0;
        while (std::unique_ptr<TSessionConnection> connection = window.Accept(error)) {
            TSessionMessage message;
            ASSERT_TRUE(connection->Receive(message));
            EXPECT_EQ(message.Msg, RegisterSessionMessage("INSTANCE_HOST"));
            EXPECT_FALSE(message.Handle);
            ++connections;
        }
        EXPECT_EQ(connections, answers ? 0 : 1);
    }
}

namespace {

// A process's processor time so far, in clock ticks; -1 when unreadable.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(end + 2));
    std::string skipped;
    for (int i = 3; i < 14; ++i) // from the state up to utime
        fields >> skipped;
    long user = -1, system = -1;
    fields >> user >> system;
    return user < 0 || system < 0 ? -1 : user + system;
}

// The descriptors a process has open.
int OpenDescriptors(pid_t pid)
{
    const fs::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd");
    return static_cast<int>(std::distance(begin(entries), end(entries)));
}

// A peer that connects to Window and never sends; empty when the window's
// queue stayed full for two seconds (scaled).
THandle IdlePeer(const TWindowRef& window)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, window.c_str(), sizeof address.sun_path - 1);
    const auto deadline = std::chrono::steady_clock::now() + Scaled(2s);
    do {
        THandle socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return socket;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

// True when the other end of Socket closed before Deadline.
bool HungUp(const THandle& socket, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting {socket.Get(), POLLIN, 0};
    char byte;
    return ::poll(&waiting, 1, static_cast<int>(std::max<long>(left.count(), 0))) == 1 &&
           ::recv(socket.Get(), &byte, 1, 0) == 0;
}

}  // namespace

TEST_F(RunOnceProcessTest, IdlePeersAreDroppedAndCannotWearTheFirstCopyOut)
{
    const std::unique_ptr<TChildProcess> first = StartFirst(Host);
    // The first copy gets room for a few more descriptors only.
    int highest = 0, used = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(first->Pid()) + "/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename()));
        ++used;
    }
    rlimit limit {};
    ASSERT_EQ(::prlimit(first->Pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = static_cast<rlim_t>(highest + 1 + 12);
    ASSERT_EQ(::prlimit(first->Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    const int room = highest + 1 + 12 - used;

    // More idle peers than it has descriptors for; the last ones wait in its
    // listener's queue.
    std::vector<THandle> peers;
    for (int i = 0; i < room + 8; ++i) {
        peers.push_back(IdlePeer(FWindow));
        ASSERT_TRUE(peers.back()) << "peer " << i;
    }
    // Out of descriptors, it rests instead of trying again and again: once
    // it has taken all it can, it uses less than half the processor time of
    // a while.
    const int full = static_cast<int>(limit.rlim_cur);
    const auto filled = std::chrono::steady_clock::now() + Scaled(5s);
    while (OpenDescriptors(first->Pid()) < full && std::chrono::steady_clock::now() < filled)
        std::this_thread::sleep_for(10ms);
    const std::chrono::milliseconds watched = Scaled(600ms);
    const long before = CpuTicks(first->Pid());
    std::this_thread::sleep_for(watched);
    const long ticks = CpuTicks(first->Pid()) - before;
    EXPECT_LT(ticks, ::sysconf(_SC_CLK_TCK) * watched.count() / 2000)
        << "clock ticks used in " << watched.count() << " ms, " << room << " peers taken";

    // Each peer is dropped once it has sent nothing for a second, those in
    // the queue after they were taken in turn.
    const auto deadline = std::chrono::steady_clock::now() + Scaled(5s);
    int open = 0;
    for (const THandle& peer : peers)
        open += !HungUp(peer, deadline);
    EXPECT_EQ(open, 0) << "peers still connected in the end, of " << peers.size();
    std::int64_t answer = 0;
    const std::uint32_t probe = RegisterSessionMessage("INSTANCE_HOST");
    EXPECT_TRUE(SendSessionMessageTimeout(FWindow, probe, 0, 0, ScaledMs(1s), answer));
    EXPECT_EQ(answer, probe);
    RunLater(Host);
    EXPECT_TRUE(first->WaitFor("front"));
}

TEST_F(RunOnceProcessTest, SessionFolderThatCannotBeUsedIsNamedAtStart)
{
    const fs::path folder = FRoot / "run" / "quillon";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    TChildProcess copy(Host, {Host});
    EXPECT_EQ(copy.ReadLine(), "startup error System Error.  Code: 13.");
    EXPECT_EQ(copy.ReadLine(), "Permission denied");
    EXPECT_EQ(copy.ReadLine(), "The session folder " + folder.string() +
                                   " must be a folder of this user's own that no one else may enter.");
    EXPECT_EQ(copy.Wait(20s), 1);
}

// Started with a runtime folder that cannot be used (here a plain file), a
// copy runs with the session folder in the user's own data folder and says
// why in one line, the only one on its standard error: Qt is kept from
// warning about the folder again. A missing runtime folder Qt makes, and the
// session folder is in it, without a word. A later copy started alike finds
// the first.
TEST_F(RunOnceProcessTest, RuntimeFolderThatCannotBeUsedIsSaidInOneLine)
{
    const fs::path file = FRoot / "file";
    std::ofstream {file};
    struct Case {
        fs::path runtime;
        fs::path folder;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {file, FRoot / "data" / "quillon", {"The runtime folder " + file.string() + " is not used: it is not a folder."}},
        {FRoot / "missing", FRoot / "missing" / "quillon", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime);
        const std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + c.runtime.string(),
                                                      "TMPDIR=" + FRoot.string(),
                                                      "XDG_DATA_HOME=" + (FRoot / "data").string()};
        TChildProcess first(Host, {Host}, environment, TChildErrors::WithOutput);
        const std::optional<std::string> ready = first.WaitFor("ready ");
        ASSERT_TRUE(ready) << "it did not start as a first copy";
        EXPECT_EQ(ready->rfind("ready " + c.folder.string() + "/window-", 0), 0u) << *ready;
        // Its standard output says "created" before "ready"; all else came
        // from its standard error.
        std::vector<std::string> errors;
        std::remove_copy(first.Skipped.begin(), first.Skipped.end(), std::back_inserter(errors), "created");
        EXPECT_EQ(errors, c.said) << "said before the window showed, and nothing else";

        Away(first);
        TChildProcess later(Host, {Host}, environment);
        EXPECT_EQ(later.Wait(20s), 0) << "it did not end as a later copy";
        EXPECT_TRUE(first.WaitFor("front"));
        ExpectOnly(first, {});
        first.Send("quit");
        EXPECT_EQ(first.Wait(), 0);
        EXPECT_EQ(first.ReadLine(100ms), std::nullopt) << "said on its way out";
    }
}

// Without a runtime folder two starts meet in the user's own folder, whatever
// another user makes in the temporary folder before the first and removes
// before the second.
TEST_F(RunOnceProcessTest, AnotherUserCannotPartTwoStartsThroughTheTemporaryFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // A temporary folder open to all and sticky, as /tmp is.
    const fs::path temporary = FRoot / "tmp";
    fs::create_directory(temporary);
    fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(FRoot, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string name = (temporary / ("quillon-" + std::to_string(::geteuid()))).string();
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temporary.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FRoot / "data").c_str(), 1);

    ASSERT_EQ(RunInChild([&] { return ::mkdir(name.c_str(), 0700) == 0 ? 0 : 1; }, NobodyUid), 0);
    const std::unique_ptr<TChildProcess> first = StartFirst(Host);
    ASSERT_EQ(RunInChild([&] { return ::rmdir(name.c_str()) == 0 ? 0 : 1; }, NobodyUid), 0);
    Away(*first);
    RunLater(Host);
    EXPECT_TRUE(first->WaitFor("front")) << "the second start did not hand over to the first";
    EXPECT_EQ(FWindow.rfind((FRoot / "data" / "quillon" / "window-").string(), 0), 0u) << FWindow;
}
