#pragma once
// Helpers of the GUI tests: the application object, a temporary
// XDG_CONFIG_HOME for each test (the settings folder and the registry live
// there), and a dialog recorder that answers every dialog through the
// platform's hook, so no real modal dialog ever opens.

#include "gui/widgets/Dialogs.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

// XDG_CONFIG_HOME points at a new empty folder while the object lives.
class TTempConfig {
public:
    TTempConfig()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            old_ = old;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            oldRuntime_ = old;
        ::setenv("XDG_CONFIG_HOME", Path().c_str(), 1);
        // Each test's window is the first copy of its own session: test
        // programs that run side by side must not find each other's windows.
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
    }
    ~TTempConfig()
    {
        Restore("XDG_CONFIG_HOME", old_);
        Restore("XDG_RUNTIME_DIR", oldRuntime_);
    }
    std::string Path() const { return dir_.path().toStdString(); }
    std::string SettingsDir() const { return Path() + "/Vondrel/Freeware/Quillon 1.51/"; }
    std::string OptionsFile() const { return SettingsDir() + "options.ini"; }
    std::string PlacementFile() const { return Path() + "/Vondrel/Freeware/Quillon 1.5/Main Window.reg"; }

private:
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    QTemporaryDir dir_;
    QTemporaryDir runtime_; // made 0700, as the session folder must be
    std::optional<std::string> old_;
    std::optional<std::string> oldRuntime_;
};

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

    // Answers every message with this result.
    void AnswerMessages(int modalResult)
    {
        Answer = [modalResult](const TDialogRequest&) {
            TDialogAnswer answer;
            answer.ModalResult = modalResult;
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

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
