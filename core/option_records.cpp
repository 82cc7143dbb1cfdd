/*
 * Builds the default contents of each option record, brings stored records up to date and back
 * into range, and reads the product key's values from the config store. ReadProductKey uses
 * KeyReader to take paths only when they exist and records only at their exact size. The
 * FromProductKey functions then turn a missing record into the defaults and a stored one into a
 * corrected copy. SizeClassForWorkArea supplies the size letter for the TvrOpts defaults, and
 * TColorAnimState::LoadFrom turns the colour-animation options into the running cycle's state.
 */
#include "core/option_records.h"

#include "imglib/TImgCtx.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <initializer_list>

using OrbImgUt::TImgCtx;
using platform::Hive;

namespace {

// Writers before this version stored the look letter in lower case or not at all.
constexpr int kLookLetterVersion = 440;

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool OneOf(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}
// A NaN or an infinity is out of range whatever the bounds.
bool FiniteIn(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Photo counts of a gallery: even, within what the generation's tables are laid out for.
bool PhotoCountOk(int n) { return n % 2 == 0 && InRange(n, 12, 28); }

// Seconds whose milliseconds still fit a signed 32-bit count.
constexpr int kMaxViewSecs = INT32_MAX / 1000;

}  // namespace

// Example: a 1920 x 1040 work area gives h = 980, which fails the 'c', 'g', 'e' and 'h' rows and
// passes 'j' (1920 > 1120, 980 > 852).
char SizeClassForWorkArea(QSize workArea) {
    struct Row {
        int minW, minH;
        char size;
    };
    static constexpr Row kRows[] = {
        {2410, 1840, 'c'}, {1920, 1466, 'g'}, {1580, 1274, 'e'},
        {1320, 1044, 'h'}, {1120, 852, 'j'},  {970, 740, 'l'},
    };
    const int w = workArea.width();
    const int h = workArea.height() - 60;
    // Both comparisons are strict, so a width exactly at a row's minimum falls to a smaller class;
    // 'n' is taken when no row passes.
    for (const Row& r : kRows)
        if (w > r.minW && h > r.minH) return r.size;
    return 'n';
}

// Bytes not set here stay zero; a missing work area gives the size class 'l'.
TTvrOptsRec TTvrOptsRec::Defaults(int verNo, std::optional<QSize> workArea) {
    TTvrOptsRec r;
    r.SetI16(0, int16_t(verNo));
    r.SetU8(2, 11);
    r.SetLookLetter('W');
    r.SetSizeClass(workArea ? SizeClassForWorkArea(*workArea) : 'l');
    r.SetU8(7, 1);
    r.SetU8(9, 1);
    return r;
}

TTvrOptsRec TTvrOptsRec::FromProductKey(const std::optional<TTvrOptsRec>& stored, int verNo,
                                        std::optional<QSize> workArea) {
    if (!stored) return Defaults(verNo, workArea);
    TTvrOptsRec r = *stored;
    // Only records older than kLookLetterVersion are rewritten: 'c' becomes 'C', 's' becomes 'S',
    // and anything else, including a zero byte, becomes 'W'.
    if (r.Version() < kLookLetterVersion) {
        const char look = r.LookLetter();
        r.SetLookLetter(look == 'c' ? 'C' : look == 's' ? 'S' : 'W');
    }
    // Applied to every stored record whatever its version.
    if (r.SizeClass() == 't') r.SetSizeClass('n');
    return r;
}

TDefApprRec TDefApprRec::Defaults() {
    TDefApprRec r;
    r.SetI32(4, 9);            // caption points
    r.SetU32(8, 0x79ABD4);     // page colours
    r.SetU32(12, 0x242424);
    r.SetU32(16, 0x484848);    // look colours
    r.SetU32(20, 0xA9B3BB);
    r.SetU32(24, 0x402C15);
    r.SetI16(28, 400);         // caption weight
    r.SetU8(39, 1);            // dialog frame
    r.SetChar(40, 'y');        // photo frame: vary by photo
    r.SetU8(41, 11);           // photo frame width
    r.SetChar(42, 'W');
    r.SetChar(43, 'n');
    return r;
}

// An out-of-range style is clamped, so style 0 reads style 1's byte and style 9 reads style 6's;
// the offsets are not in style order.
size_t TGalOptsRec::StyleOffset(int style) {
    static constexpr size_t kOffsets[] = {36, 37, 55, 62, 39, 63};
    return kOffsets[std::clamp(style, 1, 6) - 1];
}

TGalOptsRec TGalOptsRec::Defaults() {
    TGalOptsRec r;
    r.SetEngine('9');
    r.SetMotionSmoothness(5);
    r.SetFieldOfView(45.0f);
    r.SetHalfTexSize(512);
    r.SetTexSize(1024);
    r.SetQuality(6);
    r.SetTiling('s');
    r.SetTileDensity(4);
    r.SetMinPhotos(12);
    r.SetMaxPhotos(24);
    for (int style = 1; style <= 6; ++style) r.SetStyleEnabled(style, true);
    r.SetRelVelocity(5);
    r.SetViewSecs(4);
    r.SetViewDistance(3.0f);
    r.SetLookAt('r');
    r.SetViewPhotos(true);
    r.SetEngineCopy('1');
    r.SetHideTitles(true);
    return r;
}

// Upgrade does not change the stored version. Records below 380 or newer than verNo get the
// smoothness and sequence defaults unconditionally; others have them reset only when out of range.
void TGalOptsRec::Upgrade(int verNo) {
    const int v = Version();
    if (v < 390) SetTileDensity(3);
    if (v < 380 || v > verNo) {
        SetMotionSmoothness(5);
        SetSequence(0);
    } else {
        if (!InRange(MotionSmoothness(), 1, 20)) SetMotionSmoothness(5);
        if (!InRange(Sequence(), 0, 1)) SetSequence(0);
    }
    if (v < 420) {
        SetStyleEnabled(6, true);
        SetEngineCopy('1');
    }
}

void TGalOptsRec::Validate() {
    const TGalOptsRec d = Defaults();
    if (!InRange(MotionSmoothness(), 1, 20)) SetMotionSmoothness(d.MotionSmoothness());
    if (!InRange(Sequence(), 0, 1)) SetSequence(d.Sequence());
    if (!FiniteIn(FieldOfView(), 30.0f, 60.0f)) SetFieldOfView(d.FieldOfView());
    if (!OneOf(HalfTexSize(), {128, 256, 512})) SetHalfTexSize(d.HalfTexSize());
    if (!OneOf(TexSize(), {256, 512, 1024})) SetTexSize(d.TexSize());
    if (!InRange(Quality(), 1, 6)) SetQuality(d.Quality());
    if (!InRange(TileDensity(), 1, 12)) SetTileDensity(d.TileDensity());
    if (!PhotoCountOk(MinPhotos())) SetMinPhotos(d.MinPhotos());
    if (!PhotoCountOk(MaxPhotos())) SetMaxPhotos(d.MaxPhotos());
    // Each count may be valid alone yet inverted, e.g. min 26 and max 14: both are reset to 12 and
    // 24.
    if (MinPhotos() > MaxPhotos()) {
        SetMinPhotos(d.MinPhotos());
        SetMaxPhotos(d.MaxPhotos());
    }
    if (!InRange(RelVelocity(), 1, 20)) SetRelVelocity(d.RelVelocity());
    // kMaxViewSecs is 2147483, so ViewSecs * 1000 fits a signed 32-bit int.
    if (!InRange(ViewSecs(), 1, kMaxViewSecs)) SetViewSecs(d.ViewSecs());
    // The dialog stores 1 + 0.4 x (1..11) in single precision; allow for its rounding.
    if (!FiniteIn(ViewDistance(), 1.4f - 1e-4f, 5.4f + 1e-4f)) SetViewDistance(d.ViewDistance());
}

// Upgrade runs first so that Validate checks the values it leaves.
TGalOptsRec TGalOptsRec::FromProductKey(const std::optional<TGalOptsRec>& stored, int verNo) {
    if (!stored) return Defaults();
    TGalOptsRec r = *stored;
    r.Upgrade(verNo);
    r.Validate();
    return r;
}

// Rates 1..20 give 290 ms down to 100 ms (the default 20 gives 100); any other rate also gives
// 100.
int TAnClOptsRec::ColorPeriodMs() const {
    const int rate = ShiftRate();
    return InRange(rate, 1, 20) ? 300 - 10 * rate : 100;
}

TAnClOptsRec TAnClOptsRec::Defaults() {
    TAnClOptsRec r;
    r.SetSteps(256);
    r.SetShift(0, 5);
    r.SetShift(1, 1);
    r.SetShift(2, 3);
    r.SetShiftRate(20);
    r.SetMethod(1);
    r.SetCycleType(0);
    return r;
}

// The struct is reset first, so Offsets restart at zero and no earlier state survives.
void TColorAnimState::LoadFrom(const TAnClOptsRec& opts) {
    *this = TColorAnimState{};
    Steps = CycleSteps(opts.Steps());
    CurStep = 1;
    for (int i = 0; i < 3; ++i) Shifts[i] = int16_t(opts.Shift(i));
    Method = uint8_t(opts.Method());
    CycleType = uint8_t(opts.CycleType());
}

// Examples: 0 gives 256, -5 gives 1, and 300 gives 256.
int16_t TColorAnimState::CycleSteps(int steps) {
    return int16_t(steps == 0 ? 256 : std::clamp(steps, 1, 256));
}

TTavSSCfgRec TTavSSCfgRec::Defaults(int verNo) {
    TTavSSCfgRec r;
    r.SetShowType(1);
    r.SetShowSecs(6);
    r.SetColorSecs(16);
    r.SetVersion(verNo);
    return r;
}

TTavAVCfgRec TTavAVCfgRec::Defaults() {
    TTavAVCfgRec r;
    r.SetPlayAudio(true);
    r.SetPlayVideos(true);
    r.SetAudioSource('F');
    r.SetAudioTiming('P');
    r.SetRandomSeq(true);
    return r;
}

std::optional<QSize> DesktopWorkArea() {
    // Nothing when there is no QGuiApplication, no primary screen or an empty available area.
    if (!qGuiApp) return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const QSize area = screen->availableGeometry().size();
    if (area.isEmpty()) return std::nullopt;
    return area;
}

std::optional<QString> KeyReader::Text(Hive hive, const QString& name) const {
    std::optional<QString> text = m_store.QueryString(hive, m_key, name);
    // Only one trailing NUL is dropped.
    if (text && text->endsWith(QChar(0))) text->chop(1);
    return text;
}

QString KeyReader::ExistingPath(Hive hive, const QString& name, bool (*exists)(const QString&)) const {
    const std::optional<QString> path = Text(hive, name);
    // Empty when the value cannot be read, is empty, or `exists` rejects it.
    return path && !path->isEmpty() && exists(*path) ? *path : QString();
}

ProductKeyValues ReadProductKey(const platform::ConfigStore& store) {
    const KeyReader key(store, kProductKey);
    ProductKeyValues v;
    // The local machine's AutoAlbum is read first; when the current user has no product key, every
    // other value stays empty or unset.
    v.autoAlbum = key.ExistingPath(Hive::LocalMachine, "AutoAlbum", TImgCtx::FileFound);
    if (!store.KeyExists(Hive::CurrentUser, kProductKey)) return v;

    const QString userAlbum = key.ExistingPath(Hive::CurrentUser, "AutoAlbum", TImgCtx::FileFound);
    // The user's AutoAlbum replaces the local machine's only when it names an existing file.
    if (!userAlbum.isEmpty()) v.autoAlbum = userAlbum;
    v.tvrOpts = key.Record<TTvrOptsRec>(Hive::CurrentUser, "TvrOpts");
    v.defAppr = key.Record<TDefApprRec>(Hive::CurrentUser, "DefAppr");
    v.defBkgFl = key.ExistingPath(Hive::CurrentUser, "DefBkgFl", TImgCtx::FileFound);
    v.defFont = key.Text(Hive::CurrentUser, "DefFont").value_or(QString());
    v.galOpts = key.Record<TGalOptsRec>(Hive::CurrentUser, "GalOpts");
    v.anClOpts = key.Record<TAnClOptsRec>(Hive::CurrentUser, "AnClOpts");
    v.vidDir = key.ExistingPath(Hive::CurrentUser, "VidDir", TImgCtx::DirFound);
    return v;
}
