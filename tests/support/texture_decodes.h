#pragma once
// The program's own textures of a core: every decode recorded with the thread it ran on, and the
// show's preparation of them (decoded on the pages' pool, waited for with the hang guard).
#include <QObject>
#include <QString>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/TAppCore.h"
#include "core/resource_textures.h"
#include "imglib/worker_pool.h"
#include "tests/support/event_wait.h"

class TextureDecodeLog {
public:
    // Watches every decode of core's textures from now on; they still read the program's own.
    static std::shared_ptr<TextureDecodeLog> Watch(TAppCore& core) {
        auto log = std::make_shared<TextureDecodeLog>();
        core.Textures().SetDecoder([log](const QString& name, bool png, std::unique_ptr<OrbImgUt::TDibImg>& out) {
            {
                std::unique_lock lock(log->m_mutex);
                log->m_runs.push_back({name.toStdString(), std::this_thread::get_id(), OrbImgUt::InPoolJob()});
                ++log->m_waiting;
                log->m_change.wait(lock, [&] { return !log->m_held; });
                --log->m_waiting;
            }
            return ResourceTextures::DecodeResource(name, png, out);
        });
        return log;
    }

    // The decodes that start from now on wait until Release, as on a machine too busy to run them.
    void Hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_change.notify_all();
    }
    // Decodes waiting for Release.
    int Waiting() const {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    int Decodes(const std::string& name) const {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_runs.begin(), m_runs.end(), [&](const Run& r) { return r.name == name; }));
    }
    int Total() const {
        std::lock_guard lock(m_mutex);
        return int(m_runs.size());
    }
    // The names decoded on the thread that made the log (the test's GUI thread) or on no pool.
    std::vector<std::string> OffThePool() const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> names;
        for (const Run& r : m_runs)
            if (!r.onPool || r.thread == m_maker) names.push_back(r.name);
        return names;
    }

private:
    struct Run {
        std::string name;
        std::thread::id thread;
        bool onPool;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_change;
    bool m_held = false;
    int m_waiting = 0;
    std::vector<Run> m_runs;
    std::thread::id m_maker = std::this_thread::get_id();
};

// Asks for keys as the show does and turns the events until their done has come (at once when
// nothing was on its way); false past the hang guard.
inline bool PrepareTextures(TAppCore& core, const std::vector<ResourceTextures::Key>& keys) {
    QObject context;
    bool done = false;
    if (!core.Textures().Prepare(keys, &context, [&done] { done = true; })) return true;
    return TurnEventsUntil([&] { return done; }, "the textures' decodes");
}
