#pragma once
// While a Save waits for the settings lock the event loop keeps turning, so the Save button can be
// reached again; a Save asked for while one is under way is ignored.
class OneSave {
public:
    explicit OneSave(bool& busy) : m_busy(busy), m_first(!busy) { busy = true; }
    ~OneSave() {
        if (m_first) m_busy = false;
    }
    OneSave(const OneSave&) = delete;
    OneSave& operator=(const OneSave&) = delete;

    // Another Save of the same window is still under way: this one does nothing.
    bool AlreadyUnderWay() const { return !m_first; }

private:
    bool& m_busy;
    bool m_first;
};
