// The single-instance guard between real processes: copies of the test host,
// a program that builds its main window with the guard as the program does.

#include "InstanceProcess.h"
#include "gui/app/instance/RunOnce.h"
#include "core/platform/Session.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <memory>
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
        fs::create_directory(root_ / "run", root_);
        fs::permissions(root_ / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    // A copy of the host program at Folder/Name.
    std::string CopyOfHost(const std::string& folder, const std::string& name)
    {
        fs::create_directories(root_ / folder);
        const fs::path copy = root_ / folder / name;
        fs::copy_file(Host, copy);
        return copy;
    }

    // Starts a first copy and waits until its message loop runs.
    std::unique_ptr<TInstanceProcess> StartFirst(const std::string& program, std::vector<std::string> extra = {})
    {
        auto process = std::make_unique<TInstanceProcess>(program, std::vector<std::string> {program}, extra);
        const std::optional<std::string> ready = process->WaitFor("ready ");
        EXPECT_TRUE(ready) << program << " did not start as a first copy";
        if (ready)
            window_ = ready->substr(6);
        return process;
    }

    // Runs a copy that must end as a later copy: with exit code 0, having
    // shown nothing. Answers how long it ran.
    std::chrono::milliseconds RunLater(const std::string& program, std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), program);
        const auto start = std::chrono::steady_clock::now();
        TInstanceProcess later(program, arguments);
        EXPECT_EQ(later.Wait(20s), 0) << program << " did not end as a later copy";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(later.ReadLine(100ms), std::nullopt) << "a later copy showed something";
        return took;
    }

    // Says that nothing but Expected came from a first copy up to now.
    static void ExpectOnly(TInstanceProcess& first, const std::vector<std::string>& expected)
    {
        first.Skipped.clear();
        first.Send("ping");
        ASSERT_TRUE(first.WaitFor("pong"));
        EXPECT_EQ(first.Skipped, expected);
    }

    static void Away(TInstanceProcess& first)
    {
        first.Send("away");
        ASSERT_TRUE(first.WaitFor("away"));
    }

    TTempFolder temp_ {"quillon-runonce"};
    const fs::path root_ = temp_.Path();
    TWindowRef window_;
};

}  // namespace

TEST_F(RunOnceProcessTest, SecondStartEndsAndBringsTheFirstToTheFront)
{
    const std::unique_ptr<TInstanceProcess> first = StartFirst(Host);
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
    const std::unique_ptr<TInstanceProcess> first = StartFirst(Host, {PrintHandOver});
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
    const std::unique_ptr<TInstanceProcess> first = StartFirst(Host, {PrintHandOver});
    TInstanceProcess later(Host, {Host, std::string(TVyRunOnce::HandOverSize, 'x')});
    EXPECT_EQ(later.ReadLine(), "startup error System Error.  Code: 7.");
    EXPECT_EQ(later.ReadLine(), "Argument list too long");
    EXPECT_EQ(later.Wait(20s), 1);
    ExpectOnly(*first, {});
}

TEST_F(RunOnceProcessTest, FileNameDecidesWhichCopyIsLater)
{
    const std::unique_ptr<TInstanceProcess> first = StartFirst(Host);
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
            const std::unique_ptr<TInstanceProcess> own = StartFirst(copy);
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
    const std::unique_ptr<TInstanceProcess> first = StartFirst(Host, {PrintHandOver});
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
    const std::unique_ptr<TInstanceProcess> first = StartFirst(Host);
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
    std::unique_ptr<TInstanceProcess> first = StartFirst(Host);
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
    const std::unique_ptr<TInstanceProcess> first = StartFirst(Host, {PrintHandOver});
    const THandle section = CreateSection(TVyRunOnce::HandOverSize);
    {
        const TSectionView view(section, 16, true);
        std::memcpy(view.Data(), "/x/instance_host", 16);
    }
    // This test program is not the host, whatever process id the message
    // claims; here it claims the first copy's own, which runs the right file.
    const std::uint32_t transfer = RegisterSessionMessage("GarvikRunOnce");
    EXPECT_EQ(SendSessionMessage(window_, transfer, section, first->Pid()), 0);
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
                if (::poll(&waiting, 1, 5000) != 1)
                    return;
                const std::unique_ptr<TSessionConnection> connection = window.Accept();
                waiting.fd = connection->Handle();
                TSessionMessage probe;
                if (::poll(&waiting, 1, 1000) == 1 && connection->Receive(probe))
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
        while (std::unique_ptr<TSessionConnection> connection = window.Accept()) {
            TSessionMessage message;
            ASSERT_TRUE(connection->Receive(message));
            EXPECT_EQ(message.Msg, RegisterSessionMessage("INSTANCE_HOST"));
            EXPECT_FALSE(message.Handle);
            ++connections;
        }
        EXPECT_EQ(connections, answers ? 0 : 1);
    }
}
