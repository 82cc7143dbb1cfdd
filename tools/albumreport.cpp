// albuminspect ALBUM.tvb
// Prints what the album reader makes of an album (and its companion) as JSON, with every page it
// reaches, and exits 0; when the album cannot be read, prints the reason to standard error and
// exits 1. A page that cannot be read ends the pages and is named on standard error.
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextBrowser>  // platform/help_window.h only declares it
#include <cstdio>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "platform/config_store.h"
#include "platform/help_window.h"
#include "platform/prompt.h"
#include "platform/random_source.h"
#include "tools/lib/page_report.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"albuminspect ALBUM.tvb"};

// Keeps the reader's messages for standard error instead of showing boxes.
class CollectingPrompt : public platform::Prompt {
public:
    void Info(const QString& text) override { messages << text; }
    bool OkCancel(const QString& text) override {
        messages << text;
        return false;
    }
    void Exclamation(const QString& text) override { messages << text; }
    QStringList messages;
};

class NoHelp : public platform::HelpWindow {
public:
    unsigned Initialize() override { return 0; }
    void Uninitialize(unsigned) override {}
    bool IsOpen() const override { return false; }
    void Close() override {}
    bool Open(const QString&, const QString&) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);
    // The reader needs a core; its settings come from an empty store so that nothing of the
    // user's is read or written. The per-user and common folders are the real ones, as the show
    // would see them.
    QTemporaryDir settings;
    platform::ConfigStore config(platform::ConfigPaths::InFolder(settings.path()));
    platform::SystemRandom random;
    CollectingPrompt prompt;
    NoHelp help;
    TAppCore core(nullptr, QStringLiteral("TavroSS"),
                  TCoreEnv{config, random, prompt, help, platform::SystemFolders::Query(), {}});

    TAlbum album(&core);
    if (!album.Open(args[0])) {
        if (prompt.messages.isEmpty()) prompt.messages << args[0] + ": the album is cut short";
        std::fprintf(stderr, "%s\n", qPrintable(prompt.messages.join('\n')));
        return 1;
    }
    QJsonObject description = DescribeAlbum(album);
    QString stop;
    description["pages"] = DescribePages(album, stop);
    if (!stop.isEmpty()) prompt.messages << stop;
    for (const QString& m : prompt.messages) std::fprintf(stderr, "%s\n", qPrintable(m));
    std::fputs(QJsonDocument(description).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}
