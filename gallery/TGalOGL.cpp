/*
 * Draws the gallery with OpenGL into an off-screen target (a framebuffer object, or a pbuffer when
 * none can be made) and copies each frame into the core's GalleryImg. StartEngine runs
 * InitShaders, then InitGLState. InitShaders falls back to the fixed pipeline when the framebuffer
 * is incomplete or a shader does not compile. BuildMeshes uploads the room's batches, and each
 * hung picture's batches are refilled lazily when its GeometryVersion moves on. DrawAndReadBack
 * clears, draws surfaces, borders, doors and pictures in that order, then reads the pixels back.
 * Every path that touches GL first makes the core's context current and does nothing when it
 * cannot.
 */
#include "gallery/TGalOGL.h"

#include <cstring>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "gallery/gallery_pictures.h"
#include "gallery/mesh_textures.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "platform/gl_context.h"

namespace {

// Size of the shared buffer that receives shader compile and link logs.
constexpr int kInfoLogBytes = 512;

// Appends the colour as three floats and drops alpha: 0xFF804020 gives about 0.502, 0.251 and
// 0.125.
void PushColour(std::vector<float>& out, uint32_t argb) {
    out.push_back(float((argb >> 16) & 0xFF) / 255.0f);
    out.push_back(float((argb >> 8) & 0xFF) / 255.0f);
    out.push_back(float(argb & 0xFF) / 255.0f);
}

}  // namespace

// Built once on first call; the attribute locations 0, 1 and 2 match the attribute indices and
// sizes (3, 2, 3) that Upload gives its buffers.
const TGalOGL::ShaderTexts& TGalOGL::DefaultShaders() {
    static const ShaderTexts texts{
        "#version 330\n"
        "layout(location=0) in vec3 pos;\n"
        "layout(location=1) in vec2 tex;\n"
        "layout(location=2) in vec3 col;\n"
        "uniform mat4 prjmtx;\n"
        "uniform mat4 modmtx;\n"
        "out vec2 thetex;\n"
        "out vec4 thecol;\n"
        "void main()\n"
        "{\n"
        "  gl_Position = prjmtx * modmtx * vec4(pos, 1.0f);\n"
        "    thetex = tex;\n"
        "  thecol = vec4(col, 1.0f);\n"
        "}\n",
        "#version 330\n"
        "uniform int dotex;\n"
        "in vec2 thetex;\n"
        "in vec4 thecol;\n"
        "out vec4 outcol;\n"
        "uniform sampler2D texpix;\n"
        "void main()\n"
        "{\n"
        "  if (dotex > 0)\n"
        "    outcol = texture(texpix, thetex) * thecol;\n"
        "  else\n"
        "    outcol = thecol;\n"
        "}\n"};
    return texts;
}

// A picture with its textures and the buffers of its photo, frame parts, stand and caption.
struct TGalOGL::GlPict : TGalPict {
    // Shared pointers, so a texture can be held by more than one picture at a time.
    std::shared_ptr<TGalTex> photoTex, cornerTex, sideTex;
    std::unique_ptr<TGalTex> captionTex;
    GpuBatch photo, corners, bars, stand, caption;
    // Compared with GeometryVersion in DrawPictures; 0 means nothing is uploaded yet.
    int uploadedVersion = 0;
};

TGalOGL::TGalOGL(WId window, TAppCore* core, TAlbum* album, GlProcLookup lookup, ShaderTexts shaders)
    : TGallery(window, core, album, gallery::Axes::OpenGL), m_lookup(std::move(lookup)), m_shaders(std::move(shaders)) {}

// GL objects can only be deleted with the context current; when it cannot be made current they are
// left alone.
TGalOGL::~TGalOGL() {
    if (m_core->GlCtx && m_core->GlCtx->MakeCurrent()) {
        FreePictures(true);
        ReleaseProgram();
        ReleaseFramebuffer();
    }
}

TGalOGL::Path TGalOGL::CurrentPath() const {
    // Without loaded extensions there is no engine. The framebuffer check comes before the
    // pipeline check.
    if (!m_ext) return Path::None;
    if (!m_ext->HasFbo) return Path::FixedWithoutFramebuffer;
    return m_ext->FixedPipe ? Path::FixedWithFramebuffer : Path::Shaders;
}

// Keeps the reason for the caller to show and returns false, so a failing step can end with return
// Fail(...).
bool TGalOGL::Fail(const QString& why) {
    m_failure = why;
    return false;
}

bool TGalOGL::StartEngine() {
    m_failure.clear();
    // Objects from an earlier start belong to the old extension table and must go before
    // InitShaders replaces it.
    if (m_core->GlCtx && m_core->GlCtx->MakeCurrent()) FreePictures(true);
    if (InitShaders() && InitGLState()) return true;
    if (m_core->GlCtx && m_core->GlCtx->MakeCurrent()) {
        FreePictures(true);
        ReleaseProgram();
        ReleaseFramebuffer();
    }
    // With m_ext gone, CurrentPath reports None and the GL entry points return early.
    m_ext.reset();
    return false;
}

void TGalOGL::ReleaseProgram() {
    if (!m_ext) return;
    // A program in use outlives its deletion; the next renderer on the context may draw fixed.
    if (m_ext->glUseProgram) m_ext->glUseProgram(0);
    if (m_program) {
        if (m_vertexShader) m_ext->glDetachShader(m_program, m_vertexShader);
        if (m_fragmentShader) m_ext->glDetachShader(m_program, m_fragmentShader);
        // Shaders are detached before the program is deleted so that deleting them below frees
        // them at once.
        m_ext->glDeleteProgram(m_program);
    }
    if (m_vertexShader) m_ext->glDeleteShader(m_vertexShader);
    if (m_fragmentShader) m_ext->glDeleteShader(m_fragmentShader);
    // Zeroed names make a second call a no-op apart from unbinding the program.
    m_program = m_vertexShader = m_fragmentShader = 0;
}

void TGalOGL::ReleaseFramebuffer() {
    if (!m_ext || !m_ext->HasFbo) return;
    // Rebinds the default framebuffer before deleting, so later drawing does not go to a deleted
    // object.
    m_ext->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (m_core->GlFbo) m_ext->glDeleteFramebuffers(1, &m_core->GlFbo);
    if (m_colourRb) m_ext->glDeleteRenderbuffers(1, &m_colourRb);
    if (m_depthRb) m_ext->glDeleteRenderbuffers(1, &m_depthRb);
    // The framebuffer name lives on the core and is cleared there too.
    m_core->GlFbo = m_colourRb = m_depthRb = 0;
}

bool TGalOGL::StoreRenderbuffers() {
    // A zero-sized render area still gets 1×1 storage, since zero-sized renderbuffers cannot make
    // a complete framebuffer.
    const int w = std::max(1, m_renderW), h = std::max(1, m_renderH);
    // GL_RGBA8: a BGRA internal format is no colour-renderable format and leaves the framebuffer
    // incomplete.
    m_ext->glBindRenderbuffer(GL_RENDERBUFFER, m_colourRb);
    m_ext->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    m_ext->glBindRenderbuffer(GL_RENDERBUFFER, m_depthRb);
    m_ext->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    m_ext->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Attached only now: a renderbuffer name becomes an object when first bound, and one attached
    // before is refused, which leaves a framebuffer that is complete without its depth buffer.
    m_ext->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colourRb);
    m_ext->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRb);
    // Used both at start and by RecoverEngine to resize; true only for a complete framebuffer.
    return m_ext->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool TGalOGL::InitShaders() {
    // The old program must be released through the old extension table before that table is
    // replaced.
    if (m_ext) {
        ReleaseProgram();
        m_ext.reset();
    }
    // Context creation failure keeps the core's own message.
    if (!m_core->MakeGLContext()) return Fail(m_core->GlFailure);
    m_ext = std::make_unique<TGlExt>();
    platform::GlContext* context = m_core->GlCtx.get();
    // A caller-given lookup wins; otherwise entry points come from the current context.
    LoadGlExtensions(*m_ext, m_lookup ? m_lookup : GlProcLookup([context](const char* name) {
        return context->ProcAddress(name);
    }));

    if (m_ext->HasFbo) {
        m_ext->glGenFramebuffers(1, &m_core->GlFbo);
        m_ext->glBindFramebuffer(GL_FRAMEBUFFER, m_core->GlFbo);
        m_ext->glGenRenderbuffers(1, &m_colourRb);
        m_ext->glGenRenderbuffers(1, &m_depthRb);
        // An incomplete framebuffer is not fatal: without a framebuffer object InitGLState renders
        // into a pbuffer, and the fixed pipeline is used.
        if (!StoreRenderbuffers()) {
            ReleaseFramebuffer();
            m_ext->FixedPipe = true;
            m_ext->HasFbo = false;
            return true;
        }
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    // The fixed pipeline needs no shaders; the remaining steps build the program.
    if (m_ext->FixedPipe) return true;

    char log[kInfoLogBytes] = {};
    // Creates the shader into the given name, so a failed one is still released by ReleaseProgram.
    auto compile = [&](GLenum type, const std::string& text, GLuint& shader) {
        shader = m_ext->glCreateShader(type);
        const char* source = text.c_str();
        m_ext->glShaderSource(shader, 1, &source, nullptr);
        m_ext->glCompileShader(shader);
        GLint ok = 0;
        m_ext->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok) return true;
        m_ext->glGetShaderInfoLog(shader, kInfoLogBytes, nullptr, log);
        return false;
    };
    // A shader that does not compile leaves the fixed pipeline; one that does not link fails.
    if (!compile(GL_VERTEX_SHADER, m_shaders.vertex, m_vertexShader) ||
        !compile(GL_FRAGMENT_SHADER, m_shaders.fragment, m_fragmentShader)) {
        ReleaseProgram();
        m_ext->FixedPipe = true;
        return true;
    }
    m_program = m_ext->glCreateProgram();
    m_ext->glAttachShader(m_program, m_vertexShader);
    m_ext->glAttachShader(m_program, m_fragmentShader);
    m_ext->glLinkProgram(m_program);
    GLint linked = 0;
    m_ext->glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        m_ext->glGetProgramInfoLog(m_program, kInfoLogBytes, nullptr, log);
        return Fail(QStringLiteral("the gallery's shader program does not link: ") + QString::fromUtf8(log).trimmed());
    }
    // The program is made current before the uniform locations are looked up and used. The
    // texturing switch's location is kept in the extension table for DrawBatch.
    m_ext->glUseProgram(m_program);
    m_ext->DotexLoc = m_ext->glGetUniformLocation(m_program, "dotex");
    m_prjLoc = m_ext->glGetUniformLocation(m_program, "prjmtx");
    m_modLoc = m_ext->glGetUniformLocation(m_program, "modmtx");
    return true;
}

bool TGalOGL::InitGLState() {
    // Only the pbuffer path needs a surface here; with a framebuffer object the targets were bound
    // in InitShaders.
    if (!m_ext->HasFbo) {
        std::string why;
        if (!m_core->GlCtx->UsePbuffer(std::max(1, m_renderW), std::max(1, m_renderH), why))
            return Fail(QString::fromStdString(why));
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }
    glClearColor(0, 0, 0, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    // Four-byte row alignment matches the DIB padding ReadBack writes into. A 5-pixel row of 15
    // bytes is read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glEnable(GL_TEXTURE_2D);
    // Quality levels 3 and up ask for the best perspective and line quality.
    if (m_core->GalOpts.Quality() > 2) {
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    }
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    m_bgra = platform::HasExtensionName(extensions, "GL_EXT_bgra");
    // Mirrored repeat is used when either extension is listed; otherwise textures wrap plainly.
    m_wrap = platform::HasExtensionName(extensions, "GL_ARB_texture_mirrored_repeat") ||
                     platform::HasExtensionName(extensions, "GL_IBM_texture_mirrored_repeat")
                 ? GL_MIRRORED_REPEAT
                 : GL_REPEAT;
    // The frame width option is in hundredths: 150 gives a frame scale of 1.5.
    m_core->FrameScale = float(m_album->Opts.FrameWidth()) * 0.01f;
    return true;
}

// Restores the render target at the current render size: new renderbuffer storage with a
// framebuffer object, otherwise a new pbuffer.
bool TGalOGL::RecoverEngine() {
    if (!m_ext || !m_core->GlCtx || !m_core->GlCtx->MakeCurrent()) return false;
    if (m_ext->HasFbo) return StoreRenderbuffers();
    std::string why;
    if (!m_core->GlCtx->UsePbuffer(std::max(1, m_renderW), std::max(1, m_renderH), why)) return Fail(QString::fromStdString(why));
    return true;
}

void TGalOGL::HandOverProjection() {
    if (!m_ext) return;
    glViewport(0, 0, m_renderW, m_renderH);
    glDepthRange(0, 1);
    const gallery::Mat4 projection = DepthFilling(Projection(), FarPlane);
    // The fixed pipeline loads the projection, then returns to the model-view matrix, which
    // DrawAndReadBack's glLoadMatrixf targets.
    if (m_ext->FixedPipe) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.data());
        glMatrixMode(GL_MODELVIEW);
    } else {
        m_ext->glUniformMatrix4fv(m_prjLoc, 1, GL_FALSE, projection.data());
    }
}

gallery::Mat4 TGalOGL::DepthFilling(const gallery::Mat4& projection, float farZ) {
    // The gallery's projection keeps depth between 0 and about near/far of w, as Direct3D clips
    // it. OpenGL clips depth to -w..w instead, which would draw what lies up to a unit behind the
    // eye, and squeezes the band into a sliver of the depth buffer around 0.5, too thin to keep a
    // picture in front of the wall it hangs on. Stretching the band over -w..w clips at the near
    // and far planes and gives depth the whole buffer; the order of depths stays.
    // Row-vector rows first, so column 2 yields depth and column 3 w.
    auto at = [&projection](int r, int c) { return projection[size_t(r * 4 + c)]; };
    // The depth over w at the far plane, from column 2 (depth) and column 3 (w) applied to a point
    // at depth farZ.
    const float band = (farZ * at(2, 2) + at(3, 2)) / (farZ * at(2, 3) + at(3, 3));
    // A non-positive band, or NaN from a zero w, leaves the matrix as it is.
    if (!(band > 0)) return projection;
    gallery::Mat4 out = projection;
    // New depth is 2·d/band − w. With band 0.01, d = 0 gives −w and d = 0.01·w gives +w, so
    // 0..band of w fills −w..w.
    for (int r = 0; r < 4; ++r) out[size_t(r * 4 + 2)] = 2 * at(r, 2) / band - at(r, 3);
    return out;
}

std::unique_ptr<TGalTex> TGalOGL::MakeTexture(const OrbImgUt::TDibImg* bitmap, char kind) {
    auto tex = std::make_unique<TGalTex>(m_album, m_core, m_bgra, m_wrap);
    // An image that cannot be set yields no texture rather than an empty one.
    if (!tex->SetImage(bitmap, kind)) return nullptr;
    return tex;
}

bool TGalOGL::HasMeshes() const {
    // Ready only when all three surfaces (ceiling, walls, floor) hold vertices.
    for (const GpuBatch& b : m_surfaces)
        if (b.pos.empty()) return false;
    return true;
}

bool TGalOGL::BuildMeshes() {
    if (!m_ext || !m_core->GlCtx || !m_core->GlCtx->MakeCurrent()) return false;
    GalMeshLooks looks;
    auto make = [this](const OrbImgUt::TDibImg* bitmap, char kind) { return MakeTexture(bitmap, kind); };
    // Textures come first because Upload keeps a pointer to each batch's texture.
    if (!MakeMeshTextures(*m_album, *m_core, RoleShift, make, m_surfaceTex, m_doorTex, m_borderTex, looks)) return false;
    const bool borders = m_album->Opts.ShowBorders();
    const GalMeshes meshes = BuildGalleryMeshes(*this, borders, looks, m_core->Rng());
    for (size_t i = 0; i < 3; ++i) Upload(m_surfaces[i], {&meshes.surfaces[i]}, m_surfaceTex[i].get());
    // Both border sets and the door borders share one batch and the border texture.
    Upload(m_borders, {&meshes.bordersA, &meshes.bordersB, &meshes.doorBorders}, m_borderTex.get());
    // The two doors share one index count: each is one quad of the door batch.
    GalBatch door[2];
    // Door i takes vertices 4i to 4i+3 as a single fan, so the door batch must hold at least eight
    // vertices.
    for (size_t i = 0; i < 2; ++i) {
        door[i].kind = 1;
        door[i].runs = 1;
        door[i].vertices.assign(meshes.doors.vertices.begin() + 4 * long(i),
                                meshes.doors.vertices.begin() + 4 * long(i + 1));
        Upload(m_doors[i], {&door[i]}, m_doorTex[i].get());
    }
    m_meshesReady = true;
    return true;
}

void TGalOGL::Upload(GpuBatch& gpu, const std::vector<const GalBatch*>& parts, TGalTex* tex) {
    // Old GL names are deleted first, so a batch can be uploaded again in place.
    FreeBatch(gpu);
    gpu.tex = tex;
    for (const GalBatch* part : parts) {
        // Offsets this part's indices past the vertices already stored. After a 4-vertex part, the
        // next part's index 0 becomes 4. Indices are 16-bit, so a batch holds at most 65536
        // vertices.
        const uint16_t base = uint16_t(gpu.pos.size() / 3);
        for (const GalVertex& v : part->vertices) {
            gpu.pos.insert(gpu.pos.end(), {v.x, v.y, v.z});
            gpu.uv.insert(gpu.uv.end(), {v.u, v.v});
            PushColour(gpu.col, v.argb);
        }
        for (uint16_t i : part->TriangleIndices()) gpu.idx.push_back(uint16_t(base + i));
    }
    // The fixed pipeline draws from these client-side arrays; the shader path copies them into
    // buffers but keeps the arrays, which HasMeshes checks.
    if (m_ext->FixedPipe || gpu.idx.empty()) return;
    m_ext->glGenVertexArrays(1, &gpu.vao);
    m_ext->glBindVertexArray(gpu.vao);
    m_ext->glGenBuffers(4, gpu.buffers.data());
    const std::vector<float>* arrays[3] = {&gpu.pos, &gpu.uv, &gpu.col};
    const GLint sizes[3] = {3, 2, 3};
    // Buffers 0 to 2 feed attributes 0 to 2 (position, texture coordinate, colour); buffer 3 holds
    // the indices.
    for (GLuint a = 0; a < 3; ++a) {
        m_ext->glBindBuffer(GL_ARRAY_BUFFER, gpu.buffers[a]);
        m_ext->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(arrays[a]->size() * sizeof(float)), arrays[a]->data(),
                            GL_STATIC_DRAW);
        m_ext->glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, 0, nullptr);
        m_ext->glEnableVertexAttribArray(a);
    }
    m_ext->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.buffers[3]);
    m_ext->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(gpu.idx.size() * sizeof(uint16_t)), gpu.idx.data(),
                        GL_STATIC_DRAW);
    // The vertex array is unbound before the element buffer, because the element binding is stored
    // in the vertex array and unbinding it first would detach the indices.
    m_ext->glBindVertexArray(0);
    m_ext->glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_ext->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TGalOGL::FreeBatch(GpuBatch& gpu) {
    // Without an extension table, only the client-side data is cleared.
    if (m_ext && gpu.vao) m_ext->glDeleteVertexArrays(1, &gpu.vao);
    if (m_ext && gpu.buffers[0]) m_ext->glDeleteBuffers(4, gpu.buffers.data());
    gpu = GpuBatch{};
}

void TGalOGL::FreePictures(bool all) {
    // Cleared even when the context cannot be made current, so the meshes are rebuilt later.
    m_meshesReady = false;
    if (!m_core->GlCtx || !m_core->GlCtx->MakeCurrent()) return;
    // Only a full free also drops each picture's textures; the room's batches and textures always
    // go.
    if (all)
        for (auto& p : Pictures) FreePicture(static_cast<GlPict&>(*p), true);
    for (GpuBatch& b : m_surfaces) FreeBatch(b);
    FreeBatch(m_borders);
    for (GpuBatch& b : m_doors) FreeBatch(b);
    for (auto& t : m_surfaceTex) t.reset();
    for (auto& t : m_doorTex) t.reset();
    m_borderTex.reset();
}

// texturing mirrors the shader's dotex uniform so it is set only when it changes. A textured batch
// turns it on; an untextured one turns it off only when switchOff is true.
void TGalOGL::DrawBatch(const GpuBatch& gpu, bool& texturing, bool switchOff) {
    if (gpu.idx.empty()) return;
    glBindTexture(GL_TEXTURE_2D, gpu.tex ? gpu.tex->Name() : 0);
    // The fixed pipeline draws from client arrays, with the colour modulating the bound texture.
    if (m_ext->FixedPipe) {
        glVertexPointer(3, GL_FLOAT, 0, gpu.pos.data());
        glTexCoordPointer(2, GL_FLOAT, 0, gpu.uv.data());
        glColorPointer(3, GL_FLOAT, 0, gpu.col.data());
        glDrawElements(GL_TRIANGLES, GLsizei(gpu.idx.size()), GL_UNSIGNED_SHORT, gpu.idx.data());
        return;
    }
    if (gpu.tex != nullptr && !texturing) m_ext->glUniform1i(m_ext->DotexLoc, 1);
    if (gpu.tex != nullptr) texturing = true;
    else if (switchOff && texturing) {
        m_ext->glUniform1i(m_ext->DotexLoc, 0);
        texturing = false;
    }
    m_ext->glBindVertexArray(gpu.vao);
    glDrawElements(GL_TRIANGLES, GLsizei(gpu.idx.size()), GL_UNSIGNED_SHORT, nullptr);
    m_ext->glBindVertexArray(0);
}

bool TGalOGL::DrawAndReadBack() {
    if (!m_ext || !m_core->GlCtx || !m_core->GlCtx->MakeCurrent()) return false;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const bool borders = m_album->Opts.ShowBorders();
    // Starts true to match dotex being set to 1 just below.
    bool texturing = true;
    if (m_ext->FixedPipe) {
        glLoadMatrixf(View().data());
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
    } else {
        m_ext->glUniformMatrix4fv(m_modLoc, 1, GL_FALSE, View().data());
        m_ext->glUniform1i(m_ext->DotexLoc, 1);
    }
    for (const GpuBatch& b : m_surfaces) DrawBatch(b, texturing);
    if (borders) DrawBatch(m_borders, texturing);
    // An untextured door keeps the texturing switch as the batch before it left it.
    for (const GpuBatch& b : m_doors) DrawBatch(b, texturing, false);
    // Only the first HungCount pictures are drawn, bounded by the list size.
    for (int i = 0; i < HungCount && i < int(Pictures.size()); ++i) {
        GlPict& p = static_cast<GlPict&>(*Pictures[size_t(i)]);
        // Captions are built when first needed; a failed build is tried again next frame.
        if (m_showTitles && (!p.CaptionReady || !p.captionTex)) MakeCaptionTexture(p, Style, MaxZ);
        DrawPictures(p, m_showTitles, texturing);
    }
    if (m_ext->FixedPipe) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    } else if (!texturing) {
        m_ext->glUniform1i(m_ext->DotexLoc, 1);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Flushed so the drawing is submitted before the pixels are read back.
    glFlush();
    ReadBack();
    return true;
}

void TGalOGL::ReadBack() {
    OrbImgUt::TDibImg* img = m_core->GalleryImg.get();
    // Reads only into an image of exactly the render size; otherwise the frame is not copied.
    if (!img || !img->HasPixels() || img->Width() != m_renderW || img->Height() != m_renderH) return;
    // Rows arrive bottom row first, padded to 4 bytes: the layout of the bottom-up DIB.
    if (m_ext->HasFbo || m_bgra) {
        // BGR is available with a framebuffer object or the bgra extension and matches the DIB's
        // byte order directly.
        glReadPixels(0, 0, m_renderW, m_renderH, GL_BGR, GL_UNSIGNED_BYTE, img->Pixels());
        return;
    }
    glReadPixels(0, 0, m_renderW, m_renderH, GL_RGB, GL_UNSIGNED_BYTE, img->Pixels());
    // Plain RGB comes back with red first, so red and blue are swapped in each pixel; row padding
    // is skipped through Row(r).
    for (int r = 0; r < m_renderH; ++r) {
        uint8_t* p = img->Row(r);
        for (int c = 0; c < m_renderW; ++c, p += 3) std::swap(p[0], p[2]);
    }
}

std::unique_ptr<TGalPict> TGalOGL::NewPicture() { return std::make_unique<GlPict>(); }

// Frees the buffers always and the textures only on request.
void TGalOGL::FreePicture(GlPict& pict, bool textures) {
    for (GpuBatch* b : {&pict.photo, &pict.corners, &pict.bars, &pict.stand, &pict.caption}) FreeBatch(*b);
    // Resetting the version makes DrawPictures upload any nonzero GeometryVersion afresh; the
    // caption is rebuilt on its next draw.
    pict.uploadedVersion = 0;
    pict.CaptionReady = false;
    if (!textures) return;
    pict.photoTex.reset();
    pict.cornerTex.reset();
    pict.sideTex.reset();
    pict.captionTex.reset();
    pict.Changed = true;
}

// Only the photo texture is dropped; frame and caption textures stay for reuse.
void TGalOGL::FreePictureTextures(TGalPict& pict) {
    if (!m_core->GlCtx || !m_core->GlCtx->MakeCurrent()) return;
    GlPict& p = static_cast<GlPict&>(pict);
    FreePicture(p, false);
    p.photoTex.reset();
    p.Changed = true;
}

TexPixelsMaker TGalOGL::PhotoPixelsMaker(int side) const {
    const int quality = m_core->GalOpts.Quality();
    // The side, quality and byte order are captured by value, so the maker does not read the
    // renderer's state when it runs.
    return [side, quality, bgra = m_bgra](const OrbImgUt::TDibImg& photo) {
        return MakeGlPhotoPixels(photo, side, quality, bgra);
    };
}

bool TGalOGL::MakePictureTextures(TGalPict& pict, HangingPhoto photo) {
    if (!m_ext || !m_core->GlCtx || !m_core->GlCtx->MakeCurrent()) return false;
    GlPict& p = static_cast<GlPict&>(pict);
    // The picture's buffers go first; they are refilled at the next draw.
    FreePicture(p, false);
    auto make = [this] { return std::make_shared<TGalTex>(m_album, m_core, m_bgra, m_wrap); };
    return GivePictureTextures(*m_core, p, static_cast<const GlPict*>(HungTwin(p)), photo, PhotoTextureSide(),
                               m_framePieces, make, false);
}

void TGalOGL::MakeCaptionTexture(GlPict& pict, int style, float radius) {
    OrbImgUt::TDibImg img;
    if (!CaptionBitmap(pict, img)) return;
    // The texture object is made once and its image replaced on later calls.
    if (!pict.captionTex) pict.captionTex = std::make_unique<TGalTex>(m_album, m_core, m_bgra, m_wrap);
    const TexFit fit = gallery::CaptionFit(img.Width(), img.Height(), m_core->GalOpts.HalfTexSize());
    // On failure CaptionReady stays false, so the caption is tried again next frame.
    if (!pict.captionTex->SetCaption(&img, fit)) return;
    GalBatch quad = gallery::BuildCaption(pict.Place, pict.PhotoCorners, style, radius, DoorGap, m_core->FrameScale,
                                          fit);
    gallery::MirrorHeights(quad);
    Upload(pict.caption, {&quad}, pict.captionTex.get());
    pict.CaptionReady = true;
}

void TGalOGL::DrawPictures(GlPict& p, bool titles, bool& texturing) {
    // Buffers are refilled only when the geometry has moved on since the last upload.
    if (p.uploadedVersion != p.GeometryVersion) {
        Upload(p.photo, {&p.Photo}, p.photoTex.get());
        // Frame pieces carry textures only when FramesTextured is set; otherwise they draw in
        // their vertex colours.
        Upload(p.corners, {&p.Corners}, p.FramesTextured ? p.cornerTex.get() : nullptr);
        Upload(p.bars, {&p.Bars}, p.FramesTextured ? p.sideTex.get() : nullptr);
        Upload(p.stand, {&p.Stand}, nullptr);
        p.uploadedVersion = p.GeometryVersion;
    }
    // Frames are drawn before the stand, photo and caption.
    if (m_album->Opts.ShowFrames()) {
        DrawBatch(p.corners, texturing);
        DrawBatch(p.bars, texturing);
    }
    // The stand is drawn only for a picture placed on side 's'.
    if (p.Place.side == 's') DrawBatch(p.stand, texturing);
    if (p.photoTex) DrawBatch(p.photo, texturing);
    if (titles && p.CaptionReady && p.captionTex) DrawBatch(p.caption, texturing);
}
