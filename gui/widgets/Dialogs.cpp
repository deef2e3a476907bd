#include "gui/widgets/Dialogs.h"

#include "core/platform/Exceptions.h"
#include "gui/widgets/TextAndPaths.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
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

int MessageDlg(const std::string& msg, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons,
               QWidget* parent)
{
    TDialogRequest request;
    request.Kind = TDialogRequest::dkMessage;
    request.Caption = ApplicationTitle();
    request.Text = msg;
    request.Type = type;
    request.Buttons.assign(buttons.begin(), buttons.end());
    request.Parent = parent ? parent : QApplication::activeWindow();
    TDialogAnswer answer;
    if (AnswerFromHook(request, answer))
        return answer.ModalResult;

    // The box runs an event loop of its own, in which its parent can go and
    // take the box with it: then it answers as closed.
    const QPointer<QMessageBox> box =
        new QMessageBox(IconOf(type), TextToQt(request.Caption), TextToQt(msg), QMessageBox::NoButton,
                        request.Parent);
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

// The error box of a folder or an address that no program opened.
void SayNotOpened(const char* what, const std::string& target, QWidget* owner)
{
    MessageDlg(Format("Cannot open the %s \"%s\". No program could open it.", {what, target}), mtError, {mbOK},
               owner);
}

// Runs the desktop's opener on the url as a process of its own, handing it
// the url alone, and watches it end: a failure is said in the error box.
void StartOpener(const char* what, const std::string& target, const QUrl& url, QWidget* owner)
{
    auto* opener = new QProcess(qApp);
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    const QPointer<QWidget> parent(owner);
    auto failed = [opener, what, target, parent] {
        opener->deleteLater();
        Guarded([&] { SayNotOpened(what, target, parent); });
    };
    QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            failed();
        else
            opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failed();
    });
    opener->start("xdg-open", {QString::fromLatin1(url.toEncoded())});
}

// Hands a folder or an address to the desktop's opener, or to the hook when
// one is installed; an empty url is refused.
void OpenOnDesktop(TDialogRequest::TKind kind, const std::string& target, const char* what, const QUrl& url,
                   QWidget* owner)
{
    TDialogRequest request;
    request.Kind = kind;
    request.Path = target;
    TDialogAnswer answer;
    if (AnswerFromHook(request, answer) && !answer.ToDesktop) {
        if (!answer.Opened)
            SayNotOpened(what, target, owner);
    } else if (!url.isValid()) {
        SayNotOpened(what, target, owner);
    } else {
        StartOpener(what, target, url, owner);
    }
}

} // namespace

void ExploreFolder(const std::string& path, QWidget* owner)
{
    // A local-file URL, never a command line: the path cannot change what runs.
    OpenOnDesktop(TDialogRequest::dkExploreFolder, path, "folder", UrlFromPath(path), owner);
}

void OpenUrl(const std::string& url, QWidget* owner)
{
    // Only web addresses reach the desktop: any other scheme could start a
    // program of its own.
    const QUrl target(TextToQt(url));
    const bool web = target.scheme() == "http" || target.scheme() == "https";
    OpenOnDesktop(TDialogRequest::dkOpenUrl, url, "address", web ? target : QUrl(), owner);
}
