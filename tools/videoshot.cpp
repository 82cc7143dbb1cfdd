// videoshot [--at SECONDS] CLIP OUT.png
// Opens CLIP in the video player window (off screen unless a display is asked for), prints what
// the player found ("width W height H audio yes|no"), plays to the given time (default: the first
// frame), grabs the window into OUT.png and exits 0. Exit 1 with the player's message when the clip
// cannot be played; 2 for a wrong command line. TAVROSS_AUDIO_SINK picks the sound output.
#include <QApplication>
#include <QDeadlineTimer>

#include <cstdio>

#include "platform/prompt.h"
#include "players/TVidPlay.h"
#include "tools/lib/tool_core.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"videoshot [--at SECONDS] CLIP OUT.png"};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    double at = 0;
    if (args.size() >= 2 && args[0] == "--at") {
        bool ok = false;
        at = args[1].toDouble(&ok);
        if (!ok || at < 0) return tooluse::Wrong(kUsage);
        args = args.mid(2);
    }
    if (args.size() != 2 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);
    const QString clip = args[0], out = args[1];

    platform::RecordingPrompt prompt;
    ToolCore tool(prompt);
    TAppCore& core = tool.Core();

    TVidPlay player(&core, nullptr, QFile::encodeName(clip), at > 0, false, true);
    for (const auto& call : prompt.calls) std::printf("%s\n", qPrintable(call.text));
    if (!player.HasMedia()) {
        // The player says nothing of a file it cannot play; the tool gives the media library's reason.
        if (prompt.calls.empty())
            std::printf("%s: %s\n", qPrintable(clip),
                        player.LastError().isEmpty() ? "no such file" : qPrintable(player.LastError()));
        return 1;
    }
    std::printf("width %d height %d audio %s\n", player.VideoSize().width(), player.VideoSize().height(),
                player.HasAudio() ? "yes" : "no");
    player.show();
    const int64_t target = int64_t(at * 10'000'000);
    QDeadlineTimer deadline(int64_t(at * 1000) + 20000);
    // Plays until the time is reached (or the clip ends), then waits for that frame to be shown.
    while (player.Running() && player.Position() < target && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    player.Stop();
    QDeadlineTimer frame(2000);
    while (!player.TakeFrame() && !frame.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!player.grab().save(out, "PNG")) {
        std::printf("cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("at %.2f s\n", double(player.Position()) / 1e7);
    return 0;
}
