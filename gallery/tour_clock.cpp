#include "gallery/tour_clock.h"

#include <QObject>
#include <QTimer>
#include <chrono>

namespace gallery {

namespace {

class SteadyTourClock : public TourClock {
public:
    uint32_t NowMs() override {
        using namespace std::chrono;
        // Wraps like a tick count; every comparison is by unsigned difference.
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void After(int ms, std::function<void()> fn) override { QTimer::singleShot(ms, &m_context, std::move(fn)); }

private:
    QObject m_context;  // deleting it drops the calls still due
};

}  // namespace

std::unique_ptr<TourClock> MakeTourClock() { return std::make_unique<SteadyTourClock>(); }

}  // namespace gallery
