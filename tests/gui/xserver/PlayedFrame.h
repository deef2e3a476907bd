#pragma once
// A window manager's frame played by the test on a connection of its own to
// the X server: a window that a client window is put into and that holds
// back the client's requests to move or change its size until the test
// carries them out, as a window manager does.

#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

class TPlayedFrame {
public:
    explicit TPlayedFrame(const QRect& rect) : FConnection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(FConnection))
            throw std::runtime_error("no connection to the X server");
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FFrame = xcb_generate_id(FConnection);
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FFrame, FRoot, static_cast<int16_t>(rect.x()),
                          static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                          static_cast<uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(FConnection, FFrame);
        Sync();
    }
    // A client still inside goes back onto the screen where it stands, as
    // when a window manager ends.
    ~TPlayedFrame()
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FFrame), nullptr), &std::free);
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t client = xcb_query_tree_children(tree.get())[i];
            const QRect place = Geometry(client);
            xcb_reparent_window(FConnection, client, FRoot, static_cast<int16_t>(place.x()),
                                static_cast<int16_t>(place.y()));
        }
        xcb_destroy_window(FConnection, FFrame);
        Sync();
        xcb_disconnect(FConnection);
    }
    TPlayedFrame(const TPlayedFrame&) = delete;
    TPlayedFrame& operator=(const TPlayedFrame&) = delete;

    // Puts the client into the frame at a place in it and tells it where it
    // stands now.
    void Reparent(xcb_window_t client, QPoint at)
    {
        xcb_reparent_window(FConnection, client, FFrame, static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()));
        Sync();
        Notify(client, Geometry(client));
    }
    // Moves or sizes a window, the frame or the client in it (its place then
    // counted in the frame).
    void Configure(xcb_window_t window, const QRect& rect)
    {
        const uint32_t values[] = {static_cast<uint32_t>(rect.x()), static_cast<uint32_t>(rect.y()),
                                   static_cast<uint32_t>(rect.width()), static_cast<uint32_t>(rect.height())};
        xcb_configure_window(FConnection, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        Sync();
    }
    // Tells the client where it stands on the screen, as a window manager
    // does after moving the frame.
    void Notify(xcb_window_t client, const QRect& onScreen)
    {
        xcb_configure_notify_event_t event {};
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = client;
        event.window = client;
        event.x = static_cast<int16_t>(onScreen.x());
        event.y = static_cast<int16_t>(onScreen.y());
        event.width = static_cast<uint16_t>(onScreen.width());
        event.height = static_cast<uint16_t>(onScreen.height());
        xcb_send_event(FConnection, false, client, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
        Sync();
    }

    // The requests held back so far, in the order the client made them; each
    // rectangle is the client's as it would stand on the screen.
    std::vector<QRect> Requests()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_REQUEST) {
                const auto* request = reinterpret_cast<const xcb_configure_request_event_t*>(event);
                QRect rect = FRequests.empty() ? Geometry(request->window) : FRequests.back();
                if (request->value_mask & XCB_CONFIG_WINDOW_X)
                    rect.moveLeft(request->x);
                if (request->value_mask & XCB_CONFIG_WINDOW_Y)
                    rect.moveTop(request->y);
                if (request->value_mask & XCB_CONFIG_WINDOW_WIDTH)
                    rect.setWidth(request->width);
                if (request->value_mask & XCB_CONFIG_WINDOW_HEIGHT)
                    rect.setHeight(request->height);
                FRequests.push_back(rect);
            }
            std::free(event);
        }
        return FRequests;
    }
    // Carries out the requests held back, all at once as a window manager
    // that finds them queued: the last one counts. The client stands at
    // Offset in the frame, and the frame is Margins wider than the client.
    // Answers whether there was any.
    bool CarryOut(QPoint offset, QSize margins)
    {
        const std::vector<QRect> requests = Requests();
        if (requests.empty())
            return false;
        const QRect last = requests.back();
        FRequests.clear();
        Configure(FFrame, QRect(last.topLeft() - offset, last.size() + margins));
        Configure(ClientIn(), QRect(offset, last.size()));
        Notify(ClientIn(), last);
        return true;
    }

    // A window's rectangle on the screen as the X server has it.
    QRect Geometry(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> place(
            xcb_translate_coordinates_reply(FConnection, xcb_translate_coordinates(FConnection, window, FRoot, 0, 0),
                                            nullptr),
            &std::free);
        if (!geometry || !place)
            throw std::runtime_error("the window is gone");
        return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
    }
    QRect Frame() const { return Geometry(FFrame); }

private:
    // The one client window in the frame.
    xcb_window_t ClientIn() const
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FFrame), nullptr), &std::free);
        if (!tree || xcb_query_tree_children_length(tree.get()) != 1)
            throw std::runtime_error("the frame holds no client");
        return xcb_query_tree_children(tree.get())[0];
    }
    // Waits until the X server has carried out every request sent.
    void Sync() { std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr)); }

    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
    xcb_window_t FFrame = 0;
    std::vector<QRect> FRequests;
};
