#pragma once
// What the screensaver window knows about the show it runs: which page or photo is shown and
// how, and the timing of the current one. Shared by the window, the sequencing, the media
// hand-overs, the keys and the composition; plain data, no behaviour.
#include <QPoint>
#include <cstdint>

struct ShowView {
    char Mode = 'S';            // 'S' full screen, 'P' preview
    int Page = 1;               // 1-based page shown; 0 when the album has none to show
    int Slot = -1;              // 0..8 in the single-photo view, -1 for none
    bool SingleView = false;    // false: the page view
    uint8_t Zoom = 0;           // 0 page view, 1 photo fitted, 2 photo enlarged to the screen
    bool Relayout = false;      // compose again before the next paint
    bool ShowTitles = false;    // photo captions are shown
    bool FirstPaintDone = false;
    bool ExitArmed = false;     // input may end the screensaver
    bool PreviewPlaced = false;
    int ExitThreshold = 22;     // mouse travel along either axis that ends the show
    QPoint MouseRef;            // where that travel is measured from
    int ShowTimeMs = 4000;      // how long a page or photo stays
    int ElapsedMs = 0;          // time counted towards ShowTimeMs
    bool Arriving = false;      // the page or photo moved to is not on screen yet: its time waits
    char AudioSource = ' ';     // 'F' album audio, 'P' play directory, 'C' audio CD, ' ' none

    static constexpr int kSlots = 9;
    static bool ValidSlot(int s) { return s >= 0 && s < kSlots; }
};
