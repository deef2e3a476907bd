#include "gui/widgets/Dialogs.h"

#include "core/platform/Exceptions.h"
#include "gui/widgets/TextAndPaths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

namespace {

TDialogHook& Hook()
{
    static TDialogHook hook;
    return hook;
}

std::string& Title()
{
    static std::string title = "Quillon";
    return title;
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

struct TButtonMap {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Qt;
    int Result;
};

constexpr TButtonMap ButtonTable[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
};

} // namespace

void SetDialogHook(TDialogHook hook) { Hook() = std::move(hook); }

bool AnswerFromHook(const TDialogRequest& request, TDialogAnswer& answer)
{
    if (!Hook())
        return false;
    answer = Hook()(request);
    return true;
}

void SetApplicationTitle(const std::string& title) { Title() = title; }
const std::string& ApplicationTitle() { return Title(); }

int MessageDlg(const std::string& msg, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons)
{
    TDialogRequest request;
    request.Kind = TDialogRequest::dkMessage;
    request.Caption = ApplicationTitle();
    request.Text = msg;
    request.Type = type;
    request.Buttons.assign(buttons.begin(), buttons.end());
    TDialogAnswer answer;
    if (AnswerFromHook(request, answer))
        return answer.ModalResult;

    // The box runs an event loop of its own, in which its parent can go and
    // take the box with it: then it answers as closed.
    const QPointer<QMessageBox> box =
        new QMessageBox(IconOf(type), TextToQt(request.Caption), TextToQt(msg), QMessageBox::NoButton,
                        QApplication::activeWindow());
    for (TMsgDlgBtn b : buttons)
        for (const TButtonMap& m : ButtonTable)
            if (m.Button == b)
                box->addButton(m.Qt);
    if (box->buttons().isEmpty())
        box->addButton(QMessageBox::Ok);
    const int pressed = box->exec();
    if (!box)
        return mrCancel;
    delete box;
    for (const TButtonMap& m : ButtonTable)
        if (m.Qt == pressed)
            return m.Result;
    return mrCancel; // closed by the close box or Escape
}

void ShowException(const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    const auto* ex = dynamic_cast<const Exception*>(&e);
    MessageDlg(ex ? ex->Message() : std::string(e.what()), mtError, {mbOK});
}

namespace {

// Hands a folder or an address to the desktop's opener, or to the hook when
// one is installed; an empty url is refused. The desktop reports only whether
// it found a program to start; that program's own failures are its to show.
void OpenOnDesktop(TDialogRequest::TKind kind, const std::string& target, const char* what, const QUrl& url)
{
    TDialogRequest request;
    request.Kind = kind;
    request.Path = target;
    TDialogAnswer answer;
    const bool opened =
        AnswerFromHook(request, answer) ? answer.Opened : url.isValid() && QDesktopServices::openUrl(url);
    if (!opened)
        throw Exception(Format("Cannot open the %s \"%s\". No program could open it.", {what, target}));
}

} // namespace

void ExploreFolder(const std::string& path)
{
    // A local-file URL, never a command line: the path cannot change what runs.
    OpenOnDesktop(TDialogRequest::dkExploreFolder, path, "folder", UrlFromPath(path));
}

void OpenUrl(const std::string& url)
{
    // Only web addresses reach the desktop: any other scheme could start a
    // program of its own.
    const QUrl target(TextToQt(url));
    const bool web = target.scheme() == "http" || target.scheme() == "https";
    OpenOnDesktop(TDialogRequest::dkOpenUrl, url, "address", web ? target : QUrl());
}
