#include "show/color_anim.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/TAppCore.h"
#include "core/album_format.h"
#include "imglib/dib_draw.h"

using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

// A colour map is two linear pieces, split at 128: out = add + sign x v, low 8 bits.
struct Pieces {
    int16_t loAdd, loSign, hiAdd, hiSign;
};
constexpr Pieces kMaps[5] = {
    {0, 1, 0, 1},        // Garish
    {0, 1, 255, -1},     // Iridescent
    {34, 1, 289, -1},    // Neonic
    {196, -1, -59, 1},   // Opalescent
    {142, -1, 270, -1},  // Contusive
};
const Pieces& MapOf(int method) { return kMaps[method >= 0 && method < 5 ? method : 0]; }

inline uint8_t MapValue(int v, const Pieces& p) {
    return uint8_t(v < 128 ? p.loAdd + p.loSign * v : p.hiAdd + p.hiSign * v);
}

// Rows are mapped with the channel offsets laid out once for a whole row, so the loops below
// are plain element-wise loops that the compiler runs on vector registers.

// Offsets in 0..255 (every cycle gives these unless a stored shift is negative): all in 8 bits,
// with masks instead of branches. b + o wraps past 255 exactly when the 8-bit sum s is below b,
// and then v = s + 1. A second copy for AVX2 processors is chosen at load time.
[[gnu::target_clones("avx2", "default")]]
void MapRow8(const uint8_t* src, uint8_t* dst, const uint8_t* offs, size_t n, const Pieces& p) {
    const uint8_t loAdd = uint8_t(p.loAdd), hiAdd = uint8_t(p.hiAdd);
    const uint8_t loNeg = p.loSign < 0 ? 0xFF : 0, hiNeg = p.hiSign < 0 ? 0xFF : 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = src[i];
        const uint8_t s = uint8_t(b + offs[i]);
        const uint8_t v = uint8_t(s + (s < b));
        const uint8_t hi = uint8_t(int8_t(v) >> 7);  // 0xFF from 128 up
        const uint8_t add = uint8_t(loAdd ^ ((loAdd ^ hiAdd) & hi));
        const uint8_t neg = uint8_t(loNeg ^ ((loNeg ^ hiNeg) & hi));  // -v as (v ^ 0xFF) - 0xFF
        dst[i] = uint8_t(add + uint8_t((v ^ neg) - neg));
    }
}

// Any other offsets, in 16 bits.
void MapRow16(const uint8_t* src, uint8_t* dst, const int16_t* offs, size_t n, const Pieces& p) {
    for (size_t i = 0; i < n; ++i) {
        int16_t v = int16_t(src[i] + offs[i]);
        if (v > 255) v = int16_t(v - 255);
        dst[i] = MapValue(v, p);
    }
}

// An offset brought into 16 bits without changing any mapped byte: beyond -256 every v takes the
// lower piece and beyond 510 the upper one after the wrap, so only the offset's low 8 bits count.
int16_t KernelOffset(int32_t o) {
    if (o < -256) return int16_t(-256 - (int64_t(-256) - o) % 256);
    if (o > 510) return int16_t(384 + (int64_t(o) - 384) % 256);
    return int16_t(o);
}

// The three channel offsets repeated along a row of n bytes.
template <class T>
std::vector<T> RowPattern(const int32_t (&offsets)[3], size_t n, T (*conv)(int32_t)) {
    std::vector<T> row(n);
    for (size_t i = 0; i < n; ++i) row[i] = conv(offsets[i % 3]);
    return row;
}

// The origin and extent of the region along one axis; false when it does not fit.
bool FitSpan(int& pos, int& len, int size) {
    if (pos < 0) return false;  // would reach before the first pixel
    if (pos == 0 || pos >= size) pos = 0;
    if (len == 0) len = size;
    return len > 0 && int64_t(pos) + len <= size;
}

// One step past either end of the cycle lands on the other end.
int WrapStep(int step, int len) { return step > len ? 1 : step < 1 ? len : step; }

// Forward/Reverse: an offset below 0 is folded up into 1..255.
int32_t FoldNegative(int32_t o) { return o < 0 ? o % 255 + 255 : o; }

}  // namespace

void StepColorState(TColorAnimState& s, int16_t code) {
    if (code == ColorCode::Restart) {
        s.CurStep = 1;
        std::fill(std::begin(s.Offsets), std::end(s.Offsets), 0);
        return;
    }
    if (code == ColorCode::Draw || code == ColorCode::DrawMore) return;

    s.Steps = TColorAnimState::CycleSteps(s.Steps);
    const int steps = s.Steps;
    int step = s.CurStep;
    if (code < ColorCode::Recompute) step += code;

    int32_t o[3];
    if (s.CycleType != 0) {
        const int len = 2 * steps;
        step = WrapStep(step, len);
        const int k = step > steps ? len - step + 1 : step - 1;
        for (int j = 0; j < 3; ++j) o[j] = step < 2 ? 0 : FoldNegative(k * s.Shifts[j]);
    } else {
        const int len = 3 * steps;
        step = WrapStep(step, len);
        const int t = (step - 1) / steps;
        const int k = step - steps * t - 1;
        for (int j = 0; j < 3; ++j) o[j] = k * s.Shifts[(t + j) % 3];
    }
    for (int j = 0; j < 3; ++j) s.Offsets[j] = o[j] > 255 ? o[j] % 255 : o[j];
    s.CurStep = int16_t(step);
}

uint8_t ColorMap(int method, int v) { return MapValue(v, MapOf(method)); }

bool ColorTransform(TColorAnimState& state, TDibImg* dst, const TDibImg* src, int16_t code, int x, int y,
                    int w, int h) {
    if (!dst || !src) return false;
    if (!FitSpan(x, w, dst->Width()) || !FitSpan(y, h, dst->Height())) return false;
    if (!dst->HasPixels() || !src->HasPixels() || src->Width() != dst->Width() ||
        src->Height() != dst->Height())
        return false;

    StepColorState(state, code);

    // Rows go bottom to top, the order they lie in memory, which the prefetcher keeps up with.
    const size_t left = size_t(x) * 3, bytes = size_t(w) * 3;
    if (state.CurStep == 1) {
        for (int r = y + h - 1; r >= y; --r)
            std::memmove(dst->TopRow(r) + left, src->TopRow(r) + left, bytes);
        return true;
    }
    const Pieces& p = MapOf(state.Method);
    const bool small = std::all_of(std::begin(state.Offsets), std::end(state.Offsets),
                                   [](int32_t o) { return o >= 0 && o <= 255; });
    if (small) {
        const auto offs = RowPattern<uint8_t>(state.Offsets, bytes, [](int32_t o) { return uint8_t(o); });
        for (int r = y + h - 1; r >= y; --r)
            MapRow8(src->TopRow(r) + left, dst->TopRow(r) + left, offs.data(), bytes, p);
    } else {
        const auto offs = RowPattern<int16_t>(state.Offsets, bytes, KernelOffset);
        for (int r = y + h - 1; r >= y; --r)
            MapRow16(src->TopRow(r) + left, dst->TopRow(r) + left, offs.data(), bytes, p);
    }
    return true;
}

bool ColorTransform(TAppCore& core, TDibImg* dst, const TDibImg* src, int16_t code, int x, int y, int w,
                    int h) {
    return ColorTransform(core.ColorState, dst, src, code, x, y, w, h);
}

void RestartColorCycle(TAppCore& core) {
    StepColorState(core.ColorState, ColorCode::Restart);
    core.ColorAccum = 0;
}

bool ShowColorStep(TAppCore& core, const TDibImg* screen, std::unique_ptr<TDibImg>& anim,
                   std::span<const TRect> photoRects, std::span<const TRect> keepRects, int16_t code) {
    if (!screen) return false;
    if (!anim) {
        anim = std::make_unique<TDibImg>();
        if (!anim->CopyFrom(screen)) {
            anim.reset();
            return false;
        }
    }
    if (core.AnimBkg) {
        ColorTransform(core, anim.get(), screen, code, 0, 0, 0, 0);
        OrbImgUt::DeviceContext dc(*anim);
        const auto restore = [&](const TRect& r) {
            dc.BitBlt(r.left, r.top, r.Width(), r.Height(), *screen, r.left, r.top);
        };
        if (!core.AnimImage)
            for (const TRect& r : photoRects)
                if (r.right > 0) restore(r);
        for (const TRect& r : keepRects) restore(r);
        return true;
    }
    // All photos share one step: only the first rectangle moves the state.
    for (const TRect& r : photoRects) {
        if (r.right <= 0) continue;
        ColorTransform(core, anim.get(), screen, code, r.left, r.top, r.Width(), r.Height());
        code = ColorCode::DrawMore;
    }
    return true;
}

int PlainShowTimeMs(const TAlbumHead& album) {
    const int64_t ms = int64_t(album.Opts.ShowSecs()) * 1000;
    // A time of 0 or below would advance at every tick.
    return ms > 0 ? int(std::min<int64_t>(ms, std::numeric_limits<int>::max())) : 4000;
}

int ColorShowTimeMs(const TAlbumHead& album) { return album.ColorMs > 0 ? album.ColorMs : 16000; }

std::optional<TColorToggle> ToggleColorAnimation(TAppCore& core, const TAlbumHead* album, bool hasRenderer) {
    if (!album) return std::nullopt;
    core.ColorAnim = !core.ColorAnim;
    TColorToggle t;
    t.on = core.ColorAnim;
    if (t.on) {
        core.AnimImage = album->Opts.AnimPhotos();
        core.AnimBkg = album->Opts.AnimBkg();
        if (!core.AnimImage && !core.AnimBkg) core.AnimImage = true;
        core.ColorPeriod = core.AnClOpts.ColorPeriodMs();
        core.ColorAccum = 0;
        core.TickMs = std::min(core.TickMs, 100);
        t.showTimeMs = ColorShowTimeMs(*album);
        t.timer = TColorToggle::Timer::Start;
    } else {
        if (!core.ShowRunning && !(hasRenderer && core.AutoWalk)) t.timer = TColorToggle::Timer::Stop;
        t.showTimeMs = PlainShowTimeMs(*album);
    }
    return t;
}
