#pragma once
// What loading a slot's photo decides without the album: whether a loaded bitmap will do, where
// the photo file is, and the album's quarter and half turns.
#include <QString>
#include <memory>

namespace OrbImgUt {
class TDibImg;
}

// Whether a loaded photo serves a request for at most maxW x maxH: it is its file's full size,
// or (with both maxima non-zero) it reaches the requested size in its limiting direction. An
// image without pixels never serves.
bool KeepLoadedPhoto(const OrbImgUt::TDibImg& img, int maxW, int maxH);

// The photo's path as the album states it: file under picDir (joined by a separator unless
// picDir ends in one), or file itself when picDir is empty or file holds a ":" (a drive).
QString PhotoFullPath(const QString& picDir, const QString& file);

// Turns the image as a slot's rotation letter says: 'r' a quarter turn clockwise, 'l' counter-
// clockwise, 'u' half a turn; any other letter leaves it. A quarter turn also exchanges the
// recorded file width and height and the resolutions; alpha plane and metadata come along.
// False, with the image unturned, when the turned image cannot be made.
bool RotateDib(std::unique_ptr<OrbImgUt::TDibImg>& img, char rotation);
