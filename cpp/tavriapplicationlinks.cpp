// TavriApplication: the single instance's messages - what a second start of
// the program asks for, and the application's ends of the link router (see
// LinkRouter for the queue of links and what each kind does). A group of
// methods of TavriApplication, kept apart from its other files.

#include "tavriapplication.h"

#include "conversation.h"
#include "conversationlist.h"
#include "conversationmessagelist.h"
#include "linkrouter.h"
#include "logging.h"
#include "tavriidentityrealm.h"

void TavriApplication::onShowForegroundWindow()
{
    qDebug() << "TavriApplication::onShowForegroundWindow";
    if (isLoggedIn())
        showMainFrame(true);
    else
        showLoginPrompt(true, true);
}

void TavriApplication::onProtocolMessageReceived(const QString &sMessage)
{
    if (sMessage.isEmpty()) {
        qDebug() << "Empty protocolMessageReceived, showing active frame...";
        onShowForegroundWindow();
        return;
    }
    qDebug() << "ProtocolMessageReceived: " << hideSecretsInMessage(sMessage);
    const QStringList parts = sMessage.split(QStringLiteral("<!>"), Qt::SkipEmptyParts);
    // Nothing but separators: nothing to act on.
    if (parts.isEmpty())
        return;
    const QString exitChannel = QStringLiteral("-exitChannel");
    if (parts.contains(QStringLiteral("-quit"))) {
        onAppExit();
    } else if (parts.contains(QStringLiteral("-exitAllChannels"))) {
        leaveAllJoinedConversations();
    } else if (parts.contains(exitChannel)) {
        const int at = parts.indexOf(exitChannel);
        if (at + 1 >= parts.size()) {
            qDebug() << "missing arguments when calling exit channel function from win7 taskbar";
            return;
        }
        if (Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(parts.at(at + 1)))
            conversation->requestLeaveConversation();
    } else if (parts.first().startsWith(QLatin1String("-svc"))) {
        const QString value = parts.first().mid(4);
        if (!value.isEmpty())
            startHeadless(value);
    } else {
        qDebug().noquote() << "onProtocolMessageReceived - joining channel:" << cutForLog(parts.first());
        onShowForegroundWindow();
        m_links->queueLink(parts.first());
        handleTavriLinkRequest();
    }
}

void TavriApplication::leaveAllJoinedConversations()
{
    // Leaving may reorder or shrink the list: collect first, then leave.
    ConversationList *conversations = LocalUser::getLocalUser(this)->getConversations();
    QList<QPointer<Conversation>> joined;
    for (int i = 0; i < conversations->count(); ++i) {
        Conversation *conversation = conversations->at(i);
        if (conversation && conversation->getIsJoined())
            joined.append(conversation);
    }
    for (const QPointer<Conversation> &conversation : qAsConst(joined)) {
        if (conversation)
            conversation->requestLeaveConversation(false);
    }
}

QStringList TavriApplication::startupLinks() const
{
    return m_links->queuedLinks();
}

void TavriApplication::handleTavriLinkRequest()
{
    m_links->handleNextLink();
}
