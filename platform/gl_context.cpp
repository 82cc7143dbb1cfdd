/*
 * Makes off-screen OpenGL compatibility contexts through EGL, all on one display shared by the
 * whole process. InitialisedDisplay opens and initialises that display under a mutex on first use
 * and records which thread did it. Each GlContext::Create then binds the OpenGL API, picks a
 * configuration, creates a context and makes it current with no surface. UsePbuffer later swaps in
 * a pbuffer surface, and MakeCurrent rebinds whichever pbuffer, or none, the context holds.
 * WarmUpGlDriver and GlWarmUp pay the driver's first-use cost early, on a thread of their own.
 */
#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace platform {

// The display is shared and is never terminated here. The config is kept so that UsePbuffer can
// make surfaces that match the context. The pbuffer stays EGL_NO_SURFACE until UsePbuffer
// succeeds.
struct GlContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface pbuffer = EGL_NO_SURFACE;
};

namespace {

std::string EglError(const char* what) {
    char code[16];
    // eglGetError reports the last error on the calling thread, so this must run straight after
    // the failing call and before any other EGL call; the code is printed zero-padded to at least
    // four hex digits.
    std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// Mesa's surfaceless platform when the client library offers it (no X server, no device
// node needed), else the default display.
EGLDisplay OpenDisplay() {
    // Asking EGL_NO_DISPLAY returns the client extensions; a null result counts as "not offered"
    // in HasExtensionName.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (HasExtensionName(clientExts, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            // If the surfaceless display cannot be had, the code falls through to the default
            // display below.
            EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (d != EGL_NO_DISPLAY) return d;
        }
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// One display per process, initialised once: eglInitialize is where the driver is loaded, and a
// second thread asking meanwhile waits here for the first instead of loading it again.
struct SharedDisplay {
    std::mutex lock;
    EGLDisplay display = EGL_NO_DISPLAY;
    // This keeps its default id until an initialisation succeeds, which is what
    // GlDisplayInitialisedBy reports meanwhile.
    std::thread::id initialisedBy;
};

SharedDisplay& Shared() {
    // A function-local static is constructed once, and thread-safely, on the first call.
    static SharedDisplay shared;
    return shared;
}

EGLDisplay InitialisedDisplay() {
    SharedDisplay& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.display != EGL_NO_DISPLAY) return s.display;
    EGLDisplay d = OpenDisplay();
    EGLint major = 0, minor = 0;
    // A failed open or initialise stores nothing, so the next caller tries again from the start.
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
    s.display = d;
    s.initialisedBy = std::this_thread::get_id();
    return d;
}

}  // namespace

bool HasExtensionName(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    // Each occurrence must start the list or follow a space, and must end at a space or the list's
    // end. For example, with list "EGL_foo_bar EGL_foo" and name "EGL_foo", the hit at 0 is
    // rejected because '_' follows it; the search resumes 7 further on and finds index 12, which
    // follows a space and ends at '\0', so the result is true.
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + n, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

GlContext::GlContext(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

GlContext::~GlContext() {
    // Releases the context from this thread first, so that the surface and context destroyed below
    // are not current while they are destroyed.
    eglMakeCurrent(m->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m->pbuffer != EGL_NO_SURFACE) eglDestroySurface(m->display, m->pbuffer);
    eglDestroyContext(m->display, m->context);
    // The display stays initialised: it is one per process and other contexts may live on it.
}

std::unique_ptr<GlContext> GlContext::Create(std::string& why) {
    auto impl = std::make_unique<Impl>();
    impl->display = InitialisedDisplay();
    if (impl->display == EGL_NO_DISPLAY) {
        why = EglError("opening an EGL display");
        return nullptr;
    }
    // Returns nullptr_t, which converts to the empty unique_ptr that Create returns.
    auto fail = [&](const char* what) {
        why = EglError(what);
        return nullptr;
    };
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("choosing the OpenGL API");
    // Prefer a configuration that can also back a pbuffer (the fall-back without framebuffer
    // objects draws into one); any OpenGL configuration will do otherwise.
    for (EGLint surfaceType : {EGLint(EGL_PBUFFER_BIT), EGLint(0)}) {
        // On the second pass EGL_SURFACE_TYPE is 0, and as a bit mask that demands no surface
        // kind, so only the OpenGL bit and the colour and depth sizes limit the choice.
        const EGLint attrs[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                EGL_RED_SIZE,     8,           EGL_GREEN_SIZE,      8,
                                EGL_BLUE_SIZE,    8,           EGL_DEPTH_SIZE,      24,
                                EGL_NONE};
        EGLint count = 0;
        // Only one config is asked for, the first in EGL's sort order; breaking out keeps it.
        if (eglChooseConfig(impl->display, attrs, &impl->config, 1, &count) && count == 1) break;
        // The config is reset, so a failed second pass leaves it null for the check below.
        impl->config = nullptr;
    }
    if (!impl->config) return fail("finding an OpenGL configuration");
    const EGLint contextAttrs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                   EGL_NONE};
    impl->context = eglCreateContext(impl->display, impl->config, EGL_NO_CONTEXT, contextAttrs);
    if (impl->context == EGL_NO_CONTEXT) return fail("creating an OpenGL compatibility context");
    // No GlContext owns the context yet, so on failure it is destroyed here by hand.
    if (!eglMakeCurrent(impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl->context)) {
        why = EglError("making the context current without a surface");
        eglDestroyContext(impl->display, impl->context);
        return nullptr;
    }
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<GlContext>(new GlContext(std::move(impl)));
}

std::thread::id GlDisplayInitialisedBy() {
    SharedDisplay& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.initialisedBy;
}

bool WarmUpGlDriver(std::string& why) {
    // The context is destroyed at the end of this full expression; only whether it could be made
    // is kept.
    const bool made = GlContext::Create(why) != nullptr;
    // The thread keeps nothing of EGL's once it ends.
    eglReleaseThread();
    return made;
}

GlWarmUp::~GlWarmUp() {
    if (!m_thread.joinable()) return;
    // The thread is joined only when it has already finished, so this never blocks. Otherwise it
    // is detached. It holds its own copy of m_done, so its final store lands in live memory even
    // after this object is gone.
    if (m_done->load()) m_thread.join();
    else m_thread.detach();
}

void GlWarmUp::Start() {
    // A finished thread stays joinable until it is joined or detached, so Start starts the thread
    // only once per object.
    if (m_thread.joinable()) return;
    m_thread = std::thread([done = m_done] {
        std::string why;
        // A failure is met again, and reported, by the context the gallery asks for.
        WarmUpGlDriver(why);
        done->store(true);
    });
}

void* GlContext::ProcAddress(const char* name) const {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

bool GlContext::MakeCurrent() {
    // With no pbuffer this passes EGL_NO_SURFACE, which is the same surfaceless binding that
    // Create made.
    return eglMakeCurrent(m->display, m->pbuffer, m->pbuffer, m->context) == EGL_TRUE;
}

bool GlContext::IsCurrent() const { return eglGetCurrentContext() == m->context; }

bool GlContext::UsePbuffer(int w, int h, std::string& why) {
    const EGLint attrs[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    // The surface is made from the config chosen in Create; that config may come from the second
    // pass, which did not ask for pbuffer support.
    EGLSurface surface = eglCreatePbufferSurface(m->display, m->config, attrs);
    if (surface == EGL_NO_SURFACE) {
        why = EglError("creating a pbuffer");
        return false;
    }
    if (!eglMakeCurrent(m->display, surface, surface, m->context)) {
        why = EglError("making the pbuffer current");
        eglDestroySurface(m->display, surface);
        // Restores the previous binding, either the old pbuffer or no surface.
        MakeCurrent();
        return false;
    }
    // The old pbuffer is destroyed only after the new one is current, so the context is never left
    // bound to a destroyed surface.
    if (m->pbuffer != EGL_NO_SURFACE) eglDestroySurface(m->display, m->pbuffer);
    m->pbuffer = surface;
    return true;
}

bool GlContext::HasPbuffer() const { return m->pbuffer != EGL_NO_SURFACE; }

}  // namespace platform
