// playaudio [--seconds N] FILE
// playaudio --cd IMAGE.cue
// Plays a file (or the tracks of a CD image) through the music player with the real media
// library; TAVROSS_AUDIO_SINK picks the output ("fakesink sync=true" on a machine without sound).
// Prints a line per change of state and per progress poll: the state, position and length in ms
// and, for a CD, the track. Exit 0 with a line "end" when the player's end rule stops it (or after
// N seconds with "time up"); 1 with the player's message when it cannot open or play; 2 for a wrong
// command line.
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "platform/prompt.h"
#include "players/TAudPlay.h"
#include "tools/lib/tool_core.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"playaudio [--seconds N] FILE\n       playaudio --cd IMAGE.cue"};

// Every message the player gives ends the run.
class ExitPrompt : public platform::Prompt {
public:
    void Info(const QString& text) override { Say(text); }
    bool OkCancel(const QString& text) override {
        Say(text);
        return false;
    }
    void Exclamation(const QString& text) override { Say(text); }
    TAudPlay* player = nullptr;

private:
    void Say(const QString& text) {
        std::printf("%s\n", qPrintable(text));
        if (player && !player->LastError().isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(player->LastError()));
        std::fflush(stdout);
        QCoreApplication::exit(1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int seconds = 0;
    bool cd = false;
    if (args.size() >= 2 && args[0] == "--seconds") {
        bool ok = false;
        seconds = args[1].toInt(&ok);
        if (!ok || seconds <= 0) return tooluse::Wrong(kUsage);
        args = args.mid(2);
    } else if (!args.isEmpty() && args[0] == "--cd") {
        cd = true;
        args = args.mid(1);
    }
    if (args.size() != 1 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);
    const QString source = args[0];

    ExitPrompt prompt;
    ToolCore tool(prompt);
    TAppCore& core = tool.Core();

    MusicBackend backend = MusicBackend::System();
    if (cd) backend.cdDrives = [source] { return QStringList{source}; };
    TAudPlay player(&core, nullptr, backend);
    prompt.player = &player;

    QString last;
    auto report = [&](bool always) {
        player.QueryState();
        QString line = QStringLiteral("state %1 position %2 length %3")
                           .arg(QChar(player.PlayState()))
                           .arg(player.ElapsedMs())
                           .arg(player.LengthMs());
        if (player.PlayMode() == 'C')
            line += QStringLiteral(" track %1 of %2").arg(player.TrackNo()).arg(player.TrackCount());
        if (always || line != last) std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        last = line;
    };
    QObject::connect(&player, &TAudPlay::Polled, [&] {
        report(true);
        if (!player.ProgressOn()) {
            std::printf("end\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    });
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, [&] {
            player.Stop();
            std::printf("time up\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });

    QTimer::singleShot(0, [&] {
        if (cd) {
            player.PlayCD();
        } else {
            player.PlayFile(nullptr, QFile::encodeName(source), true);
            report(false);
        }
    });
    return app.exec();
}
