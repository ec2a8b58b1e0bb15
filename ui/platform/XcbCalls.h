#pragma once

// The libxcb calls of the platform layer's X11 code (the keyboard hand-back,
// the guard on the framework's window-tree questions), looked up by name at
// run time in the libxcb every libX11 is built on, as the framework loads
// libX11: once per plug-in, kept until the process ends. Linux only.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace rezazu::platform::xcb
{
struct Calls
{
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_connection_has_error) connection_has_error = nullptr;
    decltype(&xcb_get_input_focus) get_input_focus = nullptr;
    decltype(&xcb_get_input_focus_reply) get_input_focus_reply = nullptr;
    decltype(&xcb_query_tree) query_tree = nullptr;
    decltype(&xcb_query_tree_reply) query_tree_reply = nullptr;
    decltype(&xcb_query_tree_children) query_tree_children = nullptr;
    decltype(&xcb_query_tree_children_length) query_tree_children_length = nullptr;
    decltype(&xcb_intern_atom) intern_atom = nullptr;
    decltype(&xcb_intern_atom_reply) intern_atom_reply = nullptr;
    decltype(&xcb_get_property) get_property = nullptr;
    decltype(&xcb_get_property_reply) get_property_reply = nullptr;
    decltype(&xcb_set_input_focus_checked) set_input_focus_checked = nullptr;
    decltype(&xcb_request_check) request_check = nullptr;
    /** Whether the library and every call were found; nothing is called otherwise. */
    bool loaded = false;
};

/** The calls, looked up on first use (any thread; the lookup runs once). */
const Calls& calls();

template <typename Reply>
struct Free
{
    void operator()(Reply* r) const { std::free(r); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, Free<Reply>>;

/** The reply to a request, or null when the request failed (its error read
    and dropped: it reaches no handler) or the connection broke. */
template <typename Reply, typename Cookie>
ReplyPtr<Reply> reply(xcb_connection_t* connection, Reply* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                      Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    ReplyPtr<Reply> answer{read(connection, cookie, &error)};
    std::free(error);
    return answer;
}
} // namespace rezazu::platform::xcb
