#pragma once
// The platform's message dialogs, the open dialog, "open in the file browser"
// and the application's exception handler. Every one of them first asks the
// dialog hook: tests install one so that no real modal dialog ever opens.

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct TDialogRequest {
    enum TKind { dkMessage, dkOpenFiles, dkExploreFolder, dkOpenUrl } Kind = dkMessage;
    std::string Caption, Text;                 // message: caption and text
    TMsgDlgType Type = mtInformation;          // message
    std::vector<TMsgDlgBtn> Buttons;           // message
    std::string Title, InitialDir, Filter;     // open dialog
    std::string Path;                          // folder to explore, or address to open
    QWidget* Parent = nullptr;                 // message: the window it is centred on; none: the active one
};

struct TDialogAnswer {
    int ModalResult = mrNone;
    std::vector<std::string> Files;
    bool Opened = true; // folder to explore, address to open: a program took it
    // Folder to explore, address to open: handed to the desktop's opener
    // after all, as when no hook is installed.
    bool ToDesktop = false;
};

using TDialogHook = std::function<TDialogAnswer(const TDialogRequest&)>;

// Tests install a hook: every dialog then goes to it instead of showing.
// An empty hook removes it.
void SetDialogHook(TDialogHook hook);

// Answers from the hook when one is installed (true), else false.
bool AnswerFromHook(const TDialogRequest& request, TDialogAnswer& answer);

// The application's title: the caption of message dialogs and error boxes.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// The platform's message dialog, captioned with the application title.
// Answers the modal result of the button pressed. It is centred on parent,
// or on the active window when there is none.
int MessageDlg(const std::string& msg, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons,
               QWidget* parent = nullptr);

// The application's exception handler: an error box with OK captioned with the
// application title; EAbort shows nothing.
void ShowException(const std::exception& e);

// Runs a handler's body; an exception that escapes it goes to ShowException,
// so none ever reaches Qt's event loop.
template <class F>
void Guarded(F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

// Opens a folder in the system's file browser. The desktop's opener runs on
// its own and the call returns at once; when it cannot start, or ends with a
// status other than 0, an error box centred on owner names the folder.
void ExploreFolder(const std::string& path, QWidget* owner);

// Opens a web address (http or https) in the system's browser, as
// ExploreFolder opens a folder; an error box names the address.
void OpenUrl(const std::string& url, QWidget* owner);
