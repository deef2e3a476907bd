#pragma once
// The window-state component: keeps a window's placement (its normal
// rectangle and its state) in the registry under SubKey, as the 32-bit
// integer values "Left", "Top", "Width", "Height" and "State" (0 normal,
// 1 minimized, 2 maximized). Left and Top are the position of the window's
// frame, Width and Height the size of its client area: the values a window
// is placed with. With AutoSaveRestore the owner restores at its first
// showing, just before its system window is shown (so the placement is
// exact before the window manager has framed it), and saves when it is
// destroyed.

#include <QRect>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

struct TWindowPlacement {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int State = 0; // 0 normal, 1 minimized, 2 maximized
};

// The screens a placement has to fit: the available area of each, the
// primary's among them, and how much of a frame must stay on one of them.
struct TScreenArea {
    std::vector<QRect> Available;
    QRect Primary;
    int TitleBarHeight = 0;
};

// A stored placement made fit to show: a size below Minimum or larger than
// every screen's available area is replaced by Initial's size, and a frame
// that would not overlap any screen by at least the title bar's height in
// both directions is moved back onto the primary screen, as near to where it
// was as the screen allows. The frame is taken as large as the client area,
// since its margins are not known before the window manager frames it.
TWindowPlacement FitOnScreens(const TWindowPlacement& stored, const TWindowPlacement& initial, QSize minimum,
                              const TScreenArea& screens);

class TVyCCompRegWdwState {
public:
    explicit TVyCCompRegWdwState(QWidget& window);
    ~TVyCCompRegWdwState();
    TVyCCompRegWdwState(const TVyCCompRegWdwState&) = delete;
    TVyCCompRegWdwState& operator=(const TVyCCompRegWdwState&) = delete;

    bool AutoSaveRestore = true;
    bool IgnoreState = false; // woIgnoreState: the window always comes back normal
    std::string SubKey;       // under HKEY_CURRENT_USER

    // Starts from the window's current placement, opens the key without
    // creating it (nothing changes when it cannot be opened), takes each of
    // the five values that is present as a 32-bit integer (a value of another
    // type is passed over), makes the result fit the screens (FitOnScreens)
    // and places the window's frame with the normal rectangle; with
    // IgnoreState, in the normal state.
    void Restore();
    // Opens the key, creating it when missing (nothing is written when that
    // fails), and writes the five values in their order.
    void Save();

    // The window's placement now: its normal rectangle and its state.
    TWindowPlacement Current() const;

private:
    class TNormalFrame;

    QWidget& FWindow;
    // The frame's margins as the window last had them in the normal state.
    std::unique_ptr<TNormalFrame> FNormalFrame;
};
