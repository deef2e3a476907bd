#include "gui/widgets/WindowState.h"

#include "core/platform/Registry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <optional>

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

bool InNormalState(const QWidget& window)
{
    return !(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Stored values are any 32-bit integers: the sums below are taken in 64 bits.
std::int64_t Overlap(std::int64_t start, std::int64_t length, int screenStart, int screenLength)
{
    const std::int64_t end = std::min(start + length, std::int64_t{screenStart} + screenLength);
    return std::max<std::int64_t>(0, end - std::max<std::int64_t>(start, screenStart));
}

// Start moved so that size fits in [low, low + room); low when it cannot.
int ClampInto(std::int64_t start, int size, int low, int room)
{
    const std::int64_t high = std::int64_t{low} + room - size;
    return static_cast<int>(std::max<std::int64_t>(low, std::min(start, high)));
}

TScreenArea ScreensOf(const QWidget& window)
{
    TScreenArea area;
    for (const QScreen* screen : QGuiApplication::screens())
        area.Available.push_back(screen->availableGeometry());
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        area.Primary = primary->availableGeometry();
    area.TitleBarHeight = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return area;
}

// Places the window's frame at frame with a client area of size client.
void PlaceFrame(QWidget& window, QPoint frame, QSize client)
{
    window.resize(client);
    window.move(frame);
    // move() takes the frame's position only while the window has no native
    // window yet; one made early (the single-instance guard asks for it) would
    // put its client area there instead, since its frame is not known before
    // it is shown. Its native window is told that the position is the frame's.
    if (QWindow* native = window.windowHandle(); native && !window.isVisible()) {
        native->resize(client);
        native->setFramePosition(frame);
    }
}

} // namespace

// Watches the window's moves and resizes for the frame offset of its normal
// state. A window manager may frame a maximised window differently (openbox
// leaves its border off), so the offset seen while maximised would shift
// the normal rectangle's stored corner at every close.
class TVyCCompRegWdwState::TNormalFrame : public QObject {
public:
    explicit TNormalFrame(QWidget& window) : FWindow(window) { window.installEventFilter(this); }

    // The offset of the normal state; the present one when the window has
    // not been seen in it.
    QPoint Offset() const { return FOffset.value_or(FrameOffset(FWindow)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &FWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            InNormalState(FWindow))
            FOffset = FrameOffset(FWindow);
        return false;
    }

private:
    QWidget& FWindow;
    std::optional<QPoint> FOffset;
};

TVyCCompRegWdwState::TVyCCompRegWdwState(QWidget& window)
    : FWindow(window), FNormalFrame(std::make_unique<TNormalFrame>(window))
{
}

TVyCCompRegWdwState::~TVyCCompRegWdwState() = default;

TWindowPlacement FitOnScreens(const TWindowPlacement& stored, const TWindowPlacement& initial, QSize minimum,
                              const TScreenArea& screens)
{
    TWindowPlacement fit = stored;
    const auto holds = [&](const QRect& screen) { return fit.Width <= screen.width() && fit.Height <= screen.height(); };
    const bool sizeFits = fit.Width >= minimum.width() && fit.Height >= minimum.height() &&
                          (screens.Available.empty() || std::any_of(screens.Available.begin(), screens.Available.end(), holds));
    if (!sizeFits) {
        fit.Width = initial.Width;
        fit.Height = initial.Height;
    }
    const int grip = screens.TitleBarHeight;
    const auto reachable = [&](const QRect& screen) {
        return Overlap(fit.Left, fit.Width, screen.x(), screen.width()) >= grip &&
               Overlap(fit.Top, fit.Height, screen.y(), screen.height()) >= grip;
    };
    if (!screens.Available.empty() && std::none_of(screens.Available.begin(), screens.Available.end(), reachable)) {
        fit.Left = ClampInto(fit.Left, fit.Width, screens.Primary.x(), screens.Primary.width());
        fit.Top = ClampInto(fit.Top, fit.Height, screens.Primary.y(), screens.Primary.height());
    }
    return fit;
}

TWindowPlacement TVyCCompRegWdwState::Current() const
{
    TWindowPlacement placement;
    if (InNormalState(FWindow) || !FWindow.normalGeometry().isValid()) {
        placement.Left = FWindow.pos().x();
        placement.Top = FWindow.pos().y();
        placement.Width = FWindow.width();
        placement.Height = FWindow.height();
    } else {
        const QRect normal = FWindow.normalGeometry();
        const QPoint frame = normal.topLeft() - FNormalFrame->Offset();
        placement.Left = frame.x();
        placement.Top = frame.y();
        placement.Width = normal.width();
        placement.Height = normal.height();
    }
    if (FWindow.isMinimized())
        placement.State = 1;
    else if (FWindow.isMaximized())
        placement.State = 2;
    return placement;
}

void TVyCCompRegWdwState::Restore()
{
    const TWindowPlacement initial = Current();
    TWindowPlacement placement = initial;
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
    // A window of no size never shows, and one far off every screen cannot
    // be reached: either would hide the program for good.
    placement = FitOnScreens(placement, initial, FWindow.minimumSize().expandedTo(QSize(1, 1)), ScreensOf(FWindow));
    FWindow.setWindowState(FWindow.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    PlaceFrame(FWindow, QPoint(placement.Left, placement.Top), QSize(placement.Width, placement.Height));
    if (placement.State == 2)
        FWindow.setWindowState(FWindow.windowState() | Qt::WindowMaximized);
    else if (placement.State == 1)
        FWindow.setWindowState(FWindow.windowState() | Qt::WindowMinimized);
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
