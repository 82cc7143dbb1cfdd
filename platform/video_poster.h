#pragma once
// The poster frame of a video file: the frame shown 1.5 seconds in, decoded by the media library.
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One decoded frame: width x height pixels, 3 bytes each (blue, green, red), rows of exactly
// width x 3 bytes, top row first.
struct VideoFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgr;
};

constexpr std::chrono::milliseconds kPosterTimeLimit{8000};
constexpr int64_t kPosterSeekNs = 1'500'000'000;  // 1.5 s
constexpr int32_t kMaxFrameSide = 30000;

// The reason of a grab that gave up because it was told to stop: the words of a stopped image
// load, so that a caller tells both from a failure alike.
constexpr const char* kPosterStopped = "load stopped";
// The reason of a grab of a video coded in JPEG-2000, which is never decoded in this process.
constexpr const char* kJpeg2000Refused = "JPEG-2000 video is not supported";

// Decodes the first video stream of the file up to 1.5 s and returns that frame; a video shorter than
// that gives its first frame. Blocks the caller for at most about `limit`: a file that does not
// preroll, seek or deliver a frame in time fails with a reason, as does a file without a decodable
// video stream or a frame of 0 or more than kMaxFrameSide pixels on a side. Anything but a regular file
// (a FIFO, a device) is refused before it is opened, and a JPEG-2000 stream in any container with
// kJpeg2000Refused, no decoder made for it. `stopped`, when given, is asked between short
// waits (tens of milliseconds), from the caller's thread: once it says true the grab gives up with
// kPosterStopped and no frame.
bool GrabPosterFrame(const QString& path, VideoFrame& frame, std::string& why,
                     std::chrono::milliseconds limit = kPosterTimeLimit, const std::function<bool()>& stopped = {});

}  // namespace platform
