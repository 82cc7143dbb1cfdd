/*
 * Keeps one usable OpenGL context, reusing the existing one when it is or can be made current,
 * otherwise creating a new one; the first failure in the process is also printed to stderr.
 */
#include <cstdio>

#include "core/TAppCore.h"
#include "platform/gl_context.h"

bool TAppCore::MakeGLContext() {
    if (GlCtx && (GlCtx->IsCurrent() || GlCtx->MakeCurrent())) return true;
    GlCtx.reset();
    std::string why;
    GlCtx = platform::GlContext::Create(why);
    if (GlCtx) return true;
    GlFailure = QString::fromStdString(why);
    static bool said = false;
    if (!said) {
        said = true;
        std::fprintf(stderr, "%s: no OpenGL context for the gallery: %s\n", qPrintable(AppName), why.c_str());
    }
    return false;
}
