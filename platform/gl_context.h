#pragma once
// An OpenGL context with the compatibility profile, off screen through EGL: it needs no X
// server (Mesa's surfaceless platform, llvmpipe where there is no GPU). It is current on the
// thread that made it. Without a pbuffer it has no default framebuffer; with one, the pbuffer
// is its default framebuffer and back buffer.
#include <memory>
#include <string>

namespace platform {

// True when the space-separated extension list holds the name as a whole word.
bool HasExtensionName(const char* list, const char* name);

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
