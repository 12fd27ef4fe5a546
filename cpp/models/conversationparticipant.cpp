// ConversationParticipant: one person in a conversation, present or invited.

#include "conversationparticipant.h"

#include "conversation.h"
#include "conversationparticipantlist.h"
#include "localuser.h"
#include "namedconnection.h"
#include "storagemanager.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

#include <QDebug>
#include <QMetaMethod>
#include <QTimerEvent>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Local volume requests reach the voice service at most once per interval.
constexpr int kVolumeRequestIntervalMs = 1000;
// A participant of another realm starts in the middle of the slider.
constexpr int kDefaultVolumeAdjustment = 50;
constexpr int kMinVolumeAdjustment = 0;
constexpr int kMaxVolumeAdjustment = 100;

// The memory of the participants: blocks of one participant's size, taken in
// order from chunks of many. A busy channel's participants then lie side by
// side in the order they joined, apart from everything else allocated as they
// joined (their realm users, log lines, records), so that a round of voice
// updates, which the voice service reports in that order, reads neighbouring
// memory and a few pages instead of a page per participant. Freed blocks are
// used again; the chunks go once no participant is left.
class ParticipantBlocks
{
public:
    static constexpr std::size_t kBlockSize = sizeof(ConversationParticipant);
    static constexpr std::size_t kBlocksPerChunk = 256;
    static constexpr std::align_val_t kAlignment{alignof(ConversationParticipant)};

    static ParticipantBlocks &instance()
    {
        // Never destroyed: participants may outlive the static objects.
        static auto *const blocks = new ParticipantBlocks;
        return *blocks;
    }

    void *take()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_live;
        if (m_free) {
            FreeBlock *block = m_free;
            m_free = block->next;
            return block;
        }
        if (m_next == m_end) {
            char *chunk = static_cast<char *>(::operator new(kBlockSize *kBlocksPerChunk, kAlignment));
            m_chunks.push_back(chunk);
            m_next = chunk;
            m_end = chunk + kBlockSize * kBlocksPerChunk;
        }
        void *block = m_next;
        m_next += kBlockSize;
        return block;
    }

    void give(void *block)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_free = new (block) FreeBlock{m_free};
        if (--m_live > 0)
            return;
        for (char *chunk : m_chunks)
            ::operator delete(chunk, kAlignment);
        m_chunks.clear();
        m_free = nullptr;
        m_next = m_end = nullptr;
    }

private:
    struct FreeBlock {
        FreeBlock *next;
    };

    std::mutex m_mutex;
    std::vector<char *> m_chunks;
    FreeBlock *m_free = nullptr;
    char *m_next = nullptr;
    char *m_end = nullptr;
    std::size_t m_live = 0;
};

// Under AddressSanitizer every participant is an allocation of its own, so
// that a use after deletion is still caught: a block given back to the pool
// is memory the sanitizer takes as live.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kParticipantsPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kParticipantsPooled = false;
#else
constexpr bool kParticipantsPooled = true;
#endif
#else
constexpr bool kParticipantsPooled = true;
#endif

// A copy of text with data of its own, allocated now.
QString ownCopy(const QString &text)
{
    return text.isEmpty() ? text : QString(text.constData(), text.size());
}

} // namespace

ConversationParticipant::ConversationParticipant(Tavri::RealmUserInterface *identity, QObject *parent,
                                                 InvitedState invitedState, TavriIdentityRealmUser *tavriIdentity)
    : QObject(parent)
    , m_invitedState(invitedState)
    , m_identity(identity)
    , m_tavriIdentity(tavriIdentity)
{
    if (!m_tavriIdentity && m_identity)
        m_tavriIdentity = qobject_cast<TavriIdentityRealmUser *>(m_identity->getQObject());
    // The participant's own copy of its address, made before anything else
    // is allocated for it: the copy then lies beside the participant and its
    // QObject data, which a voice update reads with it, instead of wherever
    // the realm user's text was made long before.
    if (m_tavriIdentity)
        storeSipURI(m_tavriIdentity->getSipURI());
    if (m_identity)
        connectNamed(m_identity->getQObject(), SIGNAL(destroying()), this, SLOT(onIdentityDestroying()));
    if (m_tavriIdentity)
        followTavriIdentitySipURI();
    // A built-in realm user is its own voice identity and keeps 0 until the
    // voice service reports a volume.
    if (m_tavriIdentity && (!m_identity || m_tavriIdentity != m_identity->getQObject())) {
        connectTavriIdentity();
        m_localVolumeAdjustment = kDefaultVolumeAdjustment;
    }
    if (isLocalUserIdentity()) {
        LocalUser *localUser = LocalUser::getLocalUser();
        connect(localUser, &LocalUser::audioEnabledChanged, this,
                &ConversationParticipant::onLocalUserAudioEnabledChanged);
        connect(localUser, &LocalUser::volumeAdjustChanged, this,
                &ConversationParticipant::onLocalUserVolumeAdjustChanged);
        m_localUser = localUser;
    }
}

void *ConversationParticipant::operator new(std::size_t size)
{
    if (!kParticipantsPooled || size != ParticipantBlocks::kBlockSize)
        return ::operator new(size, ParticipantBlocks::kAlignment);
    return ParticipantBlocks::instance().take();
}

void ConversationParticipant::operator delete(void *block, std::size_t size)
{
    if (!block)
        return;
    if (!kParticipantsPooled || size != ParticipantBlocks::kBlockSize)
        ::operator delete(block, ParticipantBlocks::kAlignment);
    else
        ParticipantBlocks::instance().give(block);
}

ConversationParticipant::~ConversationParticipant()
{
    if (m_list)
        m_list->followedParticipantDestroying(this);
    emit destroying();
    if (m_volumeTimerId) {
        killTimer(m_volumeTimerId);
        m_volumeTimerId = 0;
    }
    if (m_identity)
        disconnect(m_identity->getQObject(), nullptr, this, nullptr);
    if (m_tavriIdentity)
        disconnect(m_tavriIdentity, nullptr, this, nullptr);
    disconnectLocalUser();
    m_identity = nullptr;
    m_tavriIdentity = nullptr;
}

void ConversationParticipant::followTavriIdentitySipURI()
{
    connect(m_tavriIdentity, &TavriIdentityRealmUser::sipURIChanged, this, &ConversationParticipant::updateSipURI,
            Qt::UniqueConnection);
}

void ConversationParticipant::updateSipURI()
{
    const QString uri = m_tavriIdentity ? m_tavriIdentity->getSipURI() : QString();
    if (uri == m_sipURI)
        return;
    storeSipURI(uri);
    if (m_list)
        m_list->followedSipURIChanged(this);
}

void ConversationParticipant::storeSipURI(const QString &uri)
{
    m_sipURI = ownCopy(uri);
    const bool fits = uri.size() <= kInlineSipURICapacity
                      && std::all_of(uri.begin(), uri.end(), [](QChar c) { return c.unicode() <= 0xff; });
    if (!fits) {
        m_inlineSipURILength = -1;
        return;
    }
    m_inlineSipURILength = qint16(uri.size());
    std::transform(uri.begin(), uri.end(), m_inlineSipURI, [](QChar c) { return char(c.unicode()); });
}

bool ConversationParticipant::hasSipURI(const QString &uri) const
{
    if (m_inlineSipURILength < 0)
        return m_sipURI == uri;
    // Equal only when the lengths are: a character beyond Latin-1 in uri
    // then differs from the byte in its place.
    return uri == QLatin1String(m_inlineSipURI, m_inlineSipURILength);
}

void ConversationParticipant::connectTavriIdentity()
{
    connect(m_tavriIdentity, &TavriIdentityRealmUser::destroying, this,
            &ConversationParticipant::onTavriIdentityDestroying, Qt::UniqueConnection);
}

void ConversationParticipant::disconnectLocalUser()
{
    // Never through getLocalUser(): at shutdown that would make a new one.
    if (m_localUser)
        disconnect(m_localUser, nullptr, this, nullptr);
    m_localUser.clear();
}

bool ConversationParticipant::isLocalUserIdentity() const
{
    return m_identity && LocalUser::getLocalUser()->isLocalUserIdentity(m_identity);
}

bool ConversationParticipant::isLocalUserVoice() const
{
    return m_tavriIdentity && LocalUser::getLocalUser()->isLocalUserIdentity(m_tavriIdentity);
}

QObject *ConversationParticipant::getIdentityObject() const
{
    return m_identity ? m_identity->getQObject() : nullptr;
}

void ConversationParticipant::notifyList(int role, bool voiceRole)
{
    if (m_list && (m_listFollowsVoice || !voiceRole))
        m_list->followedParticipantChanged(this, role);
}

void ConversationParticipant::setInvitedState(InvitedState state)
{
    if (state == m_invitedState)
        return;
    m_invitedState = state;
    if (m_list)
        m_list->followedInvitedStateChanged(this, state);
    emit invitedStateChanged(state);
}

void ConversationParticipant::setVoiceEnabled(bool enabled)
{
    if (enabled == m_voiceEnabled)
        return;
    m_voiceEnabled = enabled;
    notifyList(ConversationParticipantList::VoiceEnabledRole);
    emit voiceEnabledChanged(enabled && m_tavriIdentity);
}

void ConversationParticipant::setTavriIdentity(TavriIdentityRealmUser *tavriIdentity)
{
    if (tavriIdentity == m_tavriIdentity)
        return;
    if (m_tavriIdentity) {
        disconnect(m_tavriIdentity, &TavriIdentityRealmUser::destroying, this,
                   &ConversationParticipant::onTavriIdentityDestroying);
        disconnect(m_tavriIdentity, &TavriIdentityRealmUser::sipURIChanged, this,
                   &ConversationParticipant::updateSipURI);
    }
    m_tavriIdentity = tavriIdentity;
    if (m_tavriIdentity) {
        followTavriIdentitySipURI();
        if (!m_identity || m_tavriIdentity != m_identity->getQObject())
            connectTavriIdentity();
    }
    updateSipURI();
    notifyList(ConversationParticipantList::VoiceEnabledRole);
    emit voiceEnabledChanged(m_voiceEnabled && m_tavriIdentity);
}

void ConversationParticipant::setIsSpeaking(bool speaking)
{
    if (speaking == m_isSpeaking)
        return;
    m_isSpeaking = speaking;
    notifyList(ConversationParticipantList::IsSpeakingRole);
    if (m_speakingWatched)
        emit isSpeakingChanged(speaking);
}

void ConversationParticipant::connectNotify(const QMetaMethod &signal)
{
    // Every kind of connection comes here first, QML bindings included.
    if (signal == QMetaMethod::fromSignal(&ConversationParticipant::isSpeakingChanged))
        m_speakingWatched = true;
    QObject::connectNotify(signal);
}

bool ConversationParticipant::getIsMuted() const
{
    if (isLocalUserVoice() && !LocalUser::getLocalUser()->getAudioEnabled())
        return true;
    return m_isMuted || m_isMutedLocally;
}

void ConversationParticipant::setIsMuted(bool muted)
{
    if (muted == m_isMuted)
        return;
    m_isMuted = muted;
    notifyList(ConversationParticipantList::IsMutedRole);
    emit isMutedChanged(getIsMuted());
}

bool ConversationParticipant::getIsMutedLocally() const
{
    if (isLocalUserVoice() && !LocalUser::getLocalUser()->getAudioEnabled())
        return true;
    return m_isMutedLocally;
}

void ConversationParticipant::setIsMutedLocally(bool muted)
{
    if (muted == m_isMutedLocally)
        return;
    m_isMutedLocally = muted;
    notifyList(ConversationParticipantList::IsMutedLocallyRole);
    emit isMutedLocallyChanged(muted);
    notifyList(ConversationParticipantList::IsMutedRole);
    emit isMutedChanged(getIsMuted());
}

void ConversationParticipant::setIsModerator(bool moderator)
{
    if (moderator == m_isModerator)
        return;
    m_isModerator = moderator;
    notifyList(ConversationParticipantList::IsModeratorRole);
    emit isModeratorChanged(moderator);
}

int ConversationParticipant::getLocalVolumeAdjustment() const
{
    if (isLocalUserVoice())
        return LocalUser::getLocalUser()->getVolumeAdjust();
    return m_localVolumeAdjustment;
}

void ConversationParticipant::setLocalVolumeAdjustment(int value, bool reported)
{
    if (reported) {
        if (value == m_localVolumeAdjustment)
            return;
        m_localVolumeAdjustment = value;
        notifyList(ConversationParticipantList::VolumeAdjustmentRole);
        emit localVolumeAdjustmentChanged(value);
        if (m_requestedVolumeAdjustment == 0)
            m_requestedVolumeAdjustment = value;
        return;
    }

    if (value < kMinVolumeAdjustment || value > kMaxVolumeAdjustment) {
        qWarning() << "ConversationParticipant::setLocalVolumeAdjustment"
                   << "volume" << value << "outside" << kMinVolumeAdjustment << "to" << kMaxVolumeAdjustment << "for"
                   << getSipURI();
        value = qBound(kMinVolumeAdjustment, value, kMaxVolumeAdjustment);
    }
    m_requestedVolumeAdjustment = value;
    if (m_volumeTimerId)
        return; // sent when the running interval ends
    m_volumeTimerId = startTimer(kVolumeRequestIntervalMs, Qt::CoarseTimer);

    auto *list = qobject_cast<ConversationParticipantList *>(parent());
    Conversation *conversation = list ? list->getConversation() : nullptr;
    if (!conversation || conversation->getVoiceState() != Conversation::VoiceEnabled) {
        qDebug() << "ConversationParticipant::setLocalVolumeAdjustment"
                 << "ignoring participant volume adjustment for not-voice-enabled conversation";
        m_requestedVolumeAdjustment = m_localVolumeAdjustment;
        return;
    }
    VoiceManager *voice = VoiceManager::getInstance();
    if (isLocalUserIdentity()) {
        qDebug() << "ConversationParticipant::setLocalVolumeAdjustment"
                 << "setting mic volume for self instead of forcing volume adjustment on others";
        if (voice)
            voice->setMicLevel(value);
    } else {
        if (voice)
            voice->setParticipantVolume(conversation->getOstrelSessionHandle(true), getParticipantURI(), value);
        if (StorageManager *storage = StorageManager::getInstance())
            storage->setVolumeAdjustForUserUri(getSipURI(), value);
    }
    m_sentVolumeAdjustment = value;
}

void ConversationParticipant::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_volumeTimerId) {
        QObject::timerEvent(event);
        return;
    }
    killTimer(m_volumeTimerId);
    m_volumeTimerId = 0;
    // Only a value that was asked for during the interval goes out; a value
    // already sent is not repeated, whether or not the service reported it.
    if (m_requestedVolumeAdjustment != m_localVolumeAdjustment
        && m_requestedVolumeAdjustment != m_sentVolumeAdjustment) {
        qDebug() << "ConversationParticipant::timerEvent"
                 << "resetting volume adjustment" << m_requestedVolumeAdjustment;
        setLocalVolumeAdjustment(m_requestedVolumeAdjustment, false);
    }
}

QString ConversationParticipant::getParticipantURI() const
{
    if (!m_voiceParticipantURI.isEmpty())
        return m_voiceParticipantURI;
    return getSipURI();
}

void ConversationParticipant::onIdentityDestroying()
{
    if (m_tavriIdentity && m_identity && m_identity->getQObject() == m_tavriIdentity)
        m_tavriIdentity = nullptr;
    if (m_identity)
        disconnect(m_identity->getQObject(), nullptr, this, nullptr);
    m_identity = nullptr;
    updateSipURI();
    deleteLater();
}

void ConversationParticipant::onTavriIdentityDestroying()
{
    if (m_tavriIdentity)
        disconnect(m_tavriIdentity, nullptr, this, nullptr);
    m_tavriIdentity = nullptr;
    updateSipURI();
    notifyList(ConversationParticipantList::VoiceEnabledRole);
    emit voiceEnabledChanged(false);
}

void ConversationParticipant::onLocalUserAudioEnabledChanged(bool)
{
    notifyList(ConversationParticipantList::IsMutedRole);
    emit isMutedChanged(getIsMuted());
    notifyList(ConversationParticipantList::IsMutedLocallyRole);
    emit isMutedLocallyChanged(getIsMutedLocally());
}

void ConversationParticipant::onLocalUserVolumeAdjustChanged(int)
{
    notifyList(ConversationParticipantList::VolumeAdjustmentRole);
    emit localVolumeAdjustmentChanged(getLocalVolumeAdjustment());
}
