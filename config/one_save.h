#pragma once
// One Save of a configuration window at a time. While it waits for the settings lock the event
// loop keeps turning, so the window stays painted and its timers run, but the user's input waits
// until the save is over. A Save that starts meanwhile all the same (from a timer or a queued
// call) does nothing.
#include "platform/config_store.h"

class OneSave {
public:
    OneSave(bool& busy, platform::ConfigStore& store)
        : m_busy(busy), m_store(store), m_first(!busy), m_wasPainted(store.WaitPainted()) {
        busy = true;
        if (m_first) store.SetWaitPainted(true);
    }
    ~OneSave() {
        if (!m_first) return;
        m_busy = false;
        m_store.SetWaitPainted(m_wasPainted);
    }
    OneSave(const OneSave&) = delete;
    OneSave& operator=(const OneSave&) = delete;

    // Another Save of the same window is still under way: this one does nothing.
    bool AlreadyUnderWay() const { return !m_first; }

private:
    bool& m_busy;
    platform::ConfigStore& m_store;
    bool m_first;
    bool m_wasPainted;
};
