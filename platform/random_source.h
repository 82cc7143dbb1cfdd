#pragma once
// The one source of randomness: Random(n) is uniform in 0..n-1 (0 when n <= 0).
// The program uses SystemRandom; tests pass a seeded or scripted source.
#include <cstdint>
#include <random>
#include <vector>

namespace platform {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int Random(int n) = 0;
};

class SystemRandom : public RandomSource {
public:
    SystemRandom();
    explicit SystemRandom(uint64_t seed) : m_engine(seed) {}
    int Random(int n) override;

private:
    std::mt19937_64 m_engine;
};

// Returns the scripted values in turn (each reduced into 0..n-1), then starts over.
class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<int> values) : m_values(std::move(values)) {}
    int Random(int n) override;
    int Calls() const { return m_calls; }

private:
    std::vector<int> m_values;
    size_t m_next = 0;
    int m_calls = 0;
};

}  // namespace platform
