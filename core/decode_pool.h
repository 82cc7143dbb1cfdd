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

// How long a picture waits for its decodes: a page, a photo, the background's tile, a gallery
// surface or a gallery's next photograph whose decode has not come by then is drawn without it,
// as a photo that does not load, and that decode is stopped. A page of nine 24-megapixel
// JPEG-2000 photos decoded for a 1920 x 1080 screen on one processor still comes whole: they took
// 49 s together on a processor that the rest of a busy machine shared.
constexpr int kDecodeLimitMs = 90000;
// kDecodeLimitMs, unless SetDecodeLimitMs or, for a test of the whole program, the environment's
// TAVROSS_TEST_DECODE_LIMIT_MS says otherwise.
int DecodeLimitMs();
// A test's shorter limit for what waits from now on; 0 or less: kDecodeLimitMs again.
void SetDecodeLimitMs(int ms);

// The pools of the living WorkerThreads; without one the program ends with a message, as no job
// may run on threads that nobody stops.
OrbImgUt::WorkerPool& SharedDecodePool();
OrbImgUt::WorkerPool& LookAheadPool();
