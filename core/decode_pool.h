#pragma once
// The program's decode threads, in two pools with one owner. The pages' pool decodes what the
// show composes next and waits for: a page's nine photos at once, at the process's priority. The
// look-ahead pool decodes the gallery's pictures ahead of the hanging and makes their textures'
// pixels, one thread per processor, standing back behind the GUI thread (and behind the pages'
// pool, when both have work). So the pages' nine threads (or one per processor, where there are
// more) and the look-ahead's one per processor may all run at once, 17 on eight processors, but
// the look-ahead only ever takes what the show leaves.
#include "imglib/worker_pool.h"

class WorkerThreads {
public:
    // The pools of the program from here on: made after the QApplication, ended before it. One
    // at a time; the program ends with a message at a second.
    WorkerThreads();
    // Stops both pools (every job told to stop, then waited for), then drops what waits in Qt's
    // global pool and waits for what runs there, so that no worker outlives the QApplication
    // or reaches Qt's global objects once the program has begun to end; last, for the decoding
    // children that the stopped loads killed.
    ~WorkerThreads();
    // What the destructor does, for a program that ends without its destructors: after it no
    // decode runs or starts.
    void End();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    OrbImgUt::WorkerPool& Pages() { return m_pages; }
    OrbImgUt::WorkerPool& LookAhead() { return m_lookAhead; }

private:
    OrbImgUt::WorkerPool m_pages;
    OrbImgUt::WorkerPool m_lookAhead;
    bool m_ended = false;
};

// The pools of the living WorkerThreads; without one the program ends with a message, as no job
// may run on threads that nobody stops.
OrbImgUt::WorkerPool& SharedDecodePool();
OrbImgUt::WorkerPool& LookAheadPool();
