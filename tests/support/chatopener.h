#pragma once

// ChatOpener: a receiver of balloon clicks, for tests of the tray icon's
// click callbacks. Each click hands its argument to openChat, which keeps it.

#include <QObject>
#include <QString>
#include <QStringList>

class ChatOpener : public QObject
{
    Q_OBJECT

public:
    QStringList opened;

public slots:
    void openChat(const QString &conversation) { opened.append(conversation); }
};
