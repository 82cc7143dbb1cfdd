/*
 * Tests the colour animation of a show. StepColorState moves CurStep and works out three
 * per-channel Offsets from Shifts, CycleType and Steps. ColorMap maps a value by one of five
 * methods. ColorTransform steps the state by its code and then writes the mapped, offset bytes of
 * a region from source to destination, refusing bad regions or bitmaps before it changes anything.
 * ShowColorStep applies one step to a copy of the screen, covering the photo rectangles, the
 * background or both while keeping the title area. ToggleColorAnimation turns the animation on or
 * off and reports the show time and what the timer should do.
 */
#include "show/color_anim.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/album_format.h"
#include "tests/support/test_core.h"

using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

// Builds a state with Offsets left untouched, so every expectation on them depends on a
// StepColorState or ColorTransform call. The arguments are narrowed to the fields' widths.
TColorAnimState State(int cycleType, int steps, std::array<int16_t, 3> shifts, int curStep = 1,
                      int method = 0) {
    TColorAnimState s;
    s.CycleType = uint8_t(cycleType);
    s.Steps = int16_t(steps);
    s.CurStep = int16_t(curStep);
    for (int j = 0; j < 3; ++j) s.Shifts[j] = shifts[size_t(j)];
    s.Method = uint8_t(method);
    return s;
}

std::array<int32_t, 3> Offsets(const TColorAnimState& s) {
    return {s.Offsets[0], s.Offsets[1], s.Offsets[2]};
}

// A byte b with offset o as the colour step writes it: v wraps once at 255, then the map.
uint8_t Mapped(int method, int b, int32_t o) {
    // One wrap only, and by 255 rather than 256: 200 + 100 = 300 becomes 45. A sum below 0, or one
    // still above 255 after the wrap, reaches ColorMap as it is.
    int64_t v = int64_t(b) + o;
    if (v > 255) v -= 255;
    return ColorMap(method, int(v));
}

// A picture whose bytes run through every value in each channel, with a row tail that is not a
// whole block of pixels.
void FillRamp(TDibImg& img, int w, int h) {
    ASSERT_TRUE(img.CreateDib(w, h, 0, 0));
    // Channel c is shifted by 85 and each row by 7, so channels and rows differ. uint8_t wraps, so
    // every value appears once a row is at least 256 wide.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) img.TopRow(y)[x * 3 + c] = uint8_t(x + 85 * c + 7 * y);
}

// Compares r.Width() * 3 bytes from r.left on each row from top to bottom - 1, three bytes per
// pixel, so any row padding is ignored.
bool SamePixels(const TDibImg& a, const TDibImg& b, const TRect& r) {
    for (int y = r.top; y < r.bottom; ++y)
        if (std::memcmp(a.TopRow(y) + r.left * 3, b.TopRow(y) + r.left * 3, size_t(r.Width()) * 3) != 0)
            return false;
    return true;
}
TRect Whole(const TDibImg& img) { return {0, 0, img.Width(), img.Height()}; }

// from is CurStep before the call, code the command given, step the expected CurStep after, and
// offsets the expected Offsets.
struct StepCase {
    const char* name;
    int cycleType, steps;
    std::array<int16_t, 3> shifts;
    int from;
    int16_t code;
    int step;
    std::array<int32_t, 3> offsets;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
class ColourSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ColourSteps, StepAndOffsets) {
    const StepCase& c = GetParam();
    TColorAnimState s = State(c.cycleType, c.steps, c.shifts, c.from);
    StepColorState(s, c.code);
    EXPECT_EQ(s.CurStep, c.step);
    EXPECT_EQ(Offsets(s), c.offsets);
}

// These are the two CycleType values the cases use.
constexpr int kSwitch = 0, kForRev = 1;
INSTANTIATE_TEST_SUITE_P(
    Cycles, ColourSteps,
    ::testing::Values(
        // Switch Colors, 4 steps: the shifts move one channel on at every third of the cycle.
        StepCase{"switch_first_third", kSwitch, 4, {5, 1, 3}, 1, 1, 2, {5, 1, 3}},
        StepCase{"switch_end_of_first_third", kSwitch, 4, {5, 1, 3}, 3, 1, 4, {15, 3, 9}},
        StepCase{"switch_second_third_starts_at_zero", kSwitch, 4, {5, 1, 3}, 4, 1, 5, {0, 0, 0}},
        StepCase{"switch_second_third", kSwitch, 4, {5, 1, 3}, 5, 1, 6, {1, 3, 5}},
        StepCase{"switch_third_third", kSwitch, 4, {5, 1, 3}, 9, 1, 10, {3, 5, 1}},
        StepCase{"switch_last", kSwitch, 4, {5, 1, 3}, 11, 1, 12, {9, 15, 3}},
        StepCase{"switch_wraps_to_start", kSwitch, 4, {5, 1, 3}, 12, 1, 1, {0, 0, 0}},
        StepCase{"switch_back_from_start", kSwitch, 4, {5, 1, 3}, 1, -1, 12, {9, 15, 3}},
        StepCase{"switch_offset_300_wraps_to_45", kSwitch, 4, {300, 0, 0}, 1, 1, 2, {45, 0, 0}},
        StepCase{"switch_zero_steps_is_256", kSwitch, 0, {1, 0, 0}, 255, 1, 256, {255, 0, 0}},
        StepCase{"switch_steps_above_256_held", kSwitch, 9000, {1, 0, 0}, 768, 1, 1, {0, 0, 0}},
        StepCase{"switch_no_16bit_overflow", kSwitch, 256, {1000, 0, 0}, 100, 1, 101, {40, 0, 0}},
        // Forward/Reverse, 256 steps: k rises to 256 at step 257 and falls back to 1 at 512.
        StepCase{"forrev_step2", kForRev, 256, {1, 2, 0}, 1, 1, 2, {1, 2, 0}},
        StepCase{"forrev_step256", kForRev, 256, {1, 0, 0}, 255, 1, 256, {255, 0, 0}},
        StepCase{"forrev_peak", kForRev, 256, {1, 2, 0}, 256, 1, 257, {1, 2, 0}},
        StepCase{"forrev_falls", kForRev, 256, {1, 0, 0}, 257, 1, 258, {255, 0, 0}},
        StepCase{"forrev_last", kForRev, 256, {1, 0, 0}, 511, 1, 512, {1, 0, 0}},
        StepCase{"forrev_wraps_to_start", kForRev, 256, {1, 0, 0}, 512, 1, 1, {0, 0, 0}},
        StepCase{"forrev_back_from_start", kForRev, 256, {1, 0, 0}, 1, -1, 512, {1, 0, 0}},
        StepCase{"forrev_negative_folds", kForRev, 256, {-1, -300, 0}, 1, 1, 2, {254, 210, 0}},
        StepCase{"forrev_negative_folds_far", kForRev, 256, {-300, 0, 0}, 200, 1, 201, {180, 0, 0}},
        StepCase{"forrev_no_16bit_overflow", kForRev, 256, {32767, -32768, 0}, 254, 1, 255, {128, 128, 0}},
        StepCase{"forrev_negative_steps_held_at_1", kForRev, -5, {7, 0, 0}, 1, 1, 2, {7, 0, 0}},
        // Codes that do not advance.
        StepCase{"recompute_keeps_step", kSwitch, 4, {5, 1, 3}, 6, 303, 6, {1, 3, 5}},
        StepCase{"restart", kSwitch, 4, {5, 1, 3}, 6, 404, 1, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

// Recompute recomputes the offsets once. Afterwards, repeated Recompute, Draw or DrawMore calls
// leave CurStep at 7 and the offsets equal.
TEST(ColourSteps, RecomputeAndDrawNeverAdvance) {
    for (int16_t code : {ColorCode::Recompute, ColorCode::Draw, ColorCode::DrawMore}) {
        TColorAnimState s = State(kSwitch, 4, {5, 1, 3}, 7);
        StepColorState(s, ColorCode::Recompute);
        const auto before = Offsets(s);
        for (int i = 0; i < 5; ++i) StepColorState(s, code);
        EXPECT_EQ(s.CurStep, 7) << code;
        EXPECT_EQ(Offsets(s), before) << code;
    }
    // 0 and 202 keep even offsets that the step would not give.
    TColorAnimState s = State(kSwitch, 4, {5, 1, 3}, 2);
    s.Offsets[0] = 99;
    StepColorState(s, ColorCode::DrawMore);
    EXPECT_EQ(s.Offsets[0], 99);
}

TEST(ColourSteps, FullCycleBackAndForth) {
    // Forward through a whole cycle returns to step 1; -1 retraces the same offsets.
    for (int cycle : {kSwitch, kForRev}) {
        // With 5 steps the Switch cycle is 15 advances and ForRev 10, both ending back at step 1.
        // seen[i] holds the offsets after i + 1 advances. Back from step 1 lands on the last step,
        // which is seen[len - 2], and then retraces.
        TColorAnimState s = State(cycle, 5, {5, 1, 3});
        std::vector<std::array<int32_t, 3>> seen;
        const int len = cycle == kSwitch ? 15 : 10;
        for (int i = 0; i < len; ++i) {
            StepColorState(s, ColorCode::Advance);
            seen.push_back(Offsets(s));
        }
        EXPECT_EQ(s.CurStep, 1);
        for (int i = len - 2; i >= 0; --i) {
            StepColorState(s, ColorCode::Back);
            EXPECT_EQ(Offsets(s), seen[size_t(i)]) << "cycle " << cycle << " position " << i;
        }
    }
}

// Each map is sampled on both sides of the 127/128 break. Method 9 is not one of the five and is
// expected to fall back to method 0.
TEST(ColourMaps, TwoPiecesEach) {
    struct Row {
        int method;
        uint8_t at0, at127, at128, at255;
    };
    const Row rows[] = {
        {0, 0, 127, 128, 255},  // Garish
        {1, 0, 127, 127, 0},    // Iridescent
        {2, 34, 161, 161, 34},  // Neonic
        {3, 196, 69, 69, 196},  // Opalescent
        {4, 142, 15, 142, 15},  // Contusive
        {9, 0, 127, 128, 255},  // unknown: Garish
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ColorMap(r.method, 0), r.at0) << r.method;
        EXPECT_EQ(ColorMap(r.method, 127), r.at127) << r.method;
        EXPECT_EQ(ColorMap(r.method, 128), r.at128) << r.method;
        EXPECT_EQ(ColorMap(r.method, 255), r.at255) << r.method;
    }
}

// Offsets are written directly and Draw does not step, so the transform must use them unchanged,
// channel i % 3 for byte i. The 261-wide rows also cover a tail shorter than a whole block of
// pixels.
TEST(ColourTransform, EveryByteFollowsItsMapAndOffset) {
    // Offsets far outside what a step gives must still map as the plain formula says.
    TDibImg src, dst;
    FillRamp(src, 261, 3);
    FillRamp(dst, 261, 3);
    const int32_t offsets[] = {-65636, -70000, -300, -256, -255, -1,  0,     1,
                               100,    255,    256,  300,  510,  511, 65636, 70000};
    for (int method = 0; method < 5; ++method)
        for (int32_t o : offsets) {
            TColorAnimState s = State(kSwitch, 4, {0, 0, 0}, 2, method);
            s.Offsets[0] = o;
            s.Offsets[1] = -o;
            s.Offsets[2] = o / 3;
            ASSERT_TRUE(ColorTransform(s, &dst, &src, ColorCode::Draw, 0, 0, 0, 0));
            for (int y = 0; y < 3; ++y)
                for (int i = 0; i < 261 * 3; ++i)
                    ASSERT_EQ(dst.TopRow(y)[i], Mapped(method, src.TopRow(y)[i], s.Offsets[i % 3]))
                        << "method " << method << " offset " << s.Offsets[i % 3] << " byte " << i;
        }
}

TEST(ColourTransform, ByteWrapsBeforeTheMap) {
    TDibImg src, dst;
    ASSERT_TRUE(src.CreateDib(1, 1, 0, 0));
    ASSERT_TRUE(dst.CreateDib(1, 1, 0, 0));
    src.Pixels()[0] = 200;
    TColorAnimState s = State(kSwitch, 4, {0, 0, 0}, 2);
    s.Offsets[0] = 100;
    ASSERT_TRUE(ColorTransform(s, &dst, &src, ColorCode::Draw, 0, 0, 0, 0));
    EXPECT_EQ(dst.Pixels()[0], 45);
}

// Advance moves the state from 6 to 7, then Restart inside the transform takes it back to step 1.
// That copy must equal the source for every method, even though method 1 on its own takes 255 to
// 0. So step 1 leaves the bytes unmapped, while step 2 already changes them.
TEST(ColourTransform, StepOneIsTheIdentity) {
    TDibImg src;
    FillRamp(src, 50, 4);
    for (int method = 0; method < 5; ++method) {
        TDibImg dst;
        ASSERT_TRUE(dst.CreateDib(50, 4, 0, 0));
        TColorAnimState s = State(kForRev, 4, {5, 1, 3}, 6, method);
        StepColorState(s, ColorCode::Advance);
        ASSERT_TRUE(ColorTransform(s, &dst, &src, ColorCode::Restart, 0, 0, 0, 0));
        EXPECT_TRUE(SamePixels(dst, src, Whole(src))) << method;
        // The first step after it already changes the picture.
        ASSERT_TRUE(ColorTransform(s, &dst, &src, ColorCode::Advance, 0, 0, 0, 0));
        EXPECT_FALSE(SamePixels(dst, src, Whole(src))) << method;
    }
}

// The region is x 5..14 and y 7..14, half-open and counted from the top row. Recompute at step 2
// gives k = 1, so the offsets are {5, 1, 3} under method 3, and every byte outside the region
// keeps dst's first contents.
TEST(ColourTransform, OnlyTheRegionIsWritten) {
    TDibImg src, dst, before;
    FillRamp(src, 40, 30);
    ASSERT_TRUE(dst.CreateDib(40, 30, 0, 0));
    ASSERT_TRUE(before.CopyFrom(&dst));
    TColorAnimState s = State(kSwitch, 4, {5, 1, 3}, 2, 3);
    ASSERT_TRUE(ColorTransform(s, &dst, &src, ColorCode::Recompute, 5, 7, 10, 8));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 7 && y < 15;
            for (int c = 0; c < 3; ++c) {
                const int i = x * 3 + c;
                ASSERT_EQ(dst.TopRow(y)[i],
                          inside ? Mapped(3, src.TopRow(y)[i], s.Offsets[c]) : before.TopRow(y)[i])
                    << x << "," << y;
            }
        }
}

struct Region {
    const char* name;
    int x, y, w, h;
    bool fits;
};
void PrintTo(const Region& r, std::ostream* os) { *os << r.name; }
class ColourRegions : public ::testing::TestWithParam<Region> {};

// An accepted region returns true and Advance moves CurStep from 3 to 4. A refused one returns
// false, keeps step 3 and leaves dst byte for byte as before.
TEST_P(ColourRegions, RefusedRegionChangesNothing) {
    const Region& r = GetParam();
    TDibImg src, dst, before;
    FillRamp(src, 20, 10);
    ASSERT_TRUE(dst.CreateDib(20, 10, 0, 0));
    ASSERT_TRUE(before.CopyFrom(&dst));
    TColorAnimState s = State(kSwitch, 4, {5, 1, 3}, 3);
    EXPECT_EQ(ColorTransform(s, &dst, &src, ColorCode::Advance, r.x, r.y, r.w, r.h), r.fits);
    EXPECT_EQ(s.CurStep, r.fits ? 4 : 3);
    if (!r.fits) EXPECT_TRUE(SamePixels(dst, before, Whole(dst)));
}

// w and h of 0 mean the whole bitmap. An origin at or past the right or bottom edge is accepted as
// an empty region. A region that starts inside but runs past an edge is refused, as is any
// negative origin or size or a width whose sum overflows.
INSTANTIATE_TEST_SUITE_P(
    Regions, ColourRegions,
    ::testing::Values(Region{"whole", 0, 0, 0, 0, true}, Region{"exact_fit", 15, 5, 5, 5, true},
                      Region{"origin_past_width_is_zero", 20, 0, 20, 10, true},
                      Region{"origin_far_past_height_is_zero", 0, 999, 3, 3, true},
                      Region{"negative_x", -1, 0, 5, 5, false}, Region{"negative_y", 0, -4, 5, 5, false},
                      Region{"negative_x_whole_width", -20, 0, 0, 0, false},
                      Region{"too_wide", 16, 0, 5, 5, false}, Region{"too_tall", 0, 6, 5, 5, false},
                      Region{"negative_width", 5, 0, -2, 5, false},
                      Region{"negative_height", 5, 0, 2, -5, false},
                      Region{"width_overflows", 1, 0, 0x7fffffff, 5, false}),
    [](const ::testing::TestParamInfo<Region>& i) { return std::string(i.param.name); });

// Sizes that differ either way, an empty bitmap or a null pointer all fail before the step, so
// even Advance leaves CurStep at 3.
TEST(ColourRegions, MismatchedOrMissingBitmapsChangeNothing) {
    TDibImg src, small, empty;
    FillRamp(src, 20, 10);
    ASSERT_TRUE(small.CreateDib(20, 9, 0, 0));
    EXPECT_FALSE(empty.CreateDib(0, 0, 0, 0));
    TColorAnimState s = State(kSwitch, 4, {5, 1, 3}, 3);
    EXPECT_FALSE(ColorTransform(s, &small, &src, ColorCode::Advance, 0, 0, 0, 0));
    EXPECT_FALSE(ColorTransform(s, &src, &small, ColorCode::Advance, 0, 0, 0, 0));
    EXPECT_FALSE(ColorTransform(s, &empty, &src, ColorCode::Advance, 0, 0, 0, 0));
    EXPECT_FALSE(ColorTransform(s, nullptr, &src, ColorCode::Advance, 0, 0, 0, 0));
    EXPECT_FALSE(ColorTransform(s, &src, nullptr, ColorCode::Restart, 0, 0, 0, 0));
    EXPECT_EQ(s.CurStep, 3);
}

// The show's colour step over a composed picture with two photos and a title panel.
struct ShowStep : ::testing::Test {
    enum class Area { Photos, Title, Rest };
    TestCore env;
    TAppCore* core = nullptr;
    TDibImg screen;
    std::unique_ptr<TDibImg> anim;
    // Slot order; the empty slot (right edge 0) is skipped.
    std::vector<TRect> rects{{4, 3, 14, 11}, {0, 0, 0, 0}, {20, 2, 31, 9}};
    std::vector<TRect> title{{33, 10, 39, 15}};

    void SetUp() override {
        core = &env.Make();
        FillRamp(screen, 40, 16);
        core->ColorState = State(kSwitch, 4, {5, 1, 3}, 1, 1);
    }
    // ShowColorStep creates anim from the screen when it is empty, and Untouched compares anim
    // against the screen.
    bool Step(int16_t code = ColorCode::Advance) {
        return ShowColorStep(*core, &screen, anim, rects, title, code);
    }

    static bool Inside(const std::vector<TRect>& list, int x, int y) {
        for (const TRect& r : list)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    }
    Area AreaOf(int x, int y) const {
        return Inside(rects, x, y) ? Area::Photos : Inside(title, x, y) ? Area::Title : Area::Rest;
    }
    // Whether every pixel of the area still equals the screen's.
    bool Untouched(Area area) const {
        for (int y = 0; y < screen.Height(); ++y)
            for (int x = 0; x < screen.Width(); ++x)
                if (AreaOf(x, y) == area &&
                    std::memcmp(anim->TopRow(y) + x * 3, screen.TopRow(y) + x * 3, 3) != 0)
                    return false;
        return true;
    }
};

TEST_F(ShowStep, EachModeChangesItsAreasOnly) {
    struct Row {
        bool bkg, image;
        bool photosKept, restKept;
    };
    // bkg alone changes only the rest, image alone only the photos, both change both, and the
    // title area is kept each time. Three calls move step 1 to 4, one step per call even when both
    // areas change. anim is reset so each row starts from a fresh copy.
    for (const Row& r :
         {Row{true, false, true, false}, Row{true, true, false, false}, Row{false, true, false, true}}) {
        core->AnimBkg = r.bkg;
        core->AnimImage = r.image;
        core->ColorState.CurStep = 1;
        anim.reset();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Step());
        EXPECT_EQ(core->ColorState.CurStep, 4);
        EXPECT_EQ(Untouched(Area::Photos), r.photosKept) << r.bkg << r.image;
        EXPECT_TRUE(Untouched(Area::Title)) << r.bkg << r.image;
        EXPECT_EQ(Untouched(Area::Rest), r.restKept) << r.bkg << r.image;
    }
}

TEST_F(ShowStep, PhotosOnlyShareOneStep) {
    core->AnimBkg = false;
    core->AnimImage = true;
    ASSERT_TRUE(Step());
    EXPECT_EQ(core->ColorState.CurStep, 2);
    // Both photos got the same offsets: each byte is the screen's mapped with the step's offset.
    for (const TRect& r : {rects[0], rects[2]})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(anim->TopRow(r.top)[r.left * 3 + c],
                      Mapped(1, screen.TopRow(r.top)[r.left * 3 + c], core->ColorState.Offsets[c]));
}

// One slot is empty and the other lies at negative x, so no photo is drawn. The copy is still
// made, but the state stays at step 1 and the copy equals the screen.
TEST_F(ShowStep, NoPhotoChangesNoState) {
    core->AnimBkg = false;
    rects = {{0, 0, 0, 0}, {-5, 0, -1, 4}};
    ASSERT_TRUE(Step());
    ASSERT_TRUE(anim);
    EXPECT_EQ(core->ColorState.CurStep, 1);
    EXPECT_TRUE(SamePixels(*anim, screen, Whole(screen)));
}

TEST_F(ShowStep, NewPictureRestartsTheCycle) {
    core->AnimBkg = true;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Step());
    core->ColorAccum = 70;
    // Restart sets step 1, zero offsets and a ColorAccum of 0, and keeps Steps.
    RestartColorCycle(*core);
    EXPECT_EQ(core->ColorState.CurStep, 1);
    EXPECT_EQ(Offsets(core->ColorState), (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(core->ColorAccum, 0);
    EXPECT_EQ(core->ColorState.Steps, 4);
    // A recompute at step 1 shows the plain picture again.
    ASSERT_TRUE(Step(ColorCode::Recompute));
    EXPECT_TRUE(SamePixels(*anim, screen, Whole(screen)));
}

TEST_F(ShowStep, NoScreenOrNoCopyStops) {
    // With a null or empty screen the call fails, no copy is created and the state is not stepped.
    EXPECT_FALSE(ShowColorStep(*core, nullptr, anim, rects, title, ColorCode::Advance));
    EXPECT_FALSE(anim);
    TDibImg empty;
    EXPECT_FALSE(empty.CreateDib(0, 0, 0, 0));
    EXPECT_FALSE(ShowColorStep(*core, &empty, anim, rects, title, ColorCode::Advance));
    EXPECT_FALSE(anim);
    EXPECT_EQ(core->ColorState.CurStep, 1);
}

struct ToggleFixture : ::testing::Test {
    TestCore env;
    TAppCore* core = nullptr;
    TAlbumHead album;
    void SetUp() override {
        core = &env.Make();
        // Each test starts from a reset album head with 7 show seconds and a colour time of 16000
        // ms.
        ResetAlbumHead(album, 'n');
        album.Opts.SetShowSecs(7);
        album.ColorMs = 16000;
    }
};

TEST_F(ToggleFixture, OnTakesTheAlbumsChoiceAndTheRate) {
    struct Row {
        bool photos, bkg;
        bool animImage, animBkg;
    };
    // Photos are animated unless only the background is chosen. Turning on sets ColorPeriod to 270
    // for shift rate 3, clears ColorAccum, lowers a 7000 ms tick to 100, takes the show time from
    // ColorMs and asks to start the timer.
    for (const Row& r : {Row{false, false, true, false}, Row{true, false, true, false},
                         Row{false, true, false, true}, Row{true, true, true, true}}) {
        core->ColorAnim = false;
        core->TickMs = 7000;
        core->ColorAccum = 55;
        core->AnClOpts.SetShiftRate(3);
        album.Opts.SetAnimPhotos(r.photos);
        album.Opts.SetAnimBkg(r.bkg);
        const auto t = ToggleColorAnimation(*core, &album, false);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->on);
        EXPECT_TRUE(core->ColorAnim);
        EXPECT_EQ(core->AnimImage, r.animImage);
        EXPECT_EQ(core->AnimBkg, r.animBkg);
        EXPECT_EQ(core->ColorPeriod, 270);
        EXPECT_EQ(core->ColorAccum, 0);
        EXPECT_EQ(core->TickMs, 100);
        EXPECT_EQ(t->showTimeMs, 16000);
        EXPECT_EQ(t->timer, TColorToggle::Timer::Start);
    }
    // A shorter tick is kept; an album without a colour time gets 16 seconds.
    core->ColorAnim = false;
    core->TickMs = 60;
    album.ColorMs = 0;
    EXPECT_EQ(ToggleColorAnimation(*core, &album, false)->showTimeMs, 16000);
    EXPECT_EQ(core->TickMs, 60);
}

TEST_F(ToggleFixture, OffStopsTheTimerOnlyWhenNothingElseNeedsIt) {
    struct Row {
        bool showRunning, renderer, autoWalk;
        TColorToggle::Timer timer;
    };
    using T = TColorToggle::Timer;
    // Turning off keeps the timer while the show runs, or when the renderer and AutoWalk are both
    // set, and stops it otherwise. The tick is left as it was, and the show time is ShowSecs in
    // milliseconds, 7 s giving 7000.
    for (const Row& r : {Row{false, false, false, T::Stop}, Row{true, false, false, T::Keep},
                         Row{false, true, true, T::Keep}, Row{false, true, false, T::Stop},
                         Row{false, false, true, T::Stop}}) {
        core->ColorAnim = true;
        core->TickMs = 100;
        core->ShowRunning = r.showRunning;
        core->AutoWalk = r.autoWalk;
        const auto t = ToggleColorAnimation(*core, &album, r.renderer);
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->on);
        EXPECT_FALSE(core->ColorAnim);
        EXPECT_EQ(t->timer, r.timer);
        EXPECT_EQ(t->showTimeMs, 7000);
        EXPECT_EQ(core->TickMs, 100);
    }
    // Zero or negative seconds give 4000 ms, and the largest int is held rather than overflowing
    // when multiplied by 1000.
    for (const auto& [secs, ms] : {std::pair{0, 4000}, {-3, 4000}, {0x7fffffff, 0x7fffffff}}) {
        core->ColorAnim = true;
        album.Opts.SetShowSecs(secs);
        EXPECT_EQ(ToggleColorAnimation(*core, &album, false)->showTimeMs, ms) << secs;
    }
}

// A colour-animated show started after one without colours: on at the start brings the show's long
// tick down to the animation's; off at the stop stops the timer and leaves the short tick.
TEST_F(ToggleFixture, ColourAnimatedShowKeepsAShortTick) {
    core->TickMs = 7000;
    core->ShowRunning = true;
    album.Opts.SetAnimBkg(true);
    album.ColorMs = 9000;
    const auto on = ToggleColorAnimation(*core, &album, false);
    ASSERT_TRUE(on);
    EXPECT_EQ(core->TickMs, 100);
    EXPECT_EQ(on->showTimeMs, 9000);
    EXPECT_EQ(on->timer, TColorToggle::Timer::Start);
    // The show is marked stopped before turning off, so the timer is stopped, yet the 100 ms tick
    // set when turning on stays.
    core->ShowRunning = false;
    const auto off = ToggleColorAnimation(*core, &album, false);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->timer, TColorToggle::Timer::Stop);
    EXPECT_EQ(core->TickMs, 100);
}

TEST_F(ToggleFixture, NoAlbumNoChange) {
    core->TickMs = 5000;
    // Without an album no result is returned and neither ColorAnim nor the tick changes.
    EXPECT_FALSE(ToggleColorAnimation(*core, nullptr, false));
    EXPECT_FALSE(core->ColorAnim);
    EXPECT_EQ(core->TickMs, 5000);
}

}  // namespace
