#pragma once

// Makes the desktop open links of a URL scheme ("tavri:") with this program.
// It writes the program's desktop entry in the user's applications folder
// (with its icon installed in the user's hicolor icon theme, in every size
// given) and names that entry as the default handler of the scheme in the
// user's mimeapps.list, keeping every other line of both files; when the
// entry changed it refreshes the folder's MIME cache (update-desktop-database)
// so that the desktop lists the program as a handler of the scheme. Meant to
// run at every start: an unchanged registration leaves the files byte for
// byte as they were. Main thread only.

#include <QString>
#include <QStringList>

namespace host {

class UrlSchemeRegistration
{
public:
    // Registers `scheme` for `programPath`, which the desktop then starts with
    // the link as its one argument. `description` becomes the entry's comment;
    // each of `iconPictures` (resource or file paths of square PNGs, one per
    // size) is copied into the icon theme when missing or changed. Returns
    // false, with a warning, when a file cannot be written; start-up goes on
    // either way. The desktop's MIME cache is refreshed after it returns.
    static bool registerScheme(const QString &scheme, const QString &description, const QString &programPath,
                               const QStringList &iconPictures);

    // The program's desktop entry: "ostrel-tavri.desktop" in the user's
    // applications folder. The jump list adds its actions to the same file.
    static QString desktopEntryPath();
    // The user's mimeapps.list, which names the default handlers.
    static QString mimeAppsPath();
    // The entry's icon name in the icon theme.
    static QString iconName();
    // Where the icon's picture of `side` pixels lives in the user's hicolor
    // icon theme.
    static QString iconPath(int side);
    // The window class (the class part of WM_CLASS) of the program's
    // windows, which the entry names so that the desktop matches the running
    // windows to it.
    static QString windowClass();
    // The object name of the refresh of the desktop's MIME cache that
    // registerScheme starts and does not wait for: a QProcess child of the
    // application, gone once it has ended.
    static QString cacheRefreshName();

private:
    UrlSchemeRegistration() = delete;
};

} // namespace host
