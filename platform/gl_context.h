#pragma once
// An OpenGL context with the compatibility profile, off screen through EGL: it needs no X
// server (Mesa's surfaceless platform, llvmpipe where there is no GPU). It is current on the
// thread that made it. Without a pbuffer it has no default framebuffer; with one, the pbuffer
// is its default framebuffer and back buffer.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// True when the space-separated extension list holds the name as a whole word.
bool HasExtensionName(const char* list, const char* name);

// The thread that initialised the process's EGL display, which loads the GL driver; a default
// id while no thread has.
std::thread::id GlDisplayInitialisedBy();

// Initialises the display and makes and drops one context on the calling thread, so that the
// driver's first-use costs are paid there; later contexts on any thread are then quick to make.
// False, with the reason, when no context can be made.
bool WarmUpGlDriver(std::string& why);

// Runs WarmUpGlDriver once on a thread of its own. Nobody ever waits for that thread: one still
// inside the driver when its owner goes is left to end by itself.
class GlWarmUp {
public:
    GlWarmUp() = default;
    ~GlWarmUp();
    GlWarmUp(const GlWarmUp&) = delete;
    GlWarmUp& operator=(const GlWarmUp&) = delete;

    // The first call starts the thread; later ones do nothing.
    void Start();
    bool Started() const { return m_thread.joinable(); }
    // Started and not yet through. A process ending meanwhile must skip its static destructors,
    // which would unload the driver under the thread.
    bool Busy() const { return Started() && !m_done->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_done = std::make_shared<std::atomic<bool>>(false);
    std::thread m_thread;
};

class GlContext {
public:
    // A new context made current; null, with the reason, when none can be made.
    static std::unique_ptr<GlContext> Create(std::string& why);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // An entry point by name; null when the driver has none.
    void* ProcAddress(const char* name) const;
    bool MakeCurrent();
    bool IsCurrent() const;
    // Gives the context a pbuffer of w x h as its default framebuffer (a new one at every call,
    // so a size change is a second call); false, with the reason, when it cannot be made.
    bool UsePbuffer(int w, int h, std::string& why);
    bool HasPbuffer() const;

private:
    struct Impl;
    explicit GlContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

}  // namespace platform
