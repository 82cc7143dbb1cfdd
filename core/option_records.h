#pragma once
// The option records kept as fixed-size binary values in the config store, each the exact
// bytes it is stored as. Bytes without a named accessor are carried unchanged.
#include <QSize>
#include <QString>
#include <bit>
#include <cstdint>
#include <optional>

#include "platform/byte_record.h"
#include "platform/config_store.h"

namespace detail {
template <size_t N>
struct OptionRecord : platform::ByteRecord<N> {
    float Float(size_t off) const { return std::bit_cast<float>(this->U32(off)); }
    void SetFloat(size_t off, float v) { this->SetU32(off, std::bit_cast<uint32_t>(v)); }
    bool Flag(size_t off) const { return this->U8(off) != 0; }
    void SetFlag(size_t off, bool on) { this->SetU8(off, on ? 1 : 0); }
};
}  // namespace detail

// "TvrOpts": the product's display options; read, never written.
struct TTvrOptsRec : detail::OptionRecord<56> {
    int Version() const { return I16(0); }
    char LookLetter() const { return Char(4); }
    void SetLookLetter(char c) { SetChar(4, c); }
    char SizeClass() const { return Char(5); }  // the size letter of the widget scaling
    void SetSizeClass(char c) { SetChar(5, c); }

    // Defaults with the size class chosen from the desktop's work area ("l" when unknown).
    static TTvrOptsRec Defaults(int verNo, std::optional<QSize> workArea);
    // The record the product key gives: the stored one brought up to date, or the defaults.
    static TTvrOptsRec FromProductKey(const std::optional<TTvrOptsRec>& stored, int verNo,
                                      std::optional<QSize> workArea);
};

// The size class for a work area: its width and its height less 60 are matched against the
// minimum sizes of each class, largest first.
char SizeClassForWorkArea(QSize workArea);

// "DefAppr": the default page appearance; nothing applies it to an album, so only its defaults
// have a use.
struct TDefApprRec : detail::OptionRecord<48> {
    static TDefApprRec Defaults();
};

// "GalOpts": the gallery options. Styles are numbered 1 Rectangular, 2 Corridor, 3 Rotunda,
// 4 Labyrinth, 5 Billboards, 6 Tower.
struct TGalOptsRec : detail::OptionRecord<80> {
    char Engine() const { return Char(0); }  // '9' Direct3D 9, 'O' OpenGL
    void SetEngine(char c) { SetChar(0, c); }
    int MotionSmoothness() const { return I16(2); }
    void SetMotionSmoothness(int v) { SetI16(2, int16_t(v)); }
    float FieldOfView() const { return Float(4); }
    void SetFieldOfView(float v) { SetFloat(4, v); }
    int HalfTexSize() const { return I32(8); }
    void SetHalfTexSize(int v) { SetI32(8, v); }
    int TexSize() const { return I32(12); }
    void SetTexSize(int v) { SetI32(12, v); }
    int Quality() const { return I32(16); }
    void SetQuality(int v) { SetI32(16, v); }
    char Tiling() const { return Char(20); }  // 's' Scale, 'r' Repeat
    void SetTiling(char c) { SetChar(20, c); }
    int Version() const { return I16(22); }
    void SetVersion(int v) { SetI16(22, int16_t(v)); }
    int TileDensity() const { return I32(24); }
    void SetTileDensity(int v) { SetI32(24, v); }
    int MinPhotos() const { return I32(28); }
    void SetMinPhotos(int v) { SetI32(28, v); }
    int MaxPhotos() const { return I32(32); }
    void SetMaxPhotos(int v) { SetI32(32, v); }
    bool HideNavBar() const { return Flag(38); }
    void SetHideNavBar(bool on) { SetFlag(38, on); }
    int RelVelocity() const { return I32(40); }
    void SetRelVelocity(int v) { SetI32(40, v); }
    int ViewSecs() const { return I32(44); }
    void SetViewSecs(int v) { SetI32(44, v); }
    float ViewDistance() const { return Float(48); }
    void SetViewDistance(float v) { SetFloat(48, v); }
    bool ViewFromCenter() const { return Flag(52); }
    void SetViewFromCenter(bool on) { SetFlag(52, on); }
    char LookAt() const { return Char(53); }  // 'p' next photo, 'f' motion direction, 'r' random
    void SetLookAt(char c) { SetChar(53, c); }
    bool ViewPhotos() const { return Flag(54); }
    void SetViewPhotos(bool on) { SetFlag(54, on); }
    char EngineCopy() const { return Char(56); }
    void SetEngineCopy(char c) { SetChar(56, c); }
    bool SoundEffects() const { return Flag(57); }
    void SetSoundEffects(bool on) { SetFlag(57, on); }
    bool HideTitles() const { return Flag(58); }
    void SetHideTitles(bool on) { SetFlag(58, on); }
    int Sequence() const { return I16(60); }  // 0 random, 1 sequential
    void SetSequence(int v) { SetI16(60, int16_t(v)); }
    bool StyleEnabled(int style) const { return Flag(StyleOffset(style)); }  // style 1..6
    void SetStyleEnabled(int style, bool on) { SetFlag(StyleOffset(style), on); }

    // The defaults (version 0).
    static TGalOptsRec Defaults();
    // The record the product key gives: the stored one upgraded from its version and
    // validated, or the defaults.
    static TGalOptsRec FromProductKey(const std::optional<TGalOptsRec>& stored, int verNo);
    // Corrections for records of older (or newer) writers.
    void Upgrade(int verNo);
    // Every field that later arithmetic depends on gets its default when it is out of range.
    void Validate();

private:
    static size_t StyleOffset(int style);
};

// "AnClOpts": the colour-animation options.
struct TAnClOptsRec : detail::OptionRecord<32> {
    int Steps() const { return I16(0); }
    void SetSteps(int v) { SetI16(0, int16_t(v)); }
    int Shift(int channel) const { return I16(2 + 2 * size_t(channel)); }  // 0 red, 1 green, 2 blue
    void SetShift(int channel, int v) { SetI16(2 + 2 * size_t(channel), int16_t(v)); }
    int ShiftRate() const { return I16(8); }
    void SetShiftRate(int v) { SetI16(8, int16_t(v)); }
    int Method() const { return U8(10); }  // 0 Garish .. 4 Contusive
    void SetMethod(int v) { SetU8(10, uint8_t(v)); }
    int CycleType() const { return U8(11); }  // 0 Switch Colors, 1 Forward/Reverse
    void SetCycleType(int v) { SetU8(11, uint8_t(v)); }

    // Milliseconds between colour steps for the shift rate.
    int ColorPeriodMs() const;

    static TAnClOptsRec Defaults();
};

// The live state of the colour animation, taken from the options when they are read.
struct TColorAnimState {
    // Added to the first, second and third byte of every pixel. 32 bits: a stored shift far out
    // of its range times the step must not wrap.
    int32_t Offsets[3] = {};
    int16_t Steps = 0;        // steps per cycle, 1..256 (0 counts as 256)
    int16_t CurStep = 1;      // 1-based position in the cycle; 1 leaves the colours unchanged
    int16_t Shifts[3] = {};   // red, green, blue
    uint8_t Method = 0;
    uint8_t CycleType = 0;

    // Restarts the cycle with the options' steps, shifts, method and cycle type.
    void LoadFrom(const TAnClOptsRec& opts);
    // Steps per cycle as the cycle uses them: 0 means 256, others are held to 1..256.
    static int16_t CycleSteps(int steps);
};

// "TavSSCfg": the screensaver's slide-show settings.
struct TTavSSCfgRec : detail::OptionRecord<28> {
    int ShowType() const { return I32(0); }  // 0 album pages, 1 individual photos, 2 galleries
    void SetShowType(int v) { SetI32(0, v); }
    int Sequence() const { return I32(4); }
    void SetSequence(int v) { SetI32(4, v); }
    int ShowSecs() const { return I32(8); }
    void SetShowSecs(int v) { SetI32(8, v); }
    bool ShowTitles() const { return Flag(12); }
    void SetShowTitles(bool on) { SetFlag(12, on); }
    bool AnimImage() const { return Flag(13); }
    void SetAnimImage(bool on) { SetFlag(13, on); }
    bool AnimBkg() const { return Flag(14); }
    void SetAnimBkg(bool on) { SetFlag(14, on); }
    bool OwnBkg() const { return Flag(15); }  // the background below replaces the album's
    void SetOwnBkg(bool on) { SetFlag(15, on); }
    uint32_t BkgColor() const { return U32(16); }  // COLORREF
    void SetBkgColor(uint32_t c) { SetU32(16, c); }
    int ColorSecs() const { return I16(20); }
    void SetColorSecs(int v) { SetI16(20, int16_t(v)); }
    int Version() const { return I16(22); }
    void SetVersion(int v) { SetI16(22, int16_t(v)); }
    void ClearReserved() { SetI32(24, 0); }

    static TTavSSCfgRec Defaults(int verNo);
};

// "TavAVCfg": the audio and video settings; also the album's audio/video block.
struct TTavAVCfgRec : detail::OptionRecord<16> {
    bool PlayAudio() const { return Flag(0); }
    void SetPlayAudio(bool on) { SetFlag(0, on); }
    bool Loop() const { return Flag(1); }
    void SetLoop(bool on) { SetFlag(1, on); }
    bool ShowAudioPlayer() const { return Flag(2); }
    void SetShowAudioPlayer(bool on) { SetFlag(2, on); }
    bool PlayVideos() const { return Flag(3); }
    void SetPlayVideos(bool on) { SetFlag(3, on); }
    bool IncludeSubDirs() const { return Flag(4); }
    void SetIncludeSubDirs(bool on) { SetFlag(4, on); }
    char AudioSource() const { return Char(5); }  // 'F' album audios, 'P' play directory, 'C' CD
    void SetAudioSource(char c) { SetChar(5, c); }
    char AudioTiming() const { return Char(6); }  // 'P' play with photos, 'C' continuously
    void SetAudioTiming(char c) { SetChar(6, c); }
    bool ShowVideoControls() const { return Flag(7); }
    void SetShowVideoControls(bool on) { SetFlag(7, on); }
    bool RandomSeq() const { return Flag(8); }
    void SetRandomSeq(bool on) { SetFlag(8, on); }

    static TTavAVCfgRec Defaults();
};

// The desktop's work area (the primary screen's available geometry); nothing without a screen.
std::optional<QSize> DesktopWorkArea();

// The values of one key, read the way every option value is read.
class KeyReader {
public:
    KeyReader(const platform::ConfigStore& store, QString key) : m_store(store), m_key(std::move(key)) {}

    // A text value with a terminating NUL dropped; nothing when it cannot be read.
    std::optional<QString> Text(platform::Hive hive, const QString& name) const;
    // A text value kept only when `exists` (TImgCtx::FileFound or DirFound) confirms it.
    QString ExistingPath(platform::Hive hive, const QString& name, bool (*exists)(const QString&)) const;
    // A record taken only when the stored value has exactly the record's size.
    template <class Rec>
    std::optional<Rec> Record(platform::Hive hive, const QString& name) const {
        const std::optional<QByteArray> bytes = m_store.QueryBinary(hive, m_key, name, int(Rec::kSize));
        Rec rec;
        if (!bytes || !rec.Assign(*bytes)) return std::nullopt;
        return rec;
    }

private:
    const platform::ConfigStore& m_store;
    QString m_key;
};

// The product key, shared by the product's programs.
inline const QString kProductKey = QStringLiteral("software\\Orbanel\\Tavro");

// What the product key holds: "AutoAlbum" from the local machine unless the current user's
// names an existing path, the other values from the current user; paths only when they exist,
// records only at their exact size.
struct ProductKeyValues {
    QString autoAlbum, defBkgFl, defFont, vidDir;
    std::optional<TTvrOptsRec> tvrOpts;
    std::optional<TDefApprRec> defAppr;
    std::optional<TGalOptsRec> galOpts;
    std::optional<TAnClOptsRec> anClOpts;
};
ProductKeyValues ReadProductKey(const platform::ConfigStore& store);
