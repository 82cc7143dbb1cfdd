/*
 * Holds the one process-wide ObLookSettings and the helpers that derive fonts, scale factors and
 * colours from it. ObSetLook copies a size row and the look colours into the settings and installs
 * a matching application palette. The SColor functions then read that palette, and ObScaleX and
 * ObScaleY round values by the current factors.
 */
#include "widgets/ObLook.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <algorithm>
#include <array>

namespace {

// The horizontal factors are the single-precision values of 53/44, 61/44, 18/11 and 105/44.
constexpr std::array<ObSizeRow, 8> kSizes{{
    {'l', 13, 1.2045455f, 1.1875f, 1},
    {'j', 15, 1.3863636f, 1.375f, 1},
    {'h', 18, 1.6363636f, 1.6875f, 2},
    {'e', 22, 2.0f, 2.0625f, 2},
    {'g', 26, 2.3863637f, 2.375f, 2},
    {'c', 33, 3.0f, 3.0f, 3},
    {'s', 44, 4.0f, 4.0f, 3},
    {'n', 11, 1.0f, 1.0f, 1},
}};

// The system colours each look gives the framework.
constexpr uint32_t kPaperS = 0xD4D4D4, kFaceS = 0xBFBFBF, kPlainFace = 0xABABAB, kHighlight = 0x83654D;

ObLookSettings& Settings() {
    // Built on first use, so its font comes from the default font height before any ObSetLook
    // call.
    static ObLookSettings s = [] {
        ObLookSettings init;
        init.ObStdFont = ObSansFont(init.ObFontHt);
        return init;
    }();
    return s;
}

void ApplySystemColors(char look) {
    if (!qApp) return;
    // Starting from the style's standard palette leaves every role not set below at the style's
    // value.
    QPalette pal = QApplication::style()->standardPalette();
    QColor paper, light, face;
    if (look == 'C') {
        paper = light = ColorFromRef(kPlainFace);
        face = Settings().ObLookColor1;
    } else if (look == 'S') {
        paper = light = ColorFromRef(kPaperS);
        face = ColorFromRef(kFaceS);
    } else {
        paper = light = face = ColorFromRef(kPlainFace);
    }
    pal.setColor(QPalette::Base, paper);
    pal.setColor(QPalette::Light, light);
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::Highlight, ColorFromRef(kHighlight));
    QApplication::setPalette(pal);
}

QColor PaletteColor(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
    return QGuiApplication::palette().color(group, role);
}

// Rounds half up for positive values: 17 × 2.3863637 + 0.5 = 41.07 gives 41.
int ScaleRounded(int v, float factor) { return int(float(v) * factor + 0.5f); }

}  // namespace

const ObLookSettings& ObLook() { return Settings(); }

void ObSetLook(char look, char size, bool btnFlag, bool frameOn, const QColor& color1,
               const QColor& color2, const QColor& color3) {
    ObLookSettings& s = Settings();
    s.ObLookCh = look;
    s.ObSizeCh = size;
    s.ObBtnFlag = btnFlag;
    s.ObFrameOn = frameOn;
    const ObSizeRow& row = ObSizeFor(size);
    s.ObFontHt = row.fontHt;
    s.ObScaleX = row.scaleX;
    s.ObScaleY = row.scaleY;
    s.ObLineWd = row.lineWd;
    s.ObStdFont = ObSansFont(s.ObFontHt);
    s.ObLookColor1 = color1;
    s.ObLookColor2 = color2;
    s.ObLookColor3 = color3;
    // The colours are applied last because look 'C' reads the ObLookColor1 just stored.
    ApplySystemColors(look);
}

void ObApplyDefaultLook() {
    if (!qApp) return;
    QApplication::setFont(Settings().ObStdFont);
    ApplySystemColors(Settings().ObLookCh);
}

const ObSizeRow& ObSizeFor(char size) {
    for (const ObSizeRow& row : kSizes)
        if (row.letter == size) return row;
    // An unknown size letter gets the last row, 'n': font height 11, scale 1.
    return kSizes.back();
}

QFont ObSansFont(int pixelHeight) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(std::max(1, pixelHeight));
    f.setBold(false);
    f.setItalic(false);
    return f;
}

// Keeps the standard font's family and style and changes only its pixel size, at least 1.
QFont ObStdFontAt(int pixelHeight) {
    QFont f = ObLook().ObStdFont;
    f.setPixelSize(std::max(1, pixelHeight));
    return f;
}

int ObScaleX(int v) { return ScaleRounded(v, ObLook().ObScaleX); }
int ObScaleY(int v) { return ScaleRounded(v, ObLook().ObScaleY); }

QRect ObScaleRect(const QRect& d) {
    return QRect(ObScaleX(d.x()), ObScaleY(d.y()), ObScaleX(d.width()), ObScaleY(d.height()));
}

QColor SColorPaper() { return PaletteColor(QPalette::Base); }
QColor SColorFace() { return PaletteColor(QPalette::Window); }
QColor SColorLight() { return PaletteColor(QPalette::Light); }
QColor SColorShadow() { return PaletteColor(QPalette::Dark); }
QColor SColorDkShadow() { return PaletteColor(QPalette::Shadow); }
QColor SColorHighlight() { return PaletteColor(QPalette::Highlight); }
QColor SColorHighlightText() { return PaletteColor(QPalette::HighlightedText); }
QColor SColorText() { return PaletteColor(QPalette::Text); }
QColor SColorLabel() { return PaletteColor(QPalette::WindowText); }
QColor SColorDisabled() { return PaletteColor(QPalette::WindowText, QPalette::Disabled); }

// The red byte is the low one: 0x0000FF gives QColor(255, 0, 0), and ColorToRef packs the same
// order back.
QColor ColorFromRef(uint32_t ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }

uint32_t ColorToRef(const QColor& c) {
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

void ObOverrideCursor(const QCursor& cursor) {
    // Changing an existing override cursor, instead of pushing another, keeps one entry on Qt's
    // override stack, so a single restore removes it.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
}
