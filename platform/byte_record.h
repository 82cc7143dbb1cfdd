#pragma once
// A fixed-size record kept as the exact bytes it is stored as: zero-initialised, little-endian
// accessors by offset. Bytes that nothing interprets are carried and written back unchanged.
#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

template <size_t N>
class ByteRecord {
public:
    static constexpr size_t kSize = N;

    ByteRecord() { m_bytes.fill(0); }

    uint8_t U8(size_t off) const { return m_bytes[off]; }
    int16_t I16(size_t off) const { return int16_t(U16(off)); }
    uint16_t U16(size_t off) const { return uint16_t(m_bytes[off] | (m_bytes[off + 1] << 8)); }
    int32_t I32(size_t off) const { return int32_t(U32(off)); }
    uint32_t U32(size_t off) const {
        return uint32_t(m_bytes[off]) | uint32_t(m_bytes[off + 1]) << 8 |
               uint32_t(m_bytes[off + 2]) << 16 | uint32_t(m_bytes[off + 3]) << 24;
    }
    char Char(size_t off) const { return char(m_bytes[off]); }

    void SetU8(size_t off, uint8_t v) { m_bytes[off] = v; }
    void SetChar(size_t off, char v) { m_bytes[off] = uint8_t(v); }
    void SetU16(size_t off, uint16_t v) {
        m_bytes[off] = uint8_t(v);
        m_bytes[off + 1] = uint8_t(v >> 8);
    }
    void SetI16(size_t off, int16_t v) { SetU16(off, uint16_t(v)); }
    void SetU32(size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes[off + i] = uint8_t(v >> (8 * i));
    }
    void SetI32(size_t off, int32_t v) { SetU32(off, uint32_t(v)); }

    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    static constexpr size_t size() { return N; }

    // Takes the bytes only when there are exactly N of them.
    bool Assign(const QByteArray& bytes) {
        if (size_t(bytes.size()) != N) return false;
        std::memcpy(m_bytes.data(), bytes.constData(), N);
        return true;
    }
    QByteArray ToBytes() const { return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), int(N)); }

    bool operator==(const ByteRecord& o) const { return m_bytes == o.m_bytes; }

private:
    std::array<uint8_t, N> m_bytes;
};

}  // namespace platform
