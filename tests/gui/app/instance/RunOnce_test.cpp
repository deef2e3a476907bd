// The single-instance guard as a first copy in this process: its mark, its
// window procedure, and how it reads hand-over blocks that others wrote.

#include "gui/app/instance/RunOnce.h"
#include "core/platform/Session.h"
#include "gui/widgets/Dialogs.h"
#include "tests/support/Environment.h"
#include "tests/support/SessionFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Waits.h"
#include "tests/support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {


// Runs Send on another thread, as another copy would, while this thread
// takes the messages; answers when Send is done.
void SendWhileServing(const std::function<void()>& send)
{
    // The flag is atomic because the sender thread writes it while this thread reads it. This
    // thread keeps processing events because the guard's window lives here: a send waits for an
    // answer that only this loop can give, so simply joining at once would hang.
    std::atomic<bool> done {false};
    std::thread sender([&] {
        send();
        done = true;
    });
    // The deadline, passed through Scaled, keeps the loop from running forever if the sender never
    // finishes. After it passes, the loop stops processing events and join still waits.
    const auto deadline = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(10));
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joining before returning keeps the lambda's references to done and to the caller's locals
    // valid for as long as the thread runs.
    sender.join();
}

// Each test gets its own runtime folder, named in XDG_RUNTIME_DIR. Error boxes are caught by a
// dialog hook, so nothing blocks and their texts can be compared.
class RunOnceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the application is made: without it Qt makes a runtime
        // folder of its own in the temporary folder.
        RequireOwnSessionFolder(FRuntime);
        ::setenv("XDG_RUNTIME_DIR", FRuntime.c_str(), 1);
        // The application is made only after XDG_RUNTIME_DIR points at the test's folder, as the
        // comment above requires.
        EnsureApplication();
        // Every error box the guard raises lands in FErrors and is answered OK at once.
        SetDialogHook([this](const TDialogRequest& request) {
            FErrors.push_back(request.Text);
            return TDialogAnswer {mrOk, {}};
        });
    }
    void TearDown() override
    {
        // The hook captures this, so it is cleared before the fixture goes.
        SetDialogHook(nullptr);
    }

    // A first copy: a form whose guard ran.
    TVyRunOnce* StartGuard()
    {
        // Loaded is called after construction, as the host program does, so the guard acts on a
        // form that already exists.
        FForm = std::make_unique<QWidget>();
        auto* guard = new TVyRunOnce(FForm.get());
        guard->Loaded();
        return guard;
    }

    // Declaration order matters: FTemp must be made before FRuntime reads its path.
    TSavedEnvironment FSaved {"XDG_RUNTIME_DIR"};
    TTempFolder FTemp {"quillon-runonce"};
    const std::string FRuntime = FTemp.Path().string();
    std::unique_ptr<QWidget> FForm;
    std::vector<std::string> FErrors;
};

// One name serves both as the session mutex's name and as the probe message's name.
const std::string ProgramName = "INSTANCE_TESTS";
// How long a sender waits for the window's answer.
const int AnswerMs = ScaledMs(std::chrono::seconds(1));

}  // namespace

// The first copy holds the mutex, so a second CreateSessionMutex under the same name fails while
// the guard lives.
TEST_F(RunOnceTest, FirstCopyMarksItsWindowAndAnswersTheProbe)
{
    TVyRunOnce* guard = StartGuard();
    const TWindowRef window = TSystemWindow::ForForm(FForm.get())->Ref();
    EXPECT_EQ(GetSessionWindowUserData(window), TVyRunOnce::WindowMark);
    int error = 0;
    EXPECT_FALSE(CreateSessionMutex(ProgramName, error)) << "the first copy does not own the mutex";

    // Registering the same name gives the same id the guard uses; the guard answers the probe with
    // that id itself.
    const std::uint32_t probe = RegisterSessionMessage(ProgramName);
    std::int64_t probeAnswer = -1;
    std::int64_t otherAnswer = -1;
    SendWhileServing([&] {
        EXPECT_TRUE(SendSessionMessageTimeout(window, probe, 0, 0, AnswerMs, probeAnswer));
        // 0xC000 here is simply an id other than the probe; the guard passes it on to the previous
        // procedure, which answers 0.
        EXPECT_TRUE(SendSessionMessageTimeout(window, 0xC000, 0, 0, AnswerMs, otherAnswer));
    });
    EXPECT_EQ(probeAnswer, probe);
    EXPECT_EQ(otherAnswer, 0) << "another message reaches the previous procedure";

    // Gone: the mutex is free, and the window, which outlives the guard,
    // has its previous procedure back.
    delete guard;
    // After the guard is deleted the mutex can be created again, and the probe now reaches the
    // restored procedure, which answers 0.
    EXPECT_TRUE(CreateSessionMutex(ProgramName, error));
    SendWhileServing([&] { EXPECT_TRUE(SendSessionMessageTimeout(window, probe, 0, 0, AnswerMs, probeAnswer)); });
    EXPECT_EQ(probeAnswer, 0);
}

// Only a top-level widget counts as a form. For a plain QObject and for a child widget, Loaded
// leaves the mutex free, so creating it succeeds.
TEST_F(RunOnceTest, GuardActsOnlyOnAForm)
{
    QObject notAWidget;
    QWidget form;
    QWidget child(&form);
    for (QObject* owner : {static_cast<QObject*>(&notAWidget), static_cast<QObject*>(&child)}) {
        TVyRunOnce guard(owner);
        guard.Loaded();
        int error = 0;
        EXPECT_TRUE(CreateSessionMutex(ProgramName, error));
    }
}

TEST_F(RunOnceTest, HandOverBlocksAreReadWithinTheirEnd)
{
    TVyRunOnce* guard = StartGuard();
    std::vector<std::vector<std::string>> received;
    std::vector<std::uint32_t> counts;
    guard->SetOnOtherInstance([&](TVyRunOnce* sender, std::uint32_t count, const std::vector<std::string>& strings) {
        EXPECT_EQ(sender, guard);
        counts.push_back(count);
        received.push_back(strings);
    });
    const TWindowRef window = TSystemWindow::ForForm(FForm.get())->Ref();
    // The hand-over message id is registered under the same name the sending copy uses.
    const std::uint32_t transfer = RegisterSessionMessage("GarvikRunOnce");

    struct Case {
        const char* what;
        std::string bytes;  // the block's start; the rest is filled with Fill
        char fill;
        std::vector<std::string> strings;
    };
    // A block of 'A' bytes with no zero byte anywhere.
    const std::string full(TVyRunOnce::HandOverSize, 'A');
    // Strings are split at zero bytes and reading stops at the first empty string. A string that
    // reaches the block's end without a zero byte is dropped, so "p\0q\0" followed by 'B' bytes
    // gives {"p","q"}, and an all-'A' block gives nothing.
    const Case cases[] = {
        {"the layout a later copy writes", std::string("/bin/quillon\0a b\0c\0\0", 21), '\0',
         {"/bin/quillon", "a b", "c"}},
        {"strings up to the first empty one", std::string("p\0\0after\0", 9), '\0', {"p"}},
        {"a last string that runs to the end", std::string("p\0q\0", 4), 'B', {"p", "q"}},
        {"no zero byte at all", full, 'A', {}},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh section. The writable view is scoped so that it is unmapped
        // before the block is sent.
        const THandle section = CreateSection(TVyRunOnce::HandOverSize);
        {
            const TSectionView view(section, TVyRunOnce::HandOverSize, true);
            // The whole block is filled first; the case's start is then copied over it.
            std::memset(view.Data(), c.fill, view.Size());
            std::memcpy(view.Data(), c.bytes.data(), c.bytes.size());
        }
        received.clear();
        counts.clear();
        // The section handle travels as the message parameter, and the guard answers 0.
        SendWhileServing([&] { EXPECT_EQ(SendSessionMessage(window, transfer, section, 0), 0); });
        ASSERT_EQ(received.size(), 1u) << c.what;
        EXPECT_EQ(received[0], c.strings) << c.what;
        // The count is the number of strings less one: three strings give 2. For no strings,
        // size() minus 1 wraps, and the cast gives 4294967295.
        EXPECT_EQ(counts[0], static_cast<std::uint32_t>(c.strings.size() - 1)) << c.what;
    }
    // No well-formed case may raise an error box.
    EXPECT_TRUE(FErrors.empty());
}

// A rejected hand-over shows an error box with the system error, still answers 0, and never calls
// the handler.
TEST_F(RunOnceTest, BadHandOverIsShownAndTheFirstCopyRunsOn)
{
    TVyRunOnce* guard = StartGuard();
    int raised = 0;
    guard->SetOnOtherInstance([&](TVyRunOnce*, std::uint32_t, const std::vector<std::string>&) { ++raised; });
    const TWindowRef window = TSystemWindow::ForForm(FForm.get())->Ref();
    const std::uint32_t transfer = RegisterSessionMessage("GarvikRunOnce");

    // This memfd is sized to HandOverSize but has no seals added, so the guard must refuse it.
    THandle unsealed(::memfd_create("block", MFD_CLOEXEC));
    ASSERT_EQ(::ftruncate(unsealed.Get(), TVyRunOnce::HandOverSize), 0);
    struct Case {
        const char* what;
        const THandle* handle;
        std::string error;
    };
    // A default THandle is the "no block" case, which gives EBADF, code 9.
    const THandle none;
    // A 1024-byte section falls below the required 64 KiB, which gives EINVAL, code 22.
    const THandle small = CreateSection(1024);
    const Case cases[] = {
        {"no block came along", &none, "System Error.  Code: 9.\nBad file descriptor"},
        {"a block that can shrink", &unsealed, "System Error.  Code: 22.\nInvalid argument"},
        {"a block smaller than 64 KiB", &small, "System Error.  Code: 22.\nInvalid argument"},
    };
    for (const Case& c : cases) {
        FErrors.clear();
        std::int64_t result = -1;
        SendWhileServing([&] { result = SendSessionMessage(window, transfer, *c.handle, 0); });
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(FErrors, std::vector<std::string> {c.error}) << c.what;
    }
    EXPECT_EQ(raised, 0);

    // Still the first copy, answering.
    std::int64_t answer = 0;
    // The probe still gets its own id back, so the guard kept running after the bad blocks.
    SendWhileServing([&] {
        EXPECT_TRUE(SendSessionMessageTimeout(window, RegisterSessionMessage(ProgramName), 0, 0, AnswerMs, answer));
    });
    EXPECT_EQ(answer, RegisterSessionMessage(ProgramName));
}
