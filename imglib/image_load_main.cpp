// tavross-image-load: the decoding child of a JPEG-2000 load (child_load.h, child_request.h). It
// serves one request and ends: 0 once it has answered, kBadRequest, having written nothing, for a
// request it cannot trust. It links the JPEG-2000 loader and what that needs, nothing of the
// program's settings or windows, and opens no file but the photo its parent handed it.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/child_request.h"
#include "imglib/jp2_reader.h"
#include "imglib/load_img.h"

using namespace OrbImgUt;

namespace {

// The parent's process id as the command line gives it; 0 when it does not.
pid_t ParentNamed(int argc, char** argv) {
    if (argc != 2 || !std::strchr("123456789", argv[1][0])) return 0;
    errno = 0;
    char* end = nullptr;
    const long pid = std::strtol(argv[1], &end, 10);
    return errno == 0 && *end == '\0' && pid > 0 && pid == pid_t(pid) ? pid_t(pid) : 0;
}

bool IsRegularFile(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int Serve(int argc, char** argv) {
    // It ends with the parent that asked, and only serves that one: a parent gone before this line
    // has left it to another process.
    const pid_t parent = ParentNamed(argc, argv);
    if (parent == 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) return kBadRequest;
    SharedMemory memory;
    if (!memory.Adopt(kRequestFd)) return kBadRequest;
    ChildRequest& shared = memory.Header();
    // A copy: what is checked is what is used, whatever the memory holds later.
    const ChildRequest req = shared;
    if (!RequestFits(req, memory.Size()) || (req.inputInFile && !IsRegularFile(kInputFd))) return kBadRequest;
    SetState(shared, Started);

    LoadJob job;
    job.type = ImgType::Jp2;
    job.maxW = req.boxW;
    job.maxH = req.boxH;
    job.maxPictureBytes = req.maxPictureBytes;
    job.skipMeta = true;
    TDibImg img;
    std::string why;
    ByteReader in;
    if (!req.inputInFile) in = ByteReader(std::span<const uint8_t>(memory.At(req.inputAt), size_t(req.inputBytes)));
    // Opened anew, the file has a read position of its own, which the parent's reader does not see.
    const bool opened = !req.inputInFile || in.OpenFile(QStringLiteral("/proc/self/fd/%1").arg(kInputFd), why);
    const bool ok = opened && LoadJp2(in, job, img, why);
    if (ok && img.HasPixels() && img.Width() <= req.outW && img.Height() <= req.outH &&
        img.ImageBytes() <= req.outputBytes) {
        std::memcpy(memory.At(req.outputAt), img.Pixels(), img.ImageBytes());
        shared.width = img.Width();
        shared.height = img.Height();
        shared.fileWidth = img.FileWidth;
        shared.fileHeight = img.FileHeight;
        shared.xRes = img.XRes;
        shared.yRes = img.YRes;
        SetState(shared, Done);
    } else {
        std::snprintf(shared.why, sizeof shared.why, "%s", ok ? "picture larger than its header said" : why.c_str());
        SetState(shared, Refused);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The group signals came blocked from the spawn: ignored first, they can never end this process,
    // whenever they arrive. Its parent ends it when they end the parent.
    for (const int sig : kGroupSignals) signal(sig, SIG_IGN);
    const sigset_t group = GroupSignals();
    sigprocmask(SIG_UNBLOCK, &group, nullptr);
    return Serve(argc, argv);
}
