#include "tests/support/leak_check.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVROSS_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TAVROSS_LEAK_CHECK)
#define TAVROSS_LEAK_CHECK 1
#endif

#ifdef TAVROSS_LEAK_CHECK
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "    #3 0x7f12... in ..." gives 3 and the address; false for any other line.
bool ParseFrame(const std::string& line, int& index, const void*& pc) {
    unsigned long long address = 0;
    if (std::sscanf(line.c_str(), " #%d 0x%llx", &index, &address) != 2) return false;
    pc = reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
    return true;
}

#ifdef TAVROSS_LEAK_CHECK
// Where the sanitizers write while the leak check runs. A report that ends the program meanwhile
// (the leak checker that cannot stop the threads, as under a debugger, or another thread's fault)
// would end it with its text unread there: on the way out it is copied to standard error.
int g_reportFd = -1;

void ShowReportOnTheWayOut() {
    if (g_reportFd < 0) return;
    static const char kNote[] = "The program ended during its leak check; the sanitizer said:\n";
    (void)!write(STDERR_FILENO, kNote, sizeof kNote - 1);
    char buf[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(g_reportFd, buf, sizeof buf, at)) > 0; at += n) (void)!write(STDERR_FILENO, buf, size_t(n));
}
#endif

}  // namespace

bool InThisExecutable(const void* pc) {
    static const void* const base = [] {
        Dl_info self{};
        return dladdr(reinterpret_cast<const void*>(&InThisExecutable), &self) ? self.dli_fbase : nullptr;
    }();
    Dl_info info{};
    // A module unloaded since (a GL driver after its display ended) is not found: not ours either.
    return base && dladdr(pc, &info) && info.dli_fbase == base;
}

LeakSplit SplitLeakReport(const std::string& report, bool (*ours)(const void* pc)) {
    LeakSplit split;
    std::istringstream in(report);
    std::string line, block;
    bool inLeak = false, counts = false;
    auto close = [&] {
        if (inLeak && counts) {
            ++split.counted;
            split.countedText += block + "\n";
        }
        inLeak = counts = false;
        block.clear();
    };
    while (std::getline(in, line)) {
        if (StartsWith(line, "Direct leak of") || StartsWith(line, "Indirect leak of")) {
            close();
            inLeak = true;
            ++split.leaks;
        }
        if (!inLeak) continue;
        if (line.empty()) {
            close();
            continue;
        }
        block += line + "\n";
        int index = 0;
        const void* pc = nullptr;
        // Frame #0 is the allocator's interceptor, linked into every sanitized executable.
        if (ParseFrame(line, index, pc) && index > 0 && ours(pc)) counts = true;
    }
    close();
    return split;
}

bool NoLeaksOfOurOwn() {
#ifdef TAVROSS_LEAK_CHECK
    const int fd = memfd_create("leak-report", 0);
    if (fd < 0) return __lsan_do_recoverable_leak_check() == 0;
    g_reportFd = fd;
    __sanitizer_set_death_callback(&ShowReportOnTheWayOut);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    const bool leaked = __lsan_do_recoverable_leak_check() != 0;
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(STDERR_FILENO)));
    __sanitizer_set_death_callback(nullptr);
    g_reportFd = -1;
    std::string report;
    if (leaked) {
        lseek(fd, 0, SEEK_SET);
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
    }
    close(fd);
    if (!leaked) return true;
    const LeakSplit split = SplitLeakReport(report, InThisExecutable);
    if (split.counted > 0) {
        std::fprintf(stderr, "LeakSanitizer: %d leak(s) of this program's own code:\n\n%s", split.counted,
                     split.countedText.c_str());
        return false;
    }
    std::fprintf(stderr, "LeakSanitizer: %d leak(s) with no frame in this program (system libraries), not counted\n",
                 split.leaks);
#endif
    return true;
}
