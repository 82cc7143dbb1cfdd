/*
 * Fills the OpenGL renderer's table of entry points through the lookup the caller passes in, then
 * chooses the drawing path from what was found. The framebuffer group and the buffer, vertex-array
 * and shader group are tracked as two separate flags. A missing framebuffer entry drops both the
 * framebuffer and the programmable path. A gap only in the other group keeps the framebuffer but
 * falls back to the fixed pipeline.
 */
#include "gallery/TGlExt.h"

namespace {

// Casts the looked-up address to the slot's own pointer type and stores it even when it is null,
// so a missing entry point reads as null in the table; returns whether it was found.
template <class Fn>
bool Load(Fn& slot, const GlProcLookup& lookup, const char* name) {
    slot = reinterpret_cast<Fn>(lookup(name));
    return slot != nullptr;
}

}  // namespace

void LoadGlExtensions(TGlExt& ext, const GlProcLookup& lookup) {
    // Both flags are set before any lookup, so a table that is loaded again after an earlier
    // failed load can return to the full path.
    ext.FixedPipe = false;
    ext.HasFbo = true;
    // Every Load call runs even after one has failed, because &= on bool evaluates its right side
    // each time; so every slot is filled or nulled.
    bool fbo = true;
    fbo &= Load(ext.glGenRenderbuffers, lookup, "glGenRenderbuffers");
    fbo &= Load(ext.glBindRenderbuffer, lookup, "glBindRenderbuffer");
    fbo &= Load(ext.glRenderbufferStorage, lookup, "glRenderbufferStorage");
    fbo &= Load(ext.glDeleteRenderbuffers, lookup, "glDeleteRenderbuffers");
    fbo &= Load(ext.glGenFramebuffers, lookup, "glGenFramebuffers");
    fbo &= Load(ext.glBindFramebuffer, lookup, "glBindFramebuffer");
    fbo &= Load(ext.glCheckFramebufferStatus, lookup, "glCheckFramebufferStatus");
    fbo &= Load(ext.glFramebufferRenderbuffer, lookup, "glFramebufferRenderbuffer");
    fbo &= Load(ext.glDeleteFramebuffers, lookup, "glDeleteFramebuffers");
    bool rest = true;
    rest &= Load(ext.glGenBuffers, lookup, "glGenBuffers");
    rest &= Load(ext.glBindBuffer, lookup, "glBindBuffer");
    rest &= Load(ext.glBufferData, lookup, "glBufferData");
    rest &= Load(ext.glDeleteBuffers, lookup, "glDeleteBuffers");
    rest &= Load(ext.glVertexAttribPointer, lookup, "glVertexAttribPointer");
    rest &= Load(ext.glBindVertexArray, lookup, "glBindVertexArray");
    rest &= Load(ext.glDeleteVertexArrays, lookup, "glDeleteVertexArrays");
    rest &= Load(ext.glGenVertexArrays, lookup, "glGenVertexArrays");
    rest &= Load(ext.glEnableVertexAttribArray, lookup, "glEnableVertexAttribArray");
    rest &= Load(ext.glBindAttribLocation, lookup, "glBindAttribLocation");
    rest &= Load(ext.glDisableVertexAttribArray, lookup, "glDisableVertexAttribArray");
    rest &= Load(ext.glCreateShader, lookup, "glCreateShader");
    rest &= Load(ext.glDeleteShader, lookup, "glDeleteShader");
    rest &= Load(ext.glShaderSource, lookup, "glShaderSource");
    rest &= Load(ext.glCompileShader, lookup, "glCompileShader");
    rest &= Load(ext.glGetShaderiv, lookup, "glGetShaderiv");
    rest &= Load(ext.glCreateProgram, lookup, "glCreateProgram");
    rest &= Load(ext.glDeleteProgram, lookup, "glDeleteProgram");
    rest &= Load(ext.glUseProgram, lookup, "glUseProgram");
    rest &= Load(ext.glAttachShader, lookup, "glAttachShader");
    rest &= Load(ext.glDetachShader, lookup, "glDetachShader");
    rest &= Load(ext.glLinkProgram, lookup, "glLinkProgram");
    rest &= Load(ext.glGetProgramiv, lookup, "glGetProgramiv");
    rest &= Load(ext.glGetShaderInfoLog, lookup, "glGetShaderInfoLog");
    rest &= Load(ext.glGetProgramInfoLog, lookup, "glGetProgramInfoLog");
    rest &= Load(ext.glGetUniformLocation, lookup, "glGetUniformLocation");
    rest &= Load(ext.glUniform1i, lookup, "glUniform1i");
    rest &= Load(ext.glUniformMatrix4fv, lookup, "glUniformMatrix4fv");
    rest &= Load(ext.glDrawElementsBaseVertex, lookup, "glDrawElementsBaseVertex");
    // The fixed pipeline is also forced here, so no framebuffer never comes with shaders.
    if (!fbo) {
        ext.HasFbo = false;
        ext.FixedPipe = true;
    }
    // HasFbo stays true here. For example, a driver lacking only glDrawElementsBaseVertex renders
    // into a framebuffer object with the fixed pipeline.
    if (!rest) ext.FixedPipe = true;
}
