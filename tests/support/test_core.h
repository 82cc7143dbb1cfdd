#pragma once
// A TAppCore on its own settings, folders, random source and prompts, all inside a temporary
// folder, for tests of anything that needs the core state.
#include <QTemporaryDir>
#include <memory>

#include "core/TAppCore.h"
#include "platform/config_store.h"
#include "platform/help_window.h"
#include "platform/prompt.h"
#include "platform/random_source.h"

class TestCore {
public:
    explicit TestCore(std::vector<int> randomValues = {0})
        : config(platform::ConfigPaths::InFolder(dir.path())), random(std::move(randomValues)) {
        folders.commonAppData = dir.path() + "/common";
        folders.userAppData = dir.path() + "/user";
        folders.temp = dir.path() + "/tmp";
        folders.pictures = dir.path() + "/pictures";
        folders.programDir = dir.path() + "/program/";
    }

    // Builds the core (again); settings written to `config` before this call are read by it.
    TAppCore& Make() {
        core.reset();
        core = std::make_unique<TAppCore>(nullptr, QStringLiteral("TavroSS"),
                                          TCoreEnv{config, random, prompt, help, folders, {}});
        return *core;
    }

    QTemporaryDir dir;
    platform::ConfigStore config;
    platform::ScriptedRandom random;
    platform::RecordingPrompt prompt;
    platform::QtHelpWindow help;
    platform::SystemFolders folders;
    std::unique_ptr<TAppCore> core;
};
