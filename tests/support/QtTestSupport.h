#pragma once
// What every window test needs: the application object, and a recorder that
// answers every dialog through the platform's hook, so that no real modal
// dialog ever opens.

#include "gui/widgets/Dialogs.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Makes the test program's application object once. Windows run on Qt's
// offscreen platform unless QT_QPA_PLATFORM names another. Qt's own dialogs
// keep their state in Qt's user settings: each test program keeps them in a
// folder of its own, never in the user's.
inline void EnsureApplication()
{
    if (qApp)
        return;
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "quillon_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The longest a window test waits for one event: five seconds, scaled by
// the test command's factor.
inline int EventWaitMs() { return ScaledMs(std::chrono::seconds(5)); }

// Processes events until condition holds, for at most EventWaitMs; whether
// it came to hold.
inline bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, EventWaitMs());
}

// Processes events until the window system has exposed the widget's window,
// for at most EventWaitMs; whether it was.
inline bool WaitForExposed(QWidget* widget) { return QTest::qWaitForWindowExposed(widget, EventWaitMs()); }

// Processes events until the widget's window is the active one, for at most
// EventWaitMs; whether it became so.
inline bool WaitForActive(QWidget* widget) { return QTest::qWaitForWindowActive(widget, EventWaitMs()); }

// Records every dialog request and answers it with Answer (by default: the
// first button of a message, Cancel for an open dialog).
class TDialogRecorder {
public:
    TDialogRecorder()
    {
        SetDialogHook([this](const TDialogRequest& request) {
            Requests.push_back(request);
            if (Answer)
                return Answer(request);
            TDialogAnswer answer;
            if (request.Kind == TDialogRequest::dkMessage && !request.Buttons.empty())
                answer.ModalResult = ResultOf(request.Buttons.front());
            else
                answer.ModalResult = mrCancel;
            return answer;
        });
    }
    ~TDialogRecorder() { SetDialogHook({}); }
    TDialogRecorder(const TDialogRecorder&) = delete;
    TDialogRecorder& operator=(const TDialogRecorder&) = delete;

    // Answers every dialog with this result, an open dialog with Files too.
    void AnswerAll(int modalResult)
    {
        Answer = [this, modalResult](const TDialogRequest&) {
            TDialogAnswer answer;
            answer.ModalResult = modalResult;
            answer.Files = Files;
            return answer;
        };
    }

    // Answers every dialog with OK and opens nothing: no program takes a
    // folder to explore or an address to open.
    void AnswerOkOpeningNothing()
    {
        Answer = [](const TDialogRequest&) {
            TDialogAnswer answer;
            answer.ModalResult = mrOk;
            answer.Opened = false;
            return answer;
        };
    }

    // Answers every message with this result and hands every folder to
    // explore and address to open to the desktop's opener.
    void AnswerAllOpeningOnDesktop(int modalResult)
    {
        Answer = [modalResult](const TDialogRequest&) {
            TDialogAnswer answer;
            answer.ModalResult = modalResult;
            answer.ToDesktop = true;
            return answer;
        };
    }

    // The texts of the message dialogs, in order.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const TDialogRequest& r : Requests)
            if (r.Kind == TDialogRequest::dkMessage)
                texts.push_back(r.Text);
        return texts;
    }

    std::vector<TDialogRequest> Requests;
    std::vector<std::string> Files;
    TDialogHook Answer;

private:
    static int ResultOf(TMsgDlgBtn button)
    {
        switch (button) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
        case mbCancel: return mrCancel;
        }
        return mrNone;
    }
};
