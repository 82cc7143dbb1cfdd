#pragma once
// A core for a tool: its settings come from an empty store in a temporary folder, so that nothing
// of the user's is read or written; the folders are the real ones; messages go where the tool says.
#include <QTemporaryDir>
#include <QTextBrowser>  // the help window's header only declares it

#include <memory>

#include "core/TAppCore.h"
#include "platform/config_store.h"
#include "platform/help_window.h"
#include "platform/prompt.h"
#include "platform/random_source.h"

class ToolCore {
public:
    explicit ToolCore(platform::Prompt& prompt)
        : m_config(platform::ConfigPaths::InFolder(m_settings.path())),
          m_core(std::make_unique<TAppCore>(nullptr, QStringLiteral("TavroSS"),
                                            TCoreEnv{m_config, m_random, prompt, m_help,
                                                     platform::SystemFolders::Query(), {}})) {}
    TAppCore& Core() { return *m_core; }

private:
    QTemporaryDir m_settings;
    platform::ConfigStore m_config;
    platform::SystemRandom m_random;
    platform::QtHelpWindow m_help;
    std::unique_ptr<TAppCore> m_core;
};
