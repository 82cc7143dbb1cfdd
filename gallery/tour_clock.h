#pragma once
// The time the tour and its stops run by: a millisecond clock and calls made later from the event
// loop, so that a pause never holds the GUI thread. Tests pass a fake that they advance by hand.
#include <cstdint>
#include <functional>
#include <memory>

namespace gallery {

class TourClock {
public:
    virtual ~TourClock() = default;
    virtual uint32_t NowMs() = 0;
    // Calls fn once, ms from now, from the event loop; never before the caller has returned.
    virtual void After(int ms, std::function<void()> fn) = 0;
};

// The machine's monotonic clock and QTimer; calls still due die with the clock.
std::unique_ptr<TourClock> MakeTourClock();

}  // namespace gallery
