#pragma once
// The OpenGL renderer: draws the gallery off screen on the core's EGL context and reads every
// frame back into the core's GalleryImg. It prefers a framebuffer object with GLSL 330 shaders,
// falls back to the fixed-function pipeline when entry points or a shader compile are missing,
// and without a usable framebuffer object draws into a pbuffer of the render size.
#include <QString>
#include <array>
#include <memory>
#include <string>

#include "gallery/TGallery.h"
#include "gallery/TGalTex.h"
#include "gallery/TGlExt.h"
#include "gallery/gallery_meshes.h"
#include "gallery/picture_textures.h"

class TGalOGL : public TGallery {
public:
    enum class Path { None, Shaders, FixedWithFramebuffer, FixedWithoutFramebuffer };
    struct ShaderTexts {
        std::string vertex, fragment;
    };
    // The program's own shaders.
    static const ShaderTexts& DefaultShaders();

    // lookup finds the entry points (empty: the context's own); tests pass a filtered one and
    // shaders of their own.
    TGalOGL(WId window, TAppCore* core, TAlbum* album, GlProcLookup lookup = {},
            ShaderTexts shaders = DefaultShaders());
    ~TGalOGL() override;

    Path CurrentPath() const;
    // Why the last start failed; empty after a successful one.
    const QString& StartFailure() const { return m_failure; }

protected:
    bool StartEngine() override;
    bool RecoverEngine() override;
    void HandOverProjection() override;
    // The projection as OpenGL takes it: the gallery's depth band from 0 at the near plane to the
    // far plane stretched over OpenGL's clip range.
    static gallery::Mat4 DepthFilling(const gallery::Mat4& projection, float farZ);
    bool CanDraw() const override { return m_meshesReady; }
    bool DrawAndReadBack() override;
    void FreePictures(bool all) override;
    bool BuildMeshes() override;
    bool HasMeshes() const override;
    std::unique_ptr<TGalPict> NewPicture() override;
    bool MakePictureTextures(TGalPict& pict, HangingPhoto photo) override;
    TexPixelsMaker PhotoPixelsMaker(int side) const override;
    void FreePictureTextures(TGalPict& pict) override;

private:
    // One batch as OpenGL draws it: arrays in client memory and, on the shader path, buffers.
    struct GpuBatch {
        std::vector<float> pos, uv, col;
        std::vector<uint16_t> idx;
        GLuint vao = 0;
        std::array<GLuint, 4> buffers{};  // positions, texture coordinates, colours, indices
        TGalTex* tex = nullptr;
    };

    struct GlPict;

    // Releases the picture's buffers, and its textures with textures.
    void FreePicture(GlPict& pict, bool textures);
    // The caption texture and quad from the picture's title.
    void MakeCaptionTexture(GlPict& pict, int style, float radius);
    void DrawPictures(GlPict& pict, bool titles, bool& texturing);

    bool InitShaders();
    bool InitGLState();
    void ReleaseProgram();
    void ReleaseFramebuffer();
    bool StoreRenderbuffers();
    bool Fail(const QString& why);
    std::unique_ptr<TGalTex> MakeTexture(const OrbImgUt::TDibImg* bitmap, char kind);
    void Upload(GpuBatch& gpu, const std::vector<const GalBatch*>& parts, TGalTex* tex);
    void FreeBatch(GpuBatch& gpu);
    // Draws one batch; texturing follows the shader's switch, which an untextured batch turns
    // off only with switchOff.
    void DrawBatch(const GpuBatch& gpu, bool& texturing, bool switchOff = true);
    void ReadBack();

    GlProcLookup m_lookup;
    ShaderTexts m_shaders;
    std::unique_ptr<TGlExt> m_ext;
    GLuint m_colourRb = 0, m_depthRb = 0;
    GLuint m_vertexShader = 0, m_fragmentShader = 0, m_program = 0;
    GLint m_prjLoc = -1, m_modLoc = -1;
    bool m_bgra = false;
    GLenum m_wrap = GL_REPEAT;
    bool m_meshesReady = false;
    QString m_failure;

    std::array<GpuBatch, 3> m_surfaces;
    GpuBatch m_borders;
    std::array<GpuBatch, 2> m_doors;
    std::array<std::unique_ptr<TGalTex>, 3> m_surfaceTex;
    std::array<std::unique_ptr<TGalTex>, 2> m_doorTex;
    std::unique_ptr<TGalTex> m_borderTex;
    FramePieceTextures<TGalTex> m_framePieces;
};
