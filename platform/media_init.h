#pragma once
// Initialises the media library once per process (in place of COM). True when it is usable;
// false leaves the players and the poster frames to fail in their own ways.
namespace platform {
bool InitMedia();
}
