// dialogshot colours|picker|about|gallery OUT.png [LOOK [SIZE]] [--steps N]
// Opens one of the configuration's sub-dialogs on the screen (a real X display) in the given
// look ('W', 'S' or 'C') and size letter, and writes what the screen shows of its window as PNG.
// With --steps the about box first cycles its picture's colours that many ticks.
#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "config/ObColorPick.h"
#include "config/TAboutTSS.h"
#include "config/TAniColOpts.h"
#include "config/TGalOpts.h"
#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "core/decode_pool.h"
#include "imglib/file_dialogs.h"
#include "platform/prompt.h"
#include "tools/lib/tool_core.h"
#include "tools/lib/tool_usage.h"
#include "widgets/ObLook.h"

namespace {

void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr tooluse::Usage kUsage{"dialogshot colours|picker|about|gallery OUT.png [LOOK [SIZE]] [--steps N]"};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    QApplication app(argc, argv);
    // The gallery options decode their surfaces' patterns on the program's decode threads.
    WorkerThreads workers;
    QStringList args = app.arguments().mid(1);
    int steps = 0;
    if (const qsizetype at = args.indexOf("--steps"); at >= 0) {
        bool ok = false;
        if (at + 1 < args.size()) steps = args[at + 1].toInt(&ok);
        if (!ok || steps < 0) return tooluse::Wrong(kUsage);
        args.remove(at, 2);
    }
    if (args.size() < 2 || args.size() > 4 || tooluse::AnyOption(args) ||
        !QStringList{"colours", "picker", "about", "gallery"}.contains(args[0]))
        return tooluse::Wrong(kUsage);
    const char look = args.size() > 2 ? args[2].at(0).toLatin1() : 'W';
    const char size = args.size() > 3 ? args[3].at(0).toLatin1() : 'n';
    ObSetLook(look, size, false, true, QColor(0x83, 0x83, 0x83), Qt::black, QColor(0xAB, 0xAB, 0xAB));
    ObApplyDefaultLook();

    platform::RecordingPrompt prompt;
    ToolCore tool(prompt);
    TAppCore& core = tool.Core();
    core.LoadRegistry();

    // The gallery options edit an empty album, with a door, a frame and a border picture chosen
    // so that the previews show them.
    TAlbum album(&core);
    album.Reset();
    album.Opts.SetDoorChoice(3);
    album.Opts.SetFrameChoice(5);
    album.Opts.SetBorderChoice(2);
    OrbImgUt::ScriptedFileDialogs files;

    std::unique_ptr<QWidget> dialog;
    if (args[0] == "gallery") {
        dialog = std::make_unique<TGalOpts>(&core, &album, files);
    } else if (args[0] == "colours") {
        dialog = std::make_unique<TAniColOpts>(&core);
    } else if (args[0] == "picker") {
        dialog = std::make_unique<ObColorPick>(QColor(28, 212, 150), prompt);
    } else {  // about
        auto about = std::make_unique<TAboutTSS>(&core);
        if (steps > 0) {
            about->Picture->ToggleAnimation();
            for (int i = 0; i < steps; ++i) about->Picture->AnimStep();
            if (about->Picture->Running()) about->Picture->ToggleAnimation();
        }
        dialog = std::move(about);
    }
    dialog->move(40, 40);
    dialog->show();
    Settle(500);
    const QRect frame = dialog->geometry();
    const QPixmap shot = dialog->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull() || !shot.save(args[1], "PNG")) {
        std::fprintf(stderr, "dialogshot: cannot grab the screen or write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
