#pragma once
// A foreign X11 window that hosts the preview: its size and whether it is shown, asked of the
// X server itself (Qt reports a foreign window as 0 x 0 and hidden).
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

struct X11HostState {
    int width = 0, height = 0;
    bool viewable = false;  // mapped, and every ancestor too
};

class X11Connection;

class X11Host {
public:
    // Asks the display the program draws on (see x11_window.h).
    explicit X11Host(uint64_t id);
    ~X11Host();
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    uint64_t Id() const { return m_id; }
    // Nothing when there is no X server or the window no longer exists.
    std::optional<X11HostState> Query();

private:
    uint64_t m_id;
    std::unique_ptr<X11Connection> m_conn;  // none for an id that names no X11 window
};

}  // namespace platform
