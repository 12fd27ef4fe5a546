#pragma once

// ClipboardOwner: another X client owning the clipboard, for tests that paste.

#include <QByteArray>
#include <QtTest/QtTest>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace tavritest {

// Another X client owning the clipboard, as a terminal or an editor does: on
// its own connection and thread, it answers for its UTF-8 text, whole or in
// parts of partBytes (the protocol for long texts), or not at all.
class ClipboardOwner
{
public:
    struct Offer {
        QByteArray text;
        int partBytes = 0; // 0: sent whole
        bool answers = true;
        bool offersUtf8 = true;
        // The primary selection (what a middle click pastes) in place of
        // the clipboard.
        bool primary = false;
    };

    // Owns the clipboard of the X display of the environment, with a round
    // trip, so that a paste after this reaches it; owns() says whether it
    // got it.
    explicit ClipboardOwner(const Offer &offer)
        : m_offer(offer)
        , m_connection(xcb_connect(nullptr, nullptr))
        , m_wake(::eventfd(0, EFD_CLOEXEC))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, 0, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = offer.primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : atom("CLIPBOARD");
        m_targets = atom("TARGETS");
        m_utf8 = atom("UTF8_STRING");
        m_incr = atom("INCR");
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
        auto *owner =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr);
        m_owns = owner && owner->owner == m_window;
        std::free(owner);
        m_thread = std::thread([this] { serve(); });
    }

    ~ClipboardOwner()
    {
        if (m_thread.joinable()) {
            const quint64 one = 1;
            QCOMPARE(::write(m_wake, &one, sizeof one), ssize_t(sizeof one));
            m_thread.join();
        }
        ::close(m_wake);
        xcb_disconnect(m_connection);
    }

    bool owns() const { return m_owns; }
    // How many times a reader asked for the text.
    int textRequests() const { return m_textRequests; }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    void serve()
    {
        pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wake, POLLIN, 0}};
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                handle(event);
                std::free(event);
            }
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) || xcb_connection_has_error(m_connection))
                return;
        }
    }

    void handle(const xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST)
            answer(*reinterpret_cast<const xcb_selection_request_event_t *>(event));
        else if (type == XCB_PROPERTY_NOTIFY)
            sendNextPart(*reinterpret_cast<const xcb_property_notify_event_t *>(event));
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        xcb_atom_t property = request.property;
        if (request.target == m_targets) {
            const xcb_atom_t targets[] = {m_targets, m_utf8};
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                m_offer.offersUtf8 ? 2 : 1, targets);
        } else if (request.target == m_utf8 && m_offer.offersUtf8) {
            ++m_textRequests;
            if (!m_offer.answers)
                return;
            if (m_offer.partBytes > 0 && m_offer.text.size() > m_offer.partBytes) {
                // In parts: each part follows the reader's taking the last.
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(m_connection, request.requestor, XCB_CW_EVENT_MASK, &mask);
                const uint32_t size = uint32_t(m_offer.text.size());
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, m_incr, 32, 1,
                                    &size);
                m_partRequestor = request.requestor;
                m_partProperty = property;
                m_sent = 0;
            } else {
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, m_utf8, 8,
                                    uint32_t(m_offer.text.size()), m_offer.text.constData());
            }
        } else {
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t notify = {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
        xcb_flush(m_connection);
    }

    void sendNextPart(const xcb_property_notify_event_t &event)
    {
        if (m_sent < 0 || event.window != m_partRequestor || event.atom != m_partProperty
            || event.state != XCB_PROPERTY_DELETE)
            return;
        const int length = qMin(m_offer.partBytes, m_offer.text.size() - m_sent);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_partRequestor, m_partProperty, m_utf8, 8,
                            uint32_t(length), m_offer.text.constData() + m_sent);
        m_sent = length == 0 ? -1 : m_sent + length; // the empty part ends it
        xcb_flush(m_connection);
    }

    const Offer m_offer;
    xcb_connection_t *m_connection;
    const int m_wake;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_utf8 = 0, m_incr = 0;
    bool m_owns = false;
    std::thread m_thread;
    std::atomic<int> m_textRequests{0};
    // The text being sent in parts, on the owner's thread.
    xcb_window_t m_partRequestor = 0;
    xcb_atom_t m_partProperty = 0;
    int m_sent = -1;
};

} // namespace tavritest
