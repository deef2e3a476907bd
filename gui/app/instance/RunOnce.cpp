#include "gui/app/instance/RunOnce.h"

#include "core/platform/SysUtils.h"
#include "gui/widgets/Dialogs.h"

#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr const char* TransferMessageName = "GarvikRunOnce";

// The strings a later copy hands over: its program file, then its
// arguments up to the first empty one.
std::vector<std::string> HandOverStrings()
{
    std::vector<std::string> strings {ProcessProgramFile(GetCurrentProcessId())};
    const std::vector<std::string> commandLine = ProcessCommandLine();
    for (std::size_t i = 1; i < commandLine.size() && !commandLine[i].empty(); ++i)
        strings.push_back(commandLine[i]);
    return strings;
}

// The strings of a block up to the first empty one. A string whose zero byte
// does not come within the block is not read.
std::vector<std::string> ReadHandOverStrings(const unsigned char* data, std::size_t size)
{
    std::vector<std::string> strings;
    std::size_t offset = 0;
    while (offset < size) {
        const void* end = std::memchr(data + offset, 0, size - offset);
        if (!end)
            break;
        const std::size_t length = static_cast<const unsigned char*>(end) - (data + offset);
        if (length == 0)
            break;
        strings.emplace_back(reinterpret_cast<const char*>(data + offset), length);
        offset += length + 1;
    }
    return strings;
}

}  // namespace

TVyRunOnce::TVyRunOnce(QObject* Owner) : QObject(Owner) {}

TVyRunOnce::~TVyRunOnce()
{
    // The system window may outlive the component: it gets its previous
    // procedure back, so no message reaches a component that is gone.
    if (FObjectInstance && FWindow)
        FWindow->SetWndProc(FOldWndProc);
    FObjectInstance = nullptr;
    if (FMutex)
        ReleaseSessionMutex(FMutex);
}

void TVyRunOnce::Loaded()
{
    auto* form = qobject_cast<QWidget*>(parent());
    if (!form || !form->isWindow())
        return;

    FMutexName = UpperCase(ExtractFileName(ProcessProgramFile(GetCurrentProcessId())));
    int error = 0;
    FMutex = CreateSessionMutex(FMutexName, error);
    if (error != 0)
        FMutex.Close();  // a later copy
    FProbeMsg = RegisterSessionMessage(FMutexName);
    FTransferMsg = RegisterSessionMessage(TransferMessageName);

    FWindow = TSystemWindow::ForForm(form);
    FObjectInstance = [this](TSessionMessage& Message) { return RunOnceWndProc(Message); };
    FOldWndProc = FWindow->SetWndProc(FObjectInstance);

    if (FMutex) {
        FWindow->SetUserData(WindowMark);
        return;
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EnumSessionWindows([this](const TWindowRef& Window) { return RunOnceEnumProc(Window); });
    if (!FFoundWnd.empty()) {
        HandOver();
        BringSessionWindowToFront(FFoundWnd);
    }
    // Ends at once, showing nothing; only this copy's window is taken away.
    delete FWindow.data();
    std::fflush(nullptr);
    ::_exit(0);
}

bool TVyRunOnce::RunOnceEnumProc(const TWindowRef& Window)
{
    return !FindRunOnceWindow(Window);
}

bool TVyRunOnce::FindRunOnceWindow(const TWindowRef& Window)
{
    if (Window == FWindow->Ref())
        return false;
    if (GetSessionWindowUserData(Window) != WindowMark)
        return false;
    std::int64_t answer = 0;
    if (!SendSessionMessageTimeout(Window, FProbeMsg, 0, 0, 1000, answer))
        return false;
    if (answer != FProbeMsg)
        return false;
    FFoundWnd = Window;
    return true;
}

void TVyRunOnce::HandOver()
{
    const std::vector<std::string> strings = HandOverStrings();
    std::size_t size = 1;
    for (const std::string& text : strings)
        size += text.size() + 1;

    const THandle section = CreateSection(HandOverSize);
    {
        // A command line longer than the block cannot be mapped into it.
        if (size > HandOverSize)
            RaiseLastOSError(E2BIG);
        const TSectionView view(section, size, true);
        unsigned char* out = view.Data();
        for (const std::string& text : strings) {
            std::memcpy(out, text.data(), text.size());
            out += text.size();
            *out++ = 0;
        }
        *out = 0;
    }
    SendSessionMessage(FFoundWnd, FTransferMsg, section, GetCurrentProcessId());
}

std::int64_t TVyRunOnce::RunOnceWndProc(TSessionMessage& Message)
{
    if (Message.Msg == FProbeMsg)
        return FProbeMsg;
    if (Message.Msg == FTransferMsg) {
        // The sender is who the connection says, not what the message claims.
        Guarded([&] { ReceiveOtherInstance(std::move(Message.Handle), Message.SenderPid); });
        return 0;
    }
    return FOldWndProc(Message);
}

void TVyRunOnce::ReceiveOtherInstance(THandle SectionHandle, pid_t ProcessId)
{
    if (UpperCase(ExtractFileName(ProcessProgramFile(ProcessId))) != FMutexName)
        return;
    // The descriptor came with the message, already this process's own copy.
    if (!SectionHandle)
        RaiseLastOSError(EBADF);
    const TSectionView view(SectionHandle, HandOverSize, false);
    if (!FOnOtherInstance)
        return;
    const std::vector<std::string> strings = ReadHandOverStrings(view.Data(), view.Size());
    FOnOtherInstance(this, static_cast<std::uint32_t>(strings.size() - 1), strings);
}
