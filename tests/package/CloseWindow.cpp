// close-window TITLE [SECONDS]: waits up to SECONDS (default 20) for a mapped top-level window
// titled exactly TITLE on $DISPLAY and asks it to close, as a window manager's close button
// does (WM_DELETE_WINDOW), then waits for it to go. Exit 0 when it went, 1 when no such window
// came up or it stayed, 2 for bad usage or no display. With no window manager running,
// top-level windows are the root's children.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

std::string title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    std::string text;
    if (r != nullptr && r->type == type)
        text.assign(static_cast<const char*>(xcb_get_property_value(r)),
                    static_cast<std::size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    return text;
}

bool mapped(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* r =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return viewable;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: close-window TITLE [SECONDS]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 20;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "close-window: no display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string seen; // the mapped windows' titles at the last look, for the failure message
    while (std::chrono::steady_clock::now() < deadline) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        const xcb_window_t* children = tree != nullptr ? xcb_query_tree_children(tree) : nullptr;
        const int count = tree != nullptr ? xcb_query_tree_children_length(tree) : 0;
        seen.clear();
        for (int i = 0; i < count; ++i) {
            const xcb_window_t w = children[i];
            std::string name = title(c, w, netWmName, utf8);
            if (name.empty())
                name = title(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
            if (!mapped(c, w))
                continue;
            seen += " \"" + name + "\"";
            if (name != wanted)
                continue;
            xcb_client_message_event_t event = {};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = w;
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            xcb_flush(c);
            std::free(tree);
            // Done when the window is gone, so that a next call cannot find it again.
            while (std::chrono::steady_clock::now() < deadline) {
                if (!mapped(c, w)) {
                    xcb_disconnect(c);
                    return 0;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::fprintf(stderr, "close-window: \"%s\" is still up %d s later\n", wanted.c_str(), seconds);
            xcb_disconnect(c);
            return 1;
        }
        std::free(tree);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "close-window: no window titled \"%s\" within %d s; windows up:%s\n", wanted.c_str(),
                 seconds, seen.empty() ? " none" : seen.c_str());
    xcb_disconnect(c);
    return 1;
}
