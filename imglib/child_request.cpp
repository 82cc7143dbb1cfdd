/*
 * Builds and checks the request that a parent shares with its decoding child through an anonymous
 * memory file. The parent Creates that memory, sets its size, seals it so the size can no longer
 * change, and maps it. The child Adopts the descriptor it is handed: it accepts only exactly these
 * seals and room for the header, then maps the whole file. RequestFits checks the header, and that
 * the input and output parts lie inside the mapping after the header page.
 */
#include "imglib/child_request.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "imglib/image_limits.h"

namespace OrbImgUt {

namespace {

// Shrink and grow sealed keep the size fixed under both mappings, and F_SEAL_SEAL stops anyone
// from changing the seals afterwards.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// A part of `size` bytes at `at`, inside the memory and after the header page.
bool PartFits(uint64_t at, uint64_t size, uint64_t memorySize) {
    // The test is size <= memorySize - at, after at <= memorySize, so no sum can overflow: at 4096
    // with size 8192 fits in 12288 bytes.
    return at >= RequestPageUp(sizeof(ChildRequest)) && at <= memorySize && size <= memorySize - at;
}

}  // namespace

sigset_t GroupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kGroupSignals) sigaddset(&set, sig);
    return set;
}

uint64_t RequestPageUp(uint64_t n) {
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages: 1 gives 4096, 4096 gives 4096, and 0 gives 0.
    return (n + page - 1) / page * page;
}

bool RequestFits(const ChildRequest& r, uint64_t memorySize) {
    return r.magic == kRequestMagic && r.version == kRequestVersion && r.state == Requested && r.boxW >= 0 &&
           r.boxH >= 0 && r.maxPictureBytes > 0 && r.maxPictureBytes <= kMaxDibBytes && r.outW > 0 &&
           r.outH > 0 && r.outW <= kMaxSide && r.outH <= kMaxSide && (r.inputInFile == 0 || r.inputInFile == 1) &&
           (r.inputInFile || PartFits(r.inputAt, r.inputBytes, memorySize)) &&
           PartFits(r.outputAt, r.outputBytes, memorySize);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_ownsFd(std::exchange(other.m_ownsFd, false)),
      m_base(std::exchange(other.m_base, nullptr)),
      m_size(std::exchange(other.m_size, 0)) {}

SharedMemory::~SharedMemory() {
    // m_base is null after a move or a failed Map, so nothing is unmapped then.
    if (m_base) munmap(m_base, size_t(m_size));
    if (m_ownsFd) close(m_fd);
}

bool SharedMemory::Create(uint64_t size) {
    m_fd = memfd_create("image-load", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // Only Create sets this, so the destructor closes only a descriptor made here, even when a
    // later step fails.
    m_ownsFd = m_fd >= 0;
    return m_fd >= 0 && ftruncate(m_fd, off_t(size)) == 0 && fcntl(m_fd, F_ADD_SEALS, kSeals) == 0 && Map(size);
}

bool SharedMemory::Adopt(int fd) {
    struct stat st {};
    // Seals that are not exactly kSeals, a missing F_SEAL_SEAL included, refuse the descriptor.
    if (fcntl(fd, F_GET_SEALS) != kSeals || fstat(fd, &st) != 0 || st.st_size < off_t(sizeof(ChildRequest)))
        return false;
    m_fd = fd;
    return Map(uint64_t(st.st_size));
}

bool SharedMemory::Map(uint64_t size) {
    void* base = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (base == MAP_FAILED) return false;
    m_base = base;
    m_size = size;
    return true;
}

}  // namespace OrbImgUt
