#pragma once
// The user's settings for a test of the whole program: an album shown page by page.
#include <QString>
#include <gtest/gtest.h>

#include "core/TAppCore.h"
#include "core/TSaverSettings.h"
#include "core/option_records.h"
#include "platform/config_store.h"

// The album chosen, its pages shown in album order, each until the test ends the show.
inline void ShowInOrder(const QString& album) {
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(TAppCore::kVerNo);
    cfg.SetShowType(0);
    cfg.SetSequence(0);
    cfg.SetShowSecs(3600);
    platform::ConfigStore store(platform::ConfigPaths::Default());
    ASSERT_TRUE(store.SetString(kSaverKey, QStringLiteral("TavrFile"), album));
    ASSERT_TRUE(store.SetBinary(kSaverKey, QStringLiteral("TavSSCfg"), cfg.ToBytes()));
}
