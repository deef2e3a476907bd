#include "gui/widgets/WindowState.h"

#include "core/platform/Registry.h"


namespace {

// Reads one value when it is there as a 32-bit integer.
void ReadIfInteger(const TRegistry& reg, const char* name, int& value)
{
    if (reg.ValueExists(name) && reg.GetDataType(name) == rdInteger)
        value = reg.ReadInteger(name);
}

// The offset from the frame's corner to the client area's, 0 before the
// window manager has framed the window.
QPoint FrameOffset(const QWidget& window) { return window.geometry().topLeft() - window.frameGeometry().topLeft(); }

} // namespace

TWindowPlacement TVyCCompRegWdwState::Current() const
{
    TWindowPlacement placement;
    const bool normalState = !(window_.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (normalState || !window_.normalGeometry().isValid()) {
        placement.Left = window_.pos().x();
        placement.Top = window_.pos().y();
        placement.Width = window_.width();
        placement.Height = window_.height();
    } else {
        const QRect normal = window_.normalGeometry();
        const QPoint frame = normal.topLeft() - FrameOffset(window_);
        placement.Left = frame.x();
        placement.Top = frame.y();
        placement.Width = normal.width();
        placement.Height = normal.height();
    }
    if (window_.isMinimized())
        placement.State = 1;
    else if (window_.isMaximized())
        placement.State = 2;
    return placement;
}

void TVyCCompRegWdwState::Restore()
{
    TWindowPlacement placement = Current();
    TRegistry reg;
    if (!reg.OpenKey(SubKey, false))
        return;
    ReadIfInteger(reg, "Left", placement.Left);
    ReadIfInteger(reg, "Top", placement.Top);
    ReadIfInteger(reg, "Width", placement.Width);
    ReadIfInteger(reg, "Height", placement.Height);
    ReadIfInteger(reg, "State", placement.State);
    reg.CloseKey();
    if (IgnoreState)
        placement.State = 0;
    window_.setWindowState(window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    window_.move(placement.Left, placement.Top);
    window_.resize(std::max(placement.Width, 0), std::max(placement.Height, 0));
    if (placement.State == 2)
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
    else if (placement.State == 1)
        window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
}

void TVyCCompRegWdwState::Save()
{
    const TWindowPlacement placement = Current();
    TRegistry reg;
    if (!reg.OpenKey(SubKey, true))
        return;
    try {
        reg.WriteInteger("Left", placement.Left);
        reg.WriteInteger("Top", placement.Top);
        reg.WriteInteger("Width", placement.Width);
        reg.WriteInteger("Height", placement.Height);
        reg.WriteInteger("State", placement.State);
    } catch (const ERegistryException&) {
        // The window is going away: there is no one left to tell.
    }
    reg.CloseKey();
}
