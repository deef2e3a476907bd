#pragma once
// The one crossing between the program's byte strings and Qt's strings.
//
// Texts (captions, hints, messages, what is typed in an edit) are UTF-8 and
// cross both ways unchanged.
//
// Paths are different: on Linux a file name is bytes, and not every name is
// valid UTF-8. A path is kept as its bytes from where it enters (a folder
// scan, a drop, a dialog, the options file) to where it is opened, and only
// its shown form is a QString; a byte that is no UTF-8 shows as U+FFFD, so
// the shown form never stands in for the path.

#include <QString>
#include <QUrl>

#include <string>

QString TextToQt(const std::string& text);
std::string TextFromQt(const QString& text);

// The path as it is shown; not to be turned back into a path.
QString PathToQt(const std::string& path);
// A path that Qt hands over (its file dialog, its file-system model). Qt
// lists no file whose name is not valid UTF-8, so such a path is exact.
std::string PathFromQt(const QString& path);
// The bytes of a local file URL's path, as its percent-encoding carries them
// (QUrl::toLocalFile would decode them, losing what is not UTF-8).
std::string PathFromUrl(const QUrl& url);
// A local file URL that carries the path's bytes.
QUrl UrlFromPath(const std::string& path);
