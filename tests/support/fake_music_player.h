/*
 * Stands in for the show's music player without playing anything. Each call changes public fields
 * that tests set and read directly, and each action appends a line starting "music: " to a log
 * vector the test owns. A test can therefore check both the state the player reports and the order
 * of the calls. Playback begins (state 'r') through Start only when playOnOpen was set beforehand,
 * and each start uses that flag up.
 */
#pragma once
// A music player for tests of the show and the gallery.
#include <QRect>
#include <string>
#include <vector>

#include "core/show_media_ports.h"

// A music player that plays nothing but keeps the state a real one would report.
class FakeMusicPlayer : public ShowMusicPlayer {
public:
    // Keeps a reference to log, so the vector must outlive the player.
    explicit FakeMusicPlayer(std::vector<std::string>& log) : m_log(log) {}

    void QueryState() override {}
    char PlayState() const override { return state; }
    char PlayMode() const override { return mode; }
    void SetPlayMode(char m) override { mode = m; Say(std::string("mode ") + m); }
    QString CurFile() const override { return curFile; }
    bool ResumeWanted() const override { return resumeWanted; }
    bool LoopOn() const override { return loop; }
    bool RandomOn() const override { return random; }
    QString PlayDir() const override { return playDir; }
    bool DirScanned() const override { return dirScanned; }
    void SetPlayOnOpen(bool on) override { playOnOpen = on; }
    void SetQuiet(bool on) override { quiet = on; }
    // From 'r' it pauses to 'p' and marks the pause as one to resume. From any other state,
    // including the initial 'x', it plays. resumeWanted is cleared first, so only a pause leaves
    // it true.
    void TogglePlay() override {
        resumeWanted = false;
        if (state == 'r') {
            state = 'p';
            resumeWanted = true;
            Say("pause");
        } else {
            state = 'r';
            Say("play");
        }
    }
    void Stop() override { state = 'p'; Say("stop"); }
    void NextTrack() override { Say("next"); }
    void PrevTrack() override { Say("prev"); }
    void ToggleLoop() override { loop = !loop; Say(loop ? "loop on" : "loop off"); }
    void ToggleRandom() override { random = !random; Say(random ? "random on" : "random off"); }
    void SetPlayDir(bool, const QString& folder, bool) override {
        playDir = folder;
        Say("dir " + folder.toStdString());
    }
    // DirScanned becomes true only once a directory play has started.
    void PlayDirectory() override { mode = 'P'; dirScanned = true; Start("play dir"); }
    void PlayCD() override { mode = 'C'; Start("play cd"); }
    void ClearPlayList() override { list.clear(); }
    // Only records the file. Nothing plays until PlayList, and ClearPlayList empties the list but
    // keeps the album.
    void AddToPlayList(TAlbum* a, const QByteArray& file) override {
        album = a;
        list.push_back(file);
    }
    void PlayList() override {
        // An empty list changes nothing and logs nothing, so the mode stays as it was. With a.mp3
        // and b.mp3 the log gets "music: list a.mp3 b.mp3".
        if (list.empty()) return;
        mode = 'L';
        std::string text = "list";
        for (const QByteArray& f : list) text += " " + f.toStdString();
        Start(text);
    }
    void PlayFile(TAlbum* a, const QByteArray& file, bool playNow) override {
        album = a;
        mode = 'F';
        curFile = QString::fromUtf8(file);
        // playNow goes through playOnOpen, so Start decides the state here as it does for the
        // other plays.
        playOnOpen = playNow;
        Start("file " + file.toStdString());
    }
    TAlbum* Album() const override { return album; }
    void SetAlbum(TAlbum* a) override { album = a; }
    bool IsOpen() const override { return open; }
    bool IsVisible() const override { return visible; }
    QRect Rect() const override { return rect; }
    void Open(QWidget*, const QRect& r) override {
        open = true;
        rect = r;
        // With r at (10,20) the log gets "music: open 10,20"; the size is kept but not logged.
        Say("open " + std::to_string(r.x()) + "," + std::to_string(r.y()));
    }
    // Closing also hides, so IsVisible stays false until SetVisible is called again.
    void Close() override { open = false; visible = false; }
    void SetVisible(bool v) override { visible = v; }
    void SetRect(const QRect& r) override { rect = r; }

    char state = 'x', mode = 'F';
    QString curFile, playDir;
    bool resumeWanted = false, loop = false, random = false, dirScanned = false;
    bool playOnOpen = false, quiet = false, open = false, visible = false;
    QRect rect{0, 0, 300, 80};
    std::vector<QByteArray> list;
    TAlbum* album = nullptr;

private:
    void Say(const std::string& what) { m_log.push_back("music: " + what); }
    void Start(const std::string& what) {
        // When playOnOpen was false the state is left as it was, so a start after Stop stays 'p'.
        if (playOnOpen) state = 'r';
        playOnOpen = false;
        Say(what);
    }
    std::vector<std::string>& m_log;
};
