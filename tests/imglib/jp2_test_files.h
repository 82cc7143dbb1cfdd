#pragma once
// JPEG-2000 files made by hand for the tests (a main header, JP2 boxes around a code stream), and the
// decode in this process, as the decoding child runs it: what a load through the child must give.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/child_request.h"
#include "imglib/jp2_decode.h"
#include "imglib/jp2_header.h"
#include "imglib/load_img.h"
#include "tests/imglib/reader_test_util.h"

extern char** environ;

namespace readertest {

// SOC and a SIZ marker segment of a w x h picture in tiles of tileW x tileH (0: one tile), with
// `comps` components of `bits` bits.
inline Bytes SizMarker(uint32_t w, uint32_t h, unsigned comps = 3, uint32_t tileW = 0, uint32_t tileH = 0, unsigned bits = 8) {
    Bytes b;
    b.U16BE(0xFF4F).U16BE(0xFF51).U16BE(38 + 3 * comps).U16BE(0);
    b.U32BE(w).U32BE(h).U32BE(0).U32BE(0).U32BE(tileW ? tileW : w).U32BE(tileH ? tileH : h).U32BE(0).U32BE(0);
    b.U16BE(comps);
    for (unsigned c = 0; c < comps; ++c) b.U8(bits - 1).U8(1).U8(1);
    return b;
}

// One box: a 32-bit length, or 1 followed by the 64-bit length when `xl`.
inline Bytes& PutBox(Bytes& b, const char* type, const std::vector<uint8_t>& data, bool xl = false) {
    if (xl) b.U32BE(1).Str(type).U32BE(0).U32BE(uint32_t(16 + data.size()));
    else b.U32BE(uint32_t(8 + data.size())).Str(type);
    return b.Raw(data);
}

// The contents of a header box holding an image header box for a w x h picture.
inline std::vector<uint8_t> Ihdr(uint32_t w, uint32_t h, unsigned comps = 3) {
    Bytes ihdr;
    ihdr.U32BE(h).U32BE(w).U16BE(comps).U8(7).U8(7).U8(0).U8(0);
    Bytes jp2h;
    return PutBox(jp2h, "ihdr", ihdr);
}

// A JP2 file: signature, file type, header box, then `between`, then the code stream's box.
inline std::vector<uint8_t> Jp2Around(const std::vector<uint8_t>& codeStream, const std::vector<uint8_t>& jp2hData,
                                      const std::vector<uint8_t>& between = {}, bool xlCodeStream = false) {
    Bytes b;
    b.U32BE(12).Str("jP  ").U32BE(0x0D0A870A);
    PutBox(b, "ftyp", Bytes().Str("jp2 ").U32BE(0).Str("jp2 "));
    PutBox(b, "jp2h", jp2hData);
    b.Raw(between);
    return PutBox(b, "jp2c", codeStream, xlCodeStream);
}

// A code stream of a w x h picture in one tile, of `comps` components of `bits` bits, coded over
// `levels` levels in code-blocks of 2^blockExp x 2^blockExp (in 2^tileBlockExp ones when that is
// not 0, as the tile-part's own header says), whose packets are all empty: a valid picture of
// mid-grey in any coding, that costs nothing to make. `dataBytes` of empty packets, at least one
// byte for each packet (one layer, one precinct per resolution and component).
inline Bytes EmptyCodeStream(uint32_t w, uint32_t h, unsigned comps, unsigned bits, unsigned blockExp, unsigned levels,
                             size_t dataBytes = 0, unsigned tileBlockExp = 0) {
    // Coding style: one layer, no colour transform, reversible wavelet.
    const auto cod = [levels](Bytes& b, unsigned exp) {
        b.U16BE(0xFF52).U16BE(12).U8(0).U8(0).U16BE(1).U8(0).U8(levels).U8(exp - 2).U8(exp - 2).U8(0).U8(1);
    };
    Bytes cs = SizMarker(w, h, comps, 0, 0, bits);
    cod(cs, blockExp);
    // No quantisation: one exponent for each sub-band.
    cs.U16BE(0xFF5C).U16BE(3 + 3 * levels + 1).U8(0x40);
    for (unsigned band = 0; band < 3 * levels + 1; ++band) cs.U8((bits + 2) << 3);
    dataBytes = std::max<size_t>(dataBytes, comps * (levels + 1) + 16);
    const size_t header = 12 + (tileBlockExp ? 14 : 0) + 2;
    cs.U16BE(0xFF90).U16BE(10).U16BE(0).U32BE(uint32_t(header + dataBytes)).U8(0).U8(1);
    if (tileBlockExp) cod(cs, tileBlockExp);
    cs.U16BE(0xFF93).Fill(dataBytes);
    cs.U16BE(0xFFD9);
    return cs;
}

// A JP2 file of 23 KB whose SIZ and image header say 30000 x 30000 pixels in one tile, coded in
// 16 x 16 code-blocks over five levels: a decoder sets up millions of code-blocks for it, whatever
// level it is asked for.
inline std::vector<uint8_t> HugeOneTileJp2() {
    constexpr uint32_t kSide = 30000;
    return Jp2Around(EmptyCodeStream(kSide, kSide, 3, 8, 4, 5, 22 * 1024), Ihdr(kSide, kSide));
}

// The decode of the bytes in this process, as the child runs it for the job.
inline bool DecodeJp2Here(const std::vector<uint8_t>& file, const OrbImgUt::LoadJob& job, OrbImgUt::TDibImg& img,
                          std::string& why) {
    OrbImgUt::ByteReader in(file);
    OrbImgUt::Jp2Header h;
    if (!OrbImgUt::ReadJp2Header(in, h, why)) return false;
    const OrbImgUt::Jp2Decode decode{.maxW = job.maxW, .maxH = job.maxH, .maxPictureBytes = job.maxPictureBytes, .codeStream = h.codeStream};
    OrbImgUt::Jp2Picture pic;
    const auto rows = [&img](int32_t w, int32_t h) { return img.CreateDib(w, h, 0, 0) ? img.Pixels() : nullptr; };
    if (!OrbImgUt::DecodeJp2(file, decode, rows, pic, why)) return false;
    img.FileWidth = pic.fileWidth;
    img.FileHeight = pic.fileHeight;
    return true;
}

// What the decoding child answered for a photo file, and its peak resident memory.
struct ChildAnswer {
    bool exited = false;  // it ended by itself, not by a signal
    int32_t state = OrbImgUt::Requested;
    std::string why;
    int32_t width = 0, height = 0;
    long peakKb = 0;
};

// Starts the decoding child on the file as a load does (the request in sealed shared memory, the file
// at its descriptor), for a picture of at most outW x outH, and waits for it; one still running after
// the hang guard is killed.
inline ChildAnswer DecodeFileInChild(const QString& path, uint64_t codeStream, int32_t outW, int32_t outH) {
    using namespace OrbImgUt;
    ChildAnswer out;
    const uint64_t outputAt = RequestPageUp(sizeof(ChildRequest));
    const uint64_t outputBytes = uint64_t(outH) * DibStride(size_t(outW), 24);
    SharedMemory memory;
    const int photo = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (photo < 0 || !memory.Create(outputAt + RequestPageUp(outputBytes))) {
        ADD_FAILURE() << "no photo or no memory for the request";
        if (photo >= 0) close(photo);
        return out;
    }
    ChildRequest& req = *new (memory.At(0)) ChildRequest{.magic = kRequestMagic,
                                                         .version = kRequestVersion,
                                                         .maxPictureBytes = kMaxDibBytes,
                                                         .outW = outW,
                                                         .outH = outH,
                                                         .codeStream = codeStream,
                                                         .inputInFile = 1,
                                                         .outputAt = outputAt,
                                                         .outputBytes = outputBytes};
    // Numbered above the child's descriptors, so that putting one in place never overwrites the other.
    const int shared = fcntl(memory.Fd(), F_DUPFD_CLOEXEC, kInputFd + 1);
    const int input = fcntl(photo, F_DUPFD_CLOEXEC, kInputFd + 1);
    close(photo);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, shared, kRequestFd);
    posix_spawn_file_actions_adddup2(&files, input, kInputFd);
    posix_spawn_file_actions_addclosefrom_np(&files, kInputFd + 1);
    std::string name = kDecoderProgramName, parent = std::to_string(getpid());
    char* argv[] = {name.data(), parent.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, DecoderProgram().c_str(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    close(shared);
    close(input);
    if (error != 0) {
        ADD_FAILURE() << "the decoder program did not start: " << std::strerror(error);
        return out;
    }
    const int exitFd = int(syscall(SYS_pidfd_open, pid, 0));
    pollfd p{exitFd, POLLIN, 0};
    if (poll(&p, 1, int(std::chrono::milliseconds(kHangGuard).count())) != 1) {
        ADD_FAILURE() << "the decoder program did not end";
        kill(pid, SIGKILL);
    }
    close(exitFd);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    out.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.peakKb = use.ru_maxrss;
    out.state = StateOf(req);
    out.why.assign(req.why, strnlen(req.why, sizeof req.why));
    out.width = req.width;
    out.height = req.height;
    return out;
}

}  // namespace readertest
