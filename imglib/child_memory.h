#pragma once
// What the decoding children may hold at once. Each child's data limit follows from its photo's coding,
// and a page's nine photos decode together: nine finely coded camera photos would ask for more than the
// machine has. So a load waits for room before its child starts, until what the children already
// running hold leaves room for its own; a child that needs more than the whole share runs alone.
#include <cstdint>

namespace OrbImgUt {

class ByteReader;

// Half the machine's memory: what the children may hold together unless a test says otherwise.
uint64_t ChildMemoryShare();
// A test's share from now on; 0: half the machine's memory again.
void SetChildMemoryShare(uint64_t bytes);

// A load's part of the share, held while its child lives.
class ChildMemory {
public:
    ChildMemory() = default;
    ChildMemory(ChildMemory&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
    ChildMemory& operator=(ChildMemory&&) = delete;
    ~ChildMemory();

    // Waits until `bytes` fits beside what the living children hold, or nothing else is held, or the
    // load of `in` is stopped (false: nothing taken). A stop wakes it through WakeStoppedLoads.
    bool Take(uint64_t bytes, const ByteReader& in);

    // What the children hold together now, and how many loads wait for room: for tests.
    static uint64_t Held();
    static int Waiting();

private:
    uint64_t m_bytes = 0;
};

}  // namespace OrbImgUt
