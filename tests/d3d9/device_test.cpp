// The device's life: loss and reset as tests script them, and the calls it refuses.
#include "tests/d3d9/d3d9_test_util.h"

#include "d3d9/d3d9_resources.h"

namespace {

// What one call of the script answers.
enum class Call { Test, Reset };
// One call of a script and the HRESULT it must answer; the steps of a case run in order against a
// device lost through D3D9LoseDevice.
struct Step {
    Call call;
    HRESULT result;
};

}  // namespace

// Each case starts from a working device, loses it with the case's D3D9Loss, then replays its
// steps, and afterwards leaves the device working again so that the next case starts the same way.
TEST_F(D3d9Device, LossRunsLostThenNotResetThenResetDecides) {
    struct Case {
        const char* name;
        D3D9Loss loss;
        std::vector<Step> steps;
    };
    // As the cases script it, the first field of D3D9Loss counts the TestCooperativeLevel calls
    // that answer D3DERR_DEVICELOST before they answer D3DERR_DEVICENOTRESET, and Reset does not
    // count toward it: in "restored", {2, D3D_OK} gives lost, lost, then not reset. Once the
    // device is ready, Reset answers the second field; D3DERR_INVALIDCALL leaves it not reset, and
    // D3DERR_DEVICELOST starts the count again.
    const Case cases[] = {
        {"restored",
         {2, D3D_OK},
         {{Call::Test, D3DERR_DEVICELOST},
          {Call::Reset, D3DERR_DEVICELOST},
          {Call::Test, D3DERR_DEVICELOST},
          {Call::Test, D3DERR_DEVICENOTRESET},
          {Call::Test, D3DERR_DEVICENOTRESET},
          {Call::Reset, D3D_OK},
          {Call::Test, D3D_OK}}},
        {"ready at once", {0, D3D_OK}, {{Call::Test, D3DERR_DEVICENOTRESET}, {Call::Reset, D3D_OK}, {Call::Test, D3D_OK}}},
        {"reset refused",
         {1, D3DERR_INVALIDCALL},
         {{Call::Test, D3DERR_DEVICELOST},
          {Call::Test, D3DERR_DEVICENOTRESET},
          {Call::Reset, D3DERR_INVALIDCALL},
          {Call::Test, D3DERR_DEVICENOTRESET}}},
        {"lost again on reset",
         {1, D3DERR_DEVICELOST},
         {{Call::Test, D3DERR_DEVICELOST},
          {Call::Reset, D3DERR_DEVICELOST},
          {Call::Test, D3DERR_DEVICELOST},
          {Call::Test, D3DERR_DEVICENOTRESET},
          {Call::Reset, D3DERR_DEVICELOST},
          {Call::Test, D3DERR_DEVICELOST}}},
    };
    Open();
    // A failed ASSERT or GTEST_SKIP inside Open only returns from Open, so the test checks for one
    // here before it uses the device.
    if (HasFatalFailure() || IsSkipped()) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that starts from a device still lost would misread every step, so this checks the
        // reset at the end of the previous case.
        ASSERT_EQ(device->TestCooperativeLevel(), D3D_OK);
        ASSERT_EQ(D3D9LoseDevice(device.get(), c.loss), D3D_OK);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // Reset takes a writable pointer, so each call gets its own copy and params stays as
            // Open set it.
            D3DPRESENT_PARAMETERS p = params;
            const HRESULT hr = s.call == Call::Test ? device->TestCooperativeLevel() : device->Reset(&p);
            ASSERT_EQ(hr, s.result) << "step " << i;
        }
        // Leave the device working for the next case.
        D3DPRESENT_PARAMETERS p = params;
        // A loss of {0, D3D_OK} makes the device ready for a reset at once, whatever state the
        // case left it in, so the Reset below succeeds.
        ASSERT_EQ(D3D9LoseDevice(device.get(), {0, D3D_OK}), D3D_OK);
        ASSERT_EQ(device->Reset(&p), D3D_OK);
    }
}

// A reset brings a new back buffer of the new size as render target 0, and the states' defaults;
// a managed texture keeps its pixels.
TEST_F(D3d9Device, ResetRenewsTheBackBufferAndStatesButKeepsManagedTextures) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    // A managed texture made before the reset; its pixels must still be there when it is drawn
    // after the reset.
    Com<IDirect3DTexture9> tex = Solid(2, 1, OrbImgUt::Rgb(0, 255, 0));
    ASSERT_TRUE(tex);

    // Turning the depth test off here makes the later read of D3DZB_TRUE show that the reset
    // brought back the default.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    // Released before the reset, as Direct3D 9 asks of default-pool resources; a target of the new
    // size is made after it.
    target_.Reset();
    D3DPRESENT_PARAMETERS p = params;
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 24;
    ASSERT_EQ(device->Reset(&p), D3D_OK);

    Com<IDirect3DSurface9> back;
    ASSERT_EQ(device->GetRenderTarget(0, back.Out()), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 24u);
    D3DVIEWPORT9 vp;
    // The viewport follows the new back buffer; only its width is checked.
    ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, 32u);
    DWORD z = 0;
    ASSERT_EQ(device->GetRenderState(D3DRS_ZENABLE, &z), D3D_OK);
    EXPECT_EQ(z, DWORD(D3DZB_TRUE));

    ASSERT_EQ(device->CreateRenderTarget(32, 24, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, target_.Out(), nullptr),
              D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target_.get()), D3D_OK);
    // The reset brought lighting back on, and a lit quad with no lights comes out black, so
    // lighting must be turned off again.
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, tex.get()), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    // White diffuse under the default modulating stage leaves the texture's green.
    DrawFan(Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF));
    // (16, 12) is the middle of the 32 x 24 target.
    EXPECT_EQ(At(*ReadBack(), 16, 12), (Bgr{0, 255, 0}));
}

// A back buffer that was never drawn into gives back its storage when a target of the device's
// own takes over, and is made again when targeted anew; one drawn into keeps its pixels.
TEST_F(D3d9Device, AnUndrawnBackBufferGivesWayToTheTargetInUse) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    target_.Reset();
    D3DPRESENT_PARAMETERS p = params;
    // The reset gives a fresh back buffer that nothing has drawn into yet.
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(UINT(kSide), UINT(kSide), D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                         target_.Out(), nullptr),
              D3D_OK);
    Com<IDirect3DSurface9> back;
    ASSERT_EQ(device->GetRenderTarget(0, back.Out()), D3D_OK);
    // The cast reaches the layer's own surface so that the test can ask about its storage.
    auto* backSurface = dynamic_cast<d3d9::Surface*>(back.get());
    ASSERT_TRUE(backSurface);
    EXPECT_TRUE(backSurface->HasStorage());

    ASSERT_EQ(device->SetRenderTarget(0, target_.get()), D3D_OK);
    // Targeting the device's own render target frees the storage of the undrawn back buffer.
    EXPECT_FALSE(backSurface->HasStorage());

    ASSERT_EQ(device->SetRenderTarget(0, back.get()), D3D_OK);
    ASSERT_TRUE(backSurface->HasStorage());
    // Once cleared, the back buffer counts as drawn into.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target_.get()), D3D_OK);
    // A back buffer that has been drawn into keeps its storage after it stops being the target.
    EXPECT_TRUE(backSurface->HasStorage());
    Com<IDirect3DSurface9> copy;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(UINT(kSide), UINT(kSide), D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                  copy.Out(), nullptr),
              D3D_OK);
    // The back buffer can be read back even while it is not render target 0.
    ASSERT_EQ(device->GetRenderTargetData(back.get(), copy.get()), D3D_OK) << D3D9LastError();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pixel (7, 5): five pitches down and seven 4-byte pixels across. X8R8G8B8 lies in memory as
    // blue, green, red, then the unused byte, which is the order Bgr holds.
    const uint8_t* px = static_cast<const uint8_t*>(locked.pBits) + 5 * locked.Pitch + 7 * 4;
    EXPECT_EQ((Bgr{px[0], px[1], px[2]}), FromArgb(0xFFFF0000));
    copy->UnlockRect();
}

// A managed texture filled through locks: a discarding lock of a whole level does not fetch the
// texels OpenGL holds, PreLoad hands every written level to OpenGL at once and gives back their
// memory, and a later lock reads what was written.
TEST_F(D3d9Device, DiscardingLocksAndPreLoadFillATextureAtOnce) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    // Two levels, 4 x 4 and 2 x 2, painted red through their device contexts; each is given to
    // OpenGL as its context is released, so nothing is held afterwards.
    Com<IDirect3DTexture9> tex = Solid(4, 2, OrbImgUt::Rgb(0xFF, 0, 0));
    auto* texture = dynamic_cast<d3d9::Texture*>(tex.get());
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->HeldBytes(), 0u);
    const uint32_t colours[] = {0xFF00FF00, 0xFF0000FF};
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(tex->LockRect(level, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        auto* first = static_cast<uint8_t*>(locked.pBits);
        // Red in the first texel would mean that the discarding lock fetched the painted level.
        EXPECT_NE((Bgr{first[0], first[1], first[2]}), FromArgb(0xFFFF0000)) << "level " << level << " was read back";
        // Level 0 is 4 texels wide and level 1 is 2.
        const int side = 4 >> level;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                std::memcpy(first + y * locked.Pitch + x * 4, &colours[level], 4);
        ASSERT_EQ(tex->UnlockRect(level), D3D_OK);
    }
    // Levels written through locks stay in memory until something hands them to OpenGL.
    EXPECT_GT(texture->HeldBytes(), 0u);
    tex->PreLoad();
    EXPECT_EQ(texture->HeldBytes(), 0u);
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(tex->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The last texel is (3, 3) on level 0 and (1, 1) on level 1.
        const int last = (4 >> level) - 1;
        const uint8_t* px = static_cast<const uint8_t*>(locked.pBits) + last * locked.Pitch + last * 4;
        EXPECT_EQ((Bgr{px[0], px[1], px[2]}), FromArgb(colours[level])) << "level " << level;
        ASSERT_EQ(tex->UnlockRect(level), D3D_OK);
    }
}

// Textures of a format listed without device contexts refuse them; plain surfaces of that
// format, such as the read-back surface, still give them.
TEST_F(D3d9Device, DeviceContextsAndLocksExcludeEachOther) {
    D3D9Adapter adapter = D3D9DefaultAdapter();
    // The adapter is told that X8R8G8B8 has no device contexts, for textures of that format only.
    adapter.hal.formatsWithoutDC = {D3DFMT_X8R8G8B8};
    Open(adapter);
    if (HasFatalFailure() || IsSkipped()) return;
    Com<IDirect3DTexture9> tex;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, tex.Out(), nullptr), D3D_OK);
    Com<IDirect3DSurface9> level;
    ASSERT_EQ(tex->GetSurfaceLevel(0, level.Out()), D3D_OK);
    HDC dc = nullptr;
    EXPECT_EQ(level->GetDC(&dc), D3DERR_INVALIDCALL);
    EXPECT_EQ(dc, nullptr);
    Com<IDirect3DSurface9> plain;
    // This is the kind of surface ReadBack draws from, so it must still give a context in a listed
    // format.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, plain.Out(), nullptr), D3D_OK);
    ASSERT_EQ(plain->GetDC(&dc), D3D_OK);
    EXPECT_EQ(plain->ReleaseDC(dc), D3D_OK);

    // Out releases the old texture before the new one is made, and the old level goes the same way
    // at the next line.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex.Out(), nullptr), D3D_OK);
    ASSERT_EQ(tex->GetSurfaceLevel(0, level.Out()), D3D_OK);
    ASSERT_EQ(level->GetDC(&dc), D3D_OK);
    HDC second = nullptr;
    D3DLOCKED_RECT locked;
    // While a context is out, a second context, a lock, and a release of a null context are all
    // refused.
    EXPECT_EQ(level->GetDC(&second), D3DERR_INVALIDCALL);
    EXPECT_EQ(level->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(level->ReleaseDC(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(level->ReleaseDC(dc), D3D_OK);
    // A context can be given back only once.
    EXPECT_EQ(level->ReleaseDC(dc), D3DERR_INVALIDCALL);
    ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
    // While the level is locked, its context is refused.
    EXPECT_EQ(level->GetDC(&dc), D3DERR_INVALIDCALL);
    EXPECT_EQ(level->UnlockRect(), D3D_OK);
}

// An A8R8G8B8 level keeps its alpha through a device context, which has none; 16-bit levels keep
// what their bits can hold.
TEST_F(D3d9Device, DeviceContextWritesBackInTheSurfacesFormat) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    struct Case {
        D3DFORMAT format;
        uint32_t before;          // the pixel's bits before
        OrbImgUt::COLORREF drawn;  // what the context draws
        uint32_t after;
    };
    // The colour bits come from the top of each drawn byte, and alpha comes from what was there
    // before. X1R5G5B5: 0xFF gives 31 at bits 10..14 and 0x80 gives 16 at bits 5..9, with the top
    // bit set. R5G6B5: 0xFF gives 63 << 5, which is 0x07E0, and 0x08 gives 1. A4R4G4B4 keeps F for
    // alpha and takes 1, 2 and F from the drawn bytes.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0x40000000, OrbImgUt::Rgb(0x12, 0x34, 0x56), 0x40123456},
        {D3DFMT_X1R5G5B5, 0x0000, OrbImgUt::Rgb(0xFF, 0x80, 0x00), 0x8000 | (31 << 10) | (16 << 5)},
        {D3DFMT_R5G6B5, 0x0000, OrbImgUt::Rgb(0x00, 0xFF, 0x08), 0x07E0 | 1},
        {D3DFMT_A4R4G4B4, 0xF000, OrbImgUt::Rgb(0x11, 0x22, 0xFF), 0xF12F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Com<IDirect3DTexture9> tex;
        // Three pixels in a row: the first, the middle and the last are written back differently.
        ASSERT_EQ(device->CreateTexture(3, 1, 1, 0, c.format, D3DPOOL_MANAGED, tex.Out(), nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(tex->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Every format here other than A8R8G8B8 has 2-byte pixels.
        const size_t bytes = c.format == D3DFMT_A8R8G8B8 ? 4 : 2;
        // Only the low bytes of before are copied, which on a little-endian machine are the
        // pixel's bits.
        for (size_t x = 0; x < 3; ++x) std::memcpy(static_cast<uint8_t*>(locked.pBits) + x * bytes, &c.before, bytes);
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
        Com<IDirect3DSurface9> level;
        ASSERT_EQ(tex->GetSurfaceLevel(0, level.Out()), D3D_OK);
        HDC dc = nullptr;
        ASSERT_EQ(level->GetDC(&dc), D3D_OK);
        dc->SelBrush(c.drawn);
        dc->PatBlt(0, 0, 3, 1);
        ASSERT_EQ(level->ReleaseDC(dc), D3D_OK);
        ASSERT_EQ(tex->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (size_t x = 0; x < 3; ++x) {
            // Starting from zero leaves the upper half empty when only 2 bytes are read.
            uint32_t after = 0;
            std::memcpy(&after, static_cast<uint8_t*>(locked.pBits) + x * bytes, bytes);
            EXPECT_EQ(after, c.after) << "pixel " << x << ": " << std::hex << after;
        }
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    }
}

// Calls the layer refuses rather than draw garbage or read past memory.
TEST_F(D3d9Device, RefusesDrawsItCannotDoSafely) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    // Four vertices: a fan of two triangles uses them all.
    Com<IDirect3DVertexBuffer9> vb = Buffer(Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF));
    ASSERT_EQ(device->SetStreamSource(0, vb.get(), 0, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->SetFVF(kFvf), D3D_OK);
    // A draw outside a scene is refused.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL) << "outside a scene";
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    // Three fan triangles would need five vertices.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 3), D3DERR_INVALIDCALL) << "one vertex too many";
    // Two strip triangles from vertex 1 would need vertices 1 to 4, one past the buffer's end.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL) << "starting one later";
    // Adding 2 to this count wraps to 0 in 32 bits; the draw is still refused.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 0xFFFFFFFEu), D3DERR_INVALIDCALL) << "a wrapped count";
    // One listed triangle uses three of the four vertices.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL) << "while locked";
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // The layer accepts a 12-byte stride here and refuses it when drawing, since a Vertex takes 24
    // bytes.
    EXPECT_EQ(device->SetStreamSource(0, vb.get(), 0, 12), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL) << "stride shorter than a vertex";
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);

    EXPECT_EQ(device->SetFVF(D3DFVF_XYZ | 0x004), D3DERR_INVALIDCALL) << "a vertex format not drawn";
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(27), TRUE), D3DERR_INVALIDCALL) << "a state not drawn";
    // A refusal leaves its reason in D3D9LastError.
    EXPECT_FALSE(D3D9LastError().empty());
    D3DLOCKED_RECT locked;
    Com<IDirect3DSurface9> target;
    // Render target 0 is still the target Open set.
    ASSERT_EQ(device->GetRenderTarget(0, target.Out()), D3D_OK);
    HDC dc = nullptr;
    // Render targets give neither device contexts nor locks.
    EXPECT_EQ(target->GetDC(&dc), D3DERR_INVALIDCALL) << "a render target's context";
    EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    Com<IDirect3DSurface9> small;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, small.Out(), nullptr), D3D_OK);
    // The 64 x 64 target will not copy into an 8 x 8 surface.
    EXPECT_EQ(device->GetRenderTargetData(target.get(), small.get()), D3DERR_INVALIDCALL) << "sizes differ";
}
