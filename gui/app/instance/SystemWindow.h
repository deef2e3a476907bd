#pragma once
// A form's system window: what the other programs of the session see of it
// (a session window with its user data) and its window procedure, through
// which the messages they send reach the form on its GUI thread. A form that
// is busy in a long handler takes no messages, so a sender waiting with a
// time-out gets no answer, as on a desktop whose windows share one thread.

#include "core/platform/Session.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;
class QWidget;

// A window procedure: handles a message and answers its result.
using TWndProc = std::function<std::int64_t(TSessionMessage& message)>;

class TSystemWindow : public QObject {
    Q_OBJECT

public:
    // The form's system window; asking makes it exist (and the form's native
    // window with it). It lives as long as the form. Raises EOSError when
    // the session window cannot be made.
    static TSystemWindow* ForForm(QWidget* form);

    const TWindowRef& Ref() const { return FSession.Ref(); }
    void SetUserData(std::uint32_t value) { FSession.SetUserData(value); }
    // Installs a window procedure and answers the one it replaces. The first
    // one answers every message with 0.
    TWndProc SetWndProc(TWndProc proc);

private:
    // A connection that waits for its one message.
    struct TPending {
        std::unique_ptr<TSessionConnection> Connection;
        QSocketNotifier* Readable;
        QTimer* Deadline;
    };

    explicit TSystemWindow(QWidget* form);
    void AcceptConnection();
    // Serves the connection's message; false while none has come.
    bool ServeConnection(TSessionConnection* connection);
    // Takes a connection out of the waiting ones; its notifier and timer go.
    std::unique_ptr<TSessionConnection> Forget(TSessionConnection* connection);
    // Carried out for another program: a minimized form is not restored, it
    // only asks for the user's attention.
    void BringToFront();

    QWidget* FForm;
    TSessionWindow FSession;
    TWndProc FWndProc;
    QSocketNotifier* FListening;
    std::map<TSessionConnection*, TPending> FConnections;
};
