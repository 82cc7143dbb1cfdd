#pragma once
// Where the video player's window, its visible control panel and the picture go for a video of a
// given size on a screen: the window hugs the video (never larger than the screen), the full
// control bar sits below the picture, the narrow side panel at the window's right edge, and a
// picture larger than the room left for it shrinks, keeping its shape.
#include <QPoint>
#include <QRect>
#include <QSize>

struct VideoPlacement {
    QSize window;
    QPoint panel;  // the visible panel's position in the window
    QRect video;   // the picture in the window
};

// video is raised to at least 10 x 10; bar and side are the (scaled) panel sizes.
VideoPlacement PlaceVideoRects(QSize video, QSize screen, bool fullBar, QSize bar, QSize side);
