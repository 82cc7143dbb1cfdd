#pragma once
// How the program leaves without its own teardown: when its X display is lost, and when its end
// waits longer than it may for something it cannot stop (a pipeline's state change inside a
// device's open, a decode pool's job, a folder scan on a dead share). Either way a save under way
// finishes first, what must not outlive the program is ended, and the process leaves by _exit, so
// that no exit handler or static destructor runs under threads that are still at work.
#include <chrono>

namespace platform {

// How long the program's end may take from its beginning (the show or the configuration closed)
// before it leaves anyway.
constexpr std::chrono::milliseconds kEndBound{2000};

// What must not outlive the program however it leaves (its decoding children): set once by the
// program's main. It must be async-signal-safe and callable from any thread.
void SetLastRites(void (*rites)());

// Leaves now with `code`: waits for a save under way and lets no later one start, writes `line`
// and a newline to standard error, runs the last rites and _exits. Any thread may call it; a
// second caller waits for the first to end the process.
[[noreturn]] void LeaveNow(int code, const char* line);

// The program's end has begun: once `bound` has passed from the first call, the process leaves
// by LeaveNow with code 0, saying which step of the end it did not wait for. An end that is over
// by then never notices. Later calls do nothing.
void BoundTheEnd(std::chrono::milliseconds bound = kEndBound);

// Names the step the end is in, for that line ("the sound worker": "tavross: ended without waiting
// for the sound worker"). `what` must live for the rest of the process (a string literal).
void SetEndStep(const char* what);

// The step named while it lives, the one before it again after.
class EndStep {
public:
    explicit EndStep(const char* what);
    ~EndStep();
    EndStep(const EndStep&) = delete;
    EndStep& operator=(const EndStep&) = delete;

private:
    const char* m_before;
};

}  // namespace platform
