// Where nobody can answer a prompt, each text goes to standard error once and nothing waits.
#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

#include "platform/prompt.h"

namespace {

// What `run` writes to standard error.
QByteArray StderrOf(const std::function<void()>& run) {
    // Points descriptor 2 at a temporary file while `run` executes. stderr is flushed before, so
    // earlier output stays out, and after, so run's output gets in. The saved descriptor is then
    // put back and the file read from its start.
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    run();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}

TEST(StderrPrompt, SaysEachTextOnceAndAnswersCancel) {
    platform::StderrPrompt prompt;
    // The answer starts true, so false shows that OkCancel set it.
    bool answer = true;
    const QByteArray out = StderrOf([&] {
        prompt.Info("Audio Render failed!");
        prompt.Exclamation("Audio Render failed!");
        answer = prompt.OkCancel("Please load the CD with album image files on Drive D:");
        prompt.OkCancel("Please load the CD with album image files on Drive D:");
        prompt.Exclamation("Direct3D failed");
    });
    EXPECT_FALSE(answer);
    // A text repeated under another kind of prompt is still printed only once, each line prefixed
    // with "tavross: ".
    EXPECT_EQ(out, "tavross: Audio Render failed!\n"
                   "tavross: Please load the CD with album image files on Drive D:\n"
                   "tavross: Direct3D failed\n");
}

}  // namespace
