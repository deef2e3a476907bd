#include "gui/app/instance/SystemWindow.h"

#include "gui/widgets/Dialogs.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

TSystemWindow* TSystemWindow::ForForm(QWidget* form)
{
    if (auto* window = form->findChild<TSystemWindow*>(QString(), Qt::FindDirectChildrenOnly))
        return window;
    form->winId();
    return new TSystemWindow(form);
}

TSystemWindow::TSystemWindow(QWidget* form)
    : QObject(form), form_(form), wndProc_([](TSessionMessage&) -> std::int64_t { return 0; })
{
    auto* listening = new QSocketNotifier(session_.Handle(), QSocketNotifier::Read, this);
    connect(listening, &QSocketNotifier::activated, this, &TSystemWindow::AcceptConnection);
}

TWndProc TSystemWindow::SetWndProc(TWndProc proc)
{
    std::swap(wndProc_, proc);
    return proc;
}

void TSystemWindow::AcceptConnection()
{
    std::unique_ptr<TSessionConnection> connection = session_.Accept();
    if (!connection)
        return;
    TSessionConnection* key = connection.get();
    auto* notifier = new QSocketNotifier(key->Handle(), QSocketNotifier::Read, this);
    connections_.emplace(key, std::move(connection));
    connect(notifier, &QSocketNotifier::activated, this,
            [this, key, notifier] { ServeConnection(key, notifier); });
}

void TSystemWindow::ServeConnection(TSessionConnection* key, QSocketNotifier* notifier)
{
    TSessionMessage message;
    if (!key->Receive(message) && !key->Closed())
        return;  // not there yet
    // One message per connection. The notifier goes before the message is
    // handled, since a handler that shows a box runs a nested event loop.
    notifier->setEnabled(false);
    notifier->deleteLater();
    const std::unique_ptr<TSessionConnection> connection = std::move(connections_[key]);
    connections_.erase(key);
    if (connection->Closed())
        return;
    if (message.BringToFront) {
        BringToFront();
        return;
    }
    std::int64_t result = 0;
    Guarded([&] { result = wndProc_(message); });
    connection->Reply(result);
}

void TSystemWindow::BringToFront()
{
    if (form_->isMinimized()) {
        QApplication::alert(form_);
        return;
    }
    form_->raise();
    form_->activateWindow();
}
