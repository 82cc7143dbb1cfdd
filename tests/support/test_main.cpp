// Every test program runs inside one offscreen QApplication, so widgets, fonts and QPainter
// work without a display, and with a home and XDG folders of its own, so no test reads or
// writes the user's real settings.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/decode_pool.h"
#include "tests/support/leak_check.h"

// The leak check runs at the end of main (leak_check.h), where it can tell our leaks from the
// system libraries' ones.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0:leak_check_at_exit=0"; }
// The sanitizer's record of the blocks __tls_get_addr hands out takes some of this glibc's blocks
// for an older layout and keeps ranges that point nowhere; once a GL driver had run, the leak check
// scanned one and crashed. Without the record the leak check still scans every thread's static TLS,
// which holds this program's own thread-locals; the dynamic blocks belong to libraries loaded later.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tavross-test-XXXXXX"));
    if (!home.isValid()) return 2;
    const QByteArray root = QFile::encodeName(home.path());
    for (const char* sub : {"config", "etc-xdg", "data", "share", "runtime"}) QDir(home.path()).mkpath(sub);
    QFile::setPermissions(home.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/etc-xdg").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_DATA_DIRS", (root + "/share").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The system's texts (strerror, the media library's) in the language the tests compare
    // against, whatever the caller's locale; QApplication takes the locale from here.
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    // One media-plugin registry for all test programs: building it takes seconds under the
    // sanitizers, and every program has a fresh home.
    QDir().mkpath(QStringLiteral(TAVROSS_TEST_CACHE));
    setenv("GST_REGISTRY", TAVROSS_TEST_CACHE "/gst-registry.bin", 0);

    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        WorkerThreads workers;
        result = RUN_ALL_TESTS();
    }
    return NoLeaksOfOurOwn() ? result : 23;
}
