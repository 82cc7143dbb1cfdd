#pragma once
// Small helpers of the editing extras that other code may share.
#include <QString>
#include <cstdint>
#include <functional>

class QFontDialog;
class QWidget;

namespace OrbImgUt {

// Big-endian 16-bit value of the two bytes.
inline uint16_t GetU16BE(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The contrast change of one level: trunc(((v / 255 - 0.5) * percent / 100 + 0.5) * 255), clamped.
uint8_t ContrastLevel(uint8_t v, int percent);

// The font chooser's flags that mean something here (the others are accepted and ignored).
constexpr uint32_t kCfInitToLogFont = 0x40;
constexpr uint32_t kCfFixedPitchOnly = 0x4000;
constexpr uint32_t kCfScalableOnly = 0x20000;
constexpr uint32_t kCfScreenFonts = 0x1;

// Runs the prepared font dialog; true when the user accepted a font.
using FontDialogRunner = std::function<bool(QFontDialog& dialog)>;

// The font chooser with a runner of the caller's (tests answer the dialog themselves). The dialog
// starts from the face (at most 31 characters), size in points, weight and italic given when the
// flags ask for it (flags 0 do); on OK they are replaced by the chosen font's.
bool ChooseFontWith(const FontDialogRunner& run, QWidget* owner, QString& face, int16_t& points, int16_t& weight,
                    char& italic, uint32_t flags);

}  // namespace OrbImgUt
