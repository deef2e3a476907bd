#pragma once
// The single-instance guard: a non-visual component on the main window that
// lets one copy of the program run in a desktop session. The first copy owns
// a named mutex, marks its main window and answers a probe; a later copy
// finds the first copy's window, hands its command line over in a 64 KiB
// block, asks that window to the front and ends with exit code 0.

#include "gui/app/instance/SystemWindow.h"
#include "core/platform/Session.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TVyRunOnce;

// Raised in the first copy with the strings a later copy handed over: its
// program path first, then its arguments; ParamCount is their number less
// one.
using TOnOtherInstance =
    std::function<void(TVyRunOnce* Sender, std::uint32_t ParamCount, const std::vector<std::string>& ParamStr)>;

class TVyRunOnce : public QObject {
    Q_OBJECT

public:
    // The value the first copy's main window carries in its user data.
    static constexpr std::uint32_t WindowMark = 0x516C6E31;
    // The size of the hand-over block.
    static constexpr std::size_t HandOverSize = 65536;

    explicit TVyRunOnce(QObject* Owner);
    // Puts the window's previous procedure back and releases the mutex.
    ~TVyRunOnce() override;

    // The guard. Runs once, after the owner form and its components exist;
    // a later copy of the program does not return from it.
    void Loaded();

    const TOnOtherInstance& OnOtherInstance() const { return FOnOtherInstance; }
    void SetOnOtherInstance(TOnOtherInstance handler) { FOnOtherInstance = std::move(handler); }

private:
    // EnumSessionWindows' callback: false (stop) at the first window found.
    bool RunOnceEnumProc(const TWindowRef& Window);
    // True, with the window kept in FFoundWnd, when Window is the first
    // copy's main window.
    bool FindRunOnceWindow(const TWindowRef& Window);
    // The procedure installed on the owner form's window.
    std::int64_t RunOnceWndProc(TSessionMessage& Message);
    // The first copy's side of a hand-over.
    void ReceiveOtherInstance(THandle SectionHandle, pid_t ProcessId);
    // The later copy's side: writes the block and sends it to FFoundWnd.
    void HandOver();

    TWindowRef FFoundWnd;
    std::uint32_t FProbeMsg = 0;
    std::uint32_t FTransferMsg = 0;
    TWndProc FOldWndProc;
    TWndProc FObjectInstance;
    TOnOtherInstance FOnOtherInstance;
    THandle FMutex;
    std::string FMutexName;
    // The owner form's system window, once Loaded asked for it.
    QPointer<TSystemWindow> FWindow;
};
