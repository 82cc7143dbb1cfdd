/*
 * RandomSource implementations: a 64-bit Mersenne Twister drawn uniformly, and a scripted list
 * used in a cycle.
 */
#include "platform/random_source.h"

namespace platform {

SystemRandom::SystemRandom() : m_engine(std::random_device{}()) {}

int SystemRandom::Random(int n) {
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(m_engine);
}

int ScriptedRandom::Random(int n) {
    ++m_calls;
    if (n <= 0 || m_values.empty()) return 0;
    const int v = m_values[m_next];
    m_next = (m_next + 1) % m_values.size();
    const int r = v % n;
    // Negative values wrap into range: -3 with n = 5 gives -3 % 5 = -3, then 2.
    return r < 0 ? r + n : r;
}

}  // namespace platform
