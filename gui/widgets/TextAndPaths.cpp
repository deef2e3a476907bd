/*
 * Converts byte strings to and from QString: texts as UTF-8, paths by QFile's name encoding, file
 * URLs by percent-encoding.
 */
#include "gui/widgets/TextAndPaths.h"

#include <QByteArray>
#include <QFile>

QString TextToQt(const std::string& text) { return QString::fromStdString(text); }

std::string TextFromQt(const QString& text) { return text.toStdString(); }

QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string PathFromUrl(const QUrl& url)
{
    // The encoded path is pure ASCII, so toLatin1 is lossless.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

QUrl UrlFromPath(const std::string& path)
{
    // Slashes stay literal; other special bytes are escaped.
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}
