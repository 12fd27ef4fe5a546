#pragma once

// ShellRequests: what the models and services ask of the application shell -
// an alert shown to the person, the main frame brought up, the post-call
// survey opened, a usage event tracked.
//
// One process-wide object, reached through instance(). The layers below the
// shell only emit its signals; the application connects them to its own
// handlers once, while it starts. So nothing below the shell names the
// application, and a request made where no application runs (a test of a
// model alone) reaches whoever listens, or no one.

#include <QObject>
#include <QString>
#include <QStringList>

class ShellRequests : public QObject
{
    Q_OBJECT

public:
    static ShellRequests *instance();

signals:
    // A short message for the person, which the application shows as a tray
    // balloon when it has a tray icon.
    void alertRequested(const QString &text);
    // The main frame shown; bringToFront also raises and activates it.
    void mainFrameRequested(bool bringToFront);
    void postCallSurveyRequested();
    // A usage event: its category, its label and its "key:value" details.
    void eventTrackingRequested(const QString &category, const QString &label, const QStringList &details);

private:
    ShellRequests() = default;
};
