#include "gui/app/instance/SystemWindow.h"

#include "gui/widgets/Dialogs.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>

namespace {

// How long an accepted peer may take to send its message: the time a probe
// waits for its answer.
constexpr int IdleConnectionMs = 1000;
// How long the listener rests when a connection cannot be taken.
constexpr int ListenerPauseMs = 100;

} // namespace

TSystemWindow* TSystemWindow::ForForm(QWidget* form)
{
    if (auto* window = form->findChild<TSystemWindow*>(QString(), Qt::FindDirectChildrenOnly))
        return window;
    form->winId();
    return new TSystemWindow(form);
}

TSystemWindow::TSystemWindow(QWidget* form)
    : QObject(form), FForm(form), FWndProc([](TSessionMessage&) -> std::int64_t { return 0; }),
      FListening(new QSocketNotifier(FSession.Handle(), QSocketNotifier::Read, this))
{
    connect(FListening, &QSocketNotifier::activated, this, &TSystemWindow::AcceptConnection);
}

TWndProc TSystemWindow::SetWndProc(TWndProc proc)
{
    std::swap(FWndProc, proc);
    return proc;
}

void TSystemWindow::AcceptConnection()
{
    int error = 0;
    std::unique_ptr<TSessionConnection> connection = FSession.Accept(error);
    if (!connection) {
        // Out of descriptors (or another lasting failure): the waiting peer
        // stays readable, so the listener rests a moment instead of spinning
        // while idle connections are dropped.
        if (error != 0 && error != EAGAIN && error != EINTR && error != ECONNABORTED) {
            FListening->setEnabled(false);
            QTimer::singleShot(ListenerPauseMs, FListening, [this] { FListening->setEnabled(true); });
        }
        return;
    }
    TSessionConnection* key = connection.get();
    auto* readable = new QSocketNotifier(key->Handle(), QSocketNotifier::Read, this);
    auto* deadline = new QTimer(readable);
    deadline->setSingleShot(true);
    FConnections.emplace(key, TPending {std::move(connection), readable, deadline});
    connect(readable, &QSocketNotifier::activated, this, [this, key] { ServeConnection(key); });
    // A peer that sends nothing for as long as a probe waits for its answer
    // is dropped, so that idle peers cannot use up the descriptors.
    connect(deadline, &QTimer::timeout, this, [this, key] {
        if (!ServeConnection(key))
            Forget(key);
    });
    deadline->start(IdleConnectionMs);
}

std::unique_ptr<TSessionConnection> TSystemWindow::Forget(TSessionConnection* key)
{
    const auto found = FConnections.find(key);
    if (found == FConnections.end())
        return nullptr;
    TPending pending = std::move(found->second);
    FConnections.erase(found);
    // The notifier goes later: this may run from its own signal.
    pending.Readable->setEnabled(false);
    pending.Deadline->stop();
    pending.Readable->deleteLater();
    return std::move(pending.Connection);
}

bool TSystemWindow::ServeConnection(TSessionConnection* key)
{
    TSessionMessage message;
    if (!key->Receive(message) && !key->Closed())
        return false;  // not there yet
    // One message per connection. It is taken out of the waiting ones before
    // the message is handled, since a handler that shows a box runs a nested
    // event loop.
    const std::unique_ptr<TSessionConnection> connection = Forget(key);
    if (connection->Closed())
        return true;
    if (message.BringToFront) {
        BringToFront();
        return true;
    }
    std::int64_t result = 0;
    Guarded([&] { result = FWndProc(message); });
    connection->Reply(result);
    return true;
}

void TSystemWindow::BringToFront()
{
    if (FForm->isMinimized()) {
        QApplication::alert(FForm);
        return;
    }
    FForm->raise();
    FForm->activateWindow();
}
