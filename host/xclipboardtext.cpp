// XClipboardText: reads the X clipboard's UTF-8 text whole, NULs included, over a connection of its own.

#include "xclipboardtext.h"

#include <QDeadlineTimer>
#include <QDebug>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>

namespace host {

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

constexpr const char *kAtomNames[] = {"CLIPBOARD", "UTF8_STRING", "INCR", "TAVRI_PASTED_TEXT"};
enum AtomIndex { Clipboard, Utf8String, Incr, Property, AtomCount };

bool internAtoms(xcb_connection_t *connection, xcb_atom_t (&atoms)[AtomCount])
{
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    bool all = true;
    for (int i = 0; i < AtomCount; ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        all = all && reply;
    }
    return all;
}

// The next event that `wanted` takes, or none once the deadline has passed or
// the connection broke. Every other event is dropped: the window is this
// reader's own and sees nothing else it needs.
template <typename Wanted>
Reply<xcb_generic_event_t> waitFor(xcb_connection_t *connection, const QDeadlineTimer &deadline, Wanted wanted)
{
    for (;;) {
        while (xcb_generic_event_t *next = xcb_poll_for_event(connection)) {
            Reply<xcb_generic_event_t> event(next);
            if (wanted(*event))
                return event;
        }
        if (xcb_connection_has_error(connection))
            return nullptr;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return nullptr;
        pollfd fd = {xcb_get_file_descriptor(connection), POLLIN, 0};
        if (::poll(&fd, 1, int(left)) < 0 && errno != EINTR)
            return nullptr;
    }
}

uint8_t eventType(const xcb_generic_event_t &event)
{
    return event.response_type & 0x7f;
}

// The property's value, deleted from the window as it is read. A value past
// maxBytes is left unread (bytes_after tells).
Reply<xcb_get_property_reply_t> takeProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                             int maxBytes)
{
    const uint32_t longs = uint32_t(maxBytes) / 4 + 1;
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
}

} // namespace

XClipboardText::Reading XClipboardText::read(Selection selection, int timeoutMs, int maxBytes)
{
    Reading reading;
    const QDeadlineTimer deadline(timeoutMs);
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> owned(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t *connection = owned.get();
    const xcb_screen_t *screen = nullptr;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (; screens.rem > 0 && screenNumber > 0; --screenNumber)
            xcb_screen_next(&screens);
        screen = screens.rem > 0 ? screens.data : nullptr;
    }
    xcb_atom_t atoms[AtomCount];
    if (!screen || !internAtoms(connection, atoms)) {
        qWarning() << "XClipboardText: no X display to read the clipboard from";
        reading.result = Result::NoConnection;
        return reading;
    }

    // A window of its own to receive the text on, which sees its property
    // change for texts sent in parts.
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    const xcb_atom_t selectionAtom =
        selection == Selection::Clipboard ? atoms[Clipboard] : xcb_atom_t(XCB_ATOM_PRIMARY);
    xcb_convert_selection(connection, window, selectionAtom, atoms[Utf8String], atoms[Property], XCB_CURRENT_TIME);
    xcb_flush(connection);

    const Reply<xcb_generic_event_t> notified = waitFor(connection, deadline, [&](const xcb_generic_event_t &event) {
        return eventType(event) == XCB_SELECTION_NOTIFY
               && reinterpret_cast<const xcb_selection_notify_event_t &>(event).requestor == window;
    });
    if (!notified) {
        reading.result = Result::NoAnswer;
        return reading;
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t &>(*notified).property == XCB_ATOM_NONE)
        return reading; // NotOffered

    Reply<xcb_get_property_reply_t> value = takeProperty(connection, window, atoms[Property], maxBytes);
    if (!value) {
        reading.result = Result::NoAnswer;
        return reading;
    }
    if (value->type != atoms[Incr]) {
        if (value->bytes_after > 0 || xcb_get_property_value_length(value.get()) > maxBytes) {
            reading.result = Result::TooLong;
            return reading;
        }
        reading.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(value.get())),
                                   xcb_get_property_value_length(value.get()));
        reading.result = Result::Read;
        return reading;
    }

    // A long text comes in parts: the owner writes the next each time the
    // last one was taken, and an empty one ends it.
    for (;;) {
        const Reply<xcb_generic_event_t> changed = waitFor(connection, deadline, [&](const xcb_generic_event_t &event) {
            if (eventType(event) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto &property = reinterpret_cast<const xcb_property_notify_event_t &>(event);
            return property.window == window && property.atom == atoms[Property]
                   && property.state == XCB_PROPERTY_NEW_VALUE;
        });
        Reply<xcb_get_property_reply_t> part =
            changed ? takeProperty(connection, window, atoms[Property], maxBytes - reading.bytes.size()) : nullptr;
        if (!part) {
            reading.bytes.clear();
            reading.result = Result::NoAnswer;
            return reading;
        }
        const int length = xcb_get_property_value_length(part.get());
        if (length == 0) {
            reading.result = Result::Read;
            return reading;
        }
        if (part->bytes_after > 0 || reading.bytes.size() + length > maxBytes) {
            reading.bytes.clear();
            reading.result = Result::TooLong;
            return reading;
        }
        reading.bytes.append(static_cast<const char *>(xcb_get_property_value(part.get())), length);
    }
}

} // namespace host
