/*
 * Works out the window size, the visible panel's position and the picture's rectangle for a video
 * on a screen. The video is clamped to the screen first. With the full bar, the window is a little
 * wider than the video and the bar sits under the picture. With the side panel, the panel sits at
 * the window's right edge. The picture then shrinks, keeping its shape, into whatever room is
 * left.
 */
#include "players/video_placement.h"

#include <algorithm>

VideoPlacement PlaceVideoRects(QSize video, QSize screen, bool fullBar, QSize bar, QSize side) {
    const int vw = std::max(video.width(), 10), vh = std::max(video.height(), 10);
    const int a = std::min(vw, screen.width()), b = std::min(vh, screen.height());
    VideoPlacement p;
    int availW = a, availH = b;
    if (fullBar) {
        // A bar wider than this width widens the window and starts at x 0; a narrower one is
        // centred in it.
        int width = std::min(a + 12, screen.width());
        int x = 0;
        if (bar.width() > width)
            width = bar.width();
        else
            x = (width - bar.width()) / 2;
        int height = b + bar.height() + 6;
        if (height > screen.height()) {
            height = screen.height();
            // Once the window is capped at the screen's height, the picture gets only the height
            // above the bar.
            availH = std::min(b, screen.height() - bar.height());
        }
        p.window = QSize(width, height);
        p.panel = QPoint(x, height - bar.height());
    } else {
        const int width = std::max(std::min(a + 2 * side.width(), screen.width()), side.height());
        if (a + 2 * side.width() > screen.width()) availW = screen.width() - 2 * side.width();
        const int height = side.height() > b ? side.height() : std::min(b + 12, screen.height());
        p.window = QSize(width, height);
        p.panel = QPoint(width - side.width(), 0);
    }
    availW = std::max(availW, 1);
    availH = std::max(availH, 1);

    int w = vw, h = vh;
    if (vw > availW || vh > availH) {
        const float r = float(vw) / float(vh);
        // Example: 1920 x 1080 into 1280 x 700 gives r 1.778 against 1.829, so the height is 700
        // and the width 1244.
        if (r >= float(availW) / float(availH)) {
            w = availW;
            h = int(float(availW) / r + 0.5f);
        } else {
            h = availH;
            w = int(float(availH) * r + 0.5f);
        }
    }
    const int x = (p.window.width() - w) / 2;
    // With the bar, the picture's bottom meets the bar's top; otherwise the picture is centred
    // vertically.
    const int y = fullBar ? p.window.height() - bar.height() - h : (p.window.height() - h) / 2;
    p.video = QRect(x, y, w, h);
    return p;
}
