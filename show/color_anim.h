#pragma once
// Colour animation: per-channel offsets that grow step by step, folded through one of five
// colour maps, written into a copy of the composed picture. The state lives in the core
// (TAppCore::ColorState) and is shared by the show window and the photo window.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/option_records.h"
#include "imglib/TDibImg.h"

class TAppCore;
struct TAlbumHead;

// Codes that say how a colour step moves the state.
namespace ColorCode {
constexpr int16_t Advance = 1;      // one step on (the timer, Page Down)
constexpr int16_t Back = -1;        // one step back (Page Up)
constexpr int16_t Draw = 0;         // draw with the current offsets, state unchanged
constexpr int16_t DrawMore = 202;   // the same, for the second and later regions of one step
constexpr int16_t Recompute = 303;  // recompute the offsets at the current step
constexpr int16_t Restart = 404;    // back to step 1, offsets 0
}  // namespace ColorCode

// Moves the state by the code. Codes other than 0, 202 and 404 recompute the offsets, and those
// below 303 are first added to the current step.
void StepColorState(TColorAnimState& state, int16_t code);

// The colour map of one channel value v (the byte plus its offset, wrapped into 0..255) by
// method; a method above 4 is the first one.
uint8_t ColorMap(int method, int v);

// Updates the state by the code and writes the region (x, y, w, h; top-down, like GDI) of src,
// transformed, to the same place in dst. An x of 0 or at least the width means 0 and a w of 0
// the whole width (the same for y and h). A region that does not fit dst, a negative origin,
// bitmaps of different sizes or without pixels: nothing is written, the state is unchanged, and
// false is returned.
bool ColorTransform(TColorAnimState& state, OrbImgUt::TDibImg* dst, const OrbImgUt::TDibImg* src,
                    int16_t code, int x, int y, int w, int h);
bool ColorTransform(TAppCore& core, OrbImgUt::TDibImg* dst, const OrbImgUt::TDibImg* src, int16_t code, int x,
                    int y, int w, int h);

// A new picture starts the cycle again: step 1, offsets 0, nothing counted towards the next step.
void RestartColorCycle(TAppCore& core);

// One colour step of the show window's picture. anim (the animated copy) is made from screen
// when it does not exist; then the background, the photos or both are transformed, as the
// core's AnimBkg and AnimImage say. photoRects are the current page's slot rectangles; those
// whose right edge is not above 0 are skipped. keepRects are areas drawn over the background that
// never change colour (the title panel); they are copied back whenever the background animates.
// False when there is nothing to show (no screen bitmap, or the copy could not be made and anim
// stays null); true asks for a repaint.
bool ShowColorStep(TAppCore& core, const OrbImgUt::TDibImg* screen, std::unique_ptr<OrbImgUt::TDibImg>& anim,
                   std::span<const OrbImgUt::TRect> photoRects, std::span<const OrbImgUt::TRect> keepRects,
                   int16_t code);

// What switching the colour animation asks of the show window.
struct TColorToggle {
    enum class Timer { Start, Stop, Keep };
    bool on = false;     // the animation is now on
    int showTimeMs = 0;  // the window's new ShowTimeMs
    Timer timer = Timer::Keep;
};

// Switches the core's colour animation on or off for the show window and sets the core's side
// of it (AnimImage, AnimBkg, ColorPeriod, ColorAccum, TickMs). Switched off, the timer stops
// unless the show runs or a gallery renderer walks by itself. Nothing without an album.
std::optional<TColorToggle> ToggleColorAnimation(TAppCore& core, const TAlbumHead* album, bool hasRenderer);

// The show time without colour animation: Show Secs x 1000, 4000 when that is not positive.
int PlainShowTimeMs(const TAlbumHead& album);
// The show time with colour animation: Color Secs x 1000, 16000 when the album has none.
int ColorShowTimeMs(const TAlbumHead& album);
