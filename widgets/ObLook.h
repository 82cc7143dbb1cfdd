#pragma once
// The process-wide look and scale settings of the widgets: one struct, written only by ObSetLook.
// Windows are designed in pixels for the smallest screen and grow by the scale pair of the size
// letter; the three looks are 'W' (the program's own dark look), 'S' (the framework's standard
// colours) and 'C' (three colours chosen in the album).
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>

struct ObLookSettings {
    char ObLookCh = 'W';
    char ObSizeCh = 'n';
    bool ObFrameOn = true;
    bool ObBtnFlag = false;
    int ObFontHt = 11;
    int ObLineWd = 1;
    float ObScaleX = 1.0f;
    float ObScaleY = 1.0f;
    QFont ObStdFont;
    QColor ObLookColor1{0x83, 0x83, 0x83};
    QColor ObLookColor2{0, 0, 0};
    QColor ObLookColor3{0xAB, 0xAB, 0xAB};
};

// The settings in force; initialised on first use with the values above and the standard font.
const ObLookSettings& ObLook();

// Sets the look once per process (the settings holder calls it after reading the album) and
// gives the framework's palette the look's system colours.
void ObSetLook(char look, char size, bool btnFlag, bool frameOn, const QColor& color1,
               const QColor& color2, const QColor& color3);

// At a window's start: the framework's default font becomes ObStdFont and its colours are those
// ObSetLook gives for the current look letter.
void ObApplyDefaultLook();

// One row of the size table.
struct ObSizeRow {
    char letter;
    int fontHt;
    float scaleX, scaleY;
    int lineWd;
};
// The row of a size letter; any letter not in the table takes the 'n' row.
const ObSizeRow& ObSizeFor(char size);

// The sans face of the widgets at a pixel height, neither bold nor italic.
QFont ObSansFont(int pixelHeight);
// A copy of ObStdFont at another pixel height.
QFont ObStdFontAt(int pixelHeight);

// A design rectangle scaled by the current scale pair (x and width by ObScaleX, y and height by
// ObScaleY, each rounded by adding 0.5 and truncating).
QRect ObScaleRect(const QRect& design);
int ObScaleX(int v);
int ObScaleY(int v);

// The framework's settable system colours, read from the application palette.
QColor SColorPaper();
QColor SColorFace();
QColor SColorLight();
QColor SColorShadow();
QColor SColorDkShadow();
QColor SColorHighlight();
QColor SColorHighlightText();
QColor SColorText();
QColor SColorLabel();
QColor SColorDisabled();

// Colours are written as COLORREF (0x00BBGGRR) wherever they come from stored records.
QColor ColorFromRef(uint32_t colorref);
uint32_t ColorToRef(const QColor& c);

// The application-wide cursor override: the new cursor replaces the one in force.
void ObOverrideCursor(const QCursor& cursor);
