#pragma once
// The application object and a dialog recorder for the control tests.

#include "gui/widgets/Dialogs.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

#include <vector>

inline void EnsureWidgetsApplication()
{
    // Qt's own dialogs keep their state in the user's settings: each test
    // program has a settings folder of its own, fixed at its first use.
    static QTemporaryDir settings;
    ::setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    static int argc = 1;
    static char name[] = "widgets_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

// Records every dialog and answers it with Result.
class TRecordedDialogs {
public:
    explicit TRecordedDialogs(int result = mrOk)
    {
        SetDialogHook([this, result](const TDialogRequest& request) {
            Requests.push_back(request);
            TDialogAnswer answer;
            answer.ModalResult = result;
            answer.Files = Files;
            return answer;
        });
    }
    ~TRecordedDialogs() { SetDialogHook({}); }
    std::vector<TDialogRequest> Requests;
    std::vector<std::string> Files;
};
