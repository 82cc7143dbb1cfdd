#pragma once
// An X server of a test's own, for what it may not do on the shared one: take the screen and
// the pointer, or be a second display beside it.
#include <QProcess>
#include <QSize>
#include <string>

class XvfbServer {
public:
    // Starts Xvfb on a free display number with one screen of `screen`; Name() is empty when it
    // did not come up. It keeps a connection of its own while it lives: a server whose last
    // client leaves resets itself, forgetting its windows and selections, and refuses the next
    // client meanwhile.
    explicit XvfbServer(QSize screen = QSize(1280, 800));
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N"
    const std::string& Name() const { return m_name; }

    // Kills the server now: the connections of its clients break. Close every connection of the
    // test's own first, or Xlib ends the test at its next request.
    void End();

private:
    QProcess m_server;
    std::string m_name;
    struct _XDisplay* m_held = nullptr;
};
