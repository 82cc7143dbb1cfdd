#pragma once
// How windows ask the user for a file or a folder. Callers hold a FileDialogs& and never build a
// dialog themselves: the program hands them QtFileDialogs (imglib/qt_file_dialogs.h), which runs
// the real dialogs, and their tests hand them ScriptedFileDialogs, which answers from a script and
// records what was asked.
//
// Every call is modal and returns only when the user has answered. A result with ok false means
// "cancelled": the caller keeps what it had, and the other fields carry nothing.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

namespace OrbImgUt {

// Filter kinds of the image dialogs.
constexpr char kImagesAndVideos = 'b';  // "Image and Video Files"
constexpr char kVideos = 'v';           // "Video Files (...)"
constexpr char kImages = 'i';           // "Image Files (...)"; any other value means this too

struct OpenImageAsk {
    QString file;    // the name the dialog opens with (a name or a full path; may be empty)
    QString title;
    QString folder;  // the folder it opens in
    char kind = kImages;
    bool multiple = false;
};

struct OpenFileAsk {
    QString file;
    QString title;
    QString folder;
    QString filterDesc;  // the one filter entry, e.g. "Tavro Albums [.tvb]"
    QString filterPat;   // its patterns joined by ";", e.g. "*.tvb"
    bool multiple = false;
};

struct SelectFolderAsk {
    QString folder;  // the folder the dialog starts in and shows as selected
    QString title;
    bool showSubDirsOption = false;  // show "Include Sub-Directories"
    bool includeSubDirs = false;     // that box's starting state
};

struct SaveImageAsk {
    QString file;
    QString title;
    QString folder;
    char kind = kImages;
    QString sourceExt;   // extension of the image being saved, without its dot ("jpg")
    QString defaultExt;  // without its dot
};

struct SaveFileAsk {
    QString file;
    QString title;
    QString folder;
    QString filterDesc;
    QString filterPat;
    QString defaultExt;  // without its dot
};

struct FileChoice {
    bool ok = false;
    QString file;       // the chosen path; after a multiple selection, the last of the chosen files
    QStringList files;  // a multiple selection of two or more files: each full path, in order; else empty
};

struct FolderChoice {
    bool ok = false;              // true for "Select" and for "Clear Selected Directory"
    QString folder;               // empty after "Clear Selected Directory"
    bool includeSubDirs = false;  // the box's final state; the ask's value when the box was not shown
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Open an existing picture (or video, by kind), with the preview panel.
    virtual FileChoice OpenImage(QWidget* owner, const OpenImageAsk& ask) = 0;
    // Open any file through the caller's filter.
    virtual FileChoice OpenFile(QWidget* owner, const OpenFileAsk& ask) = 0;
    virtual FolderChoice SelectFolder(QWidget* owner, const SelectFolderAsk& ask) = 0;
    // Save a picture: the dialog also edits the library's save options (format, quality, compression).
    virtual FileChoice SaveImage(QWidget* owner, const SaveImageAsk& ask) = 0;
    virtual FileChoice SaveFile(QWidget* owner, const SaveFileAsk& ask) = 0;
};

// For callers' tests: each call records its ask and takes the next scripted answer of its kind
// (file answers serve the four file calls in call order); an empty script answers "cancelled".
class ScriptedFileDialogs : public FileDialogs {
public:
    FileChoice OpenImage(QWidget*, const OpenImageAsk& ask) override {
        openImageAsks.push_back(ask);
        return NextFile();
    }
    FileChoice OpenFile(QWidget*, const OpenFileAsk& ask) override {
        openFileAsks.push_back(ask);
        return NextFile();
    }
    FolderChoice SelectFolder(QWidget*, const SelectFolderAsk& ask) override {
        folderAsks.push_back(ask);
        if (folderAnswers.empty()) return {};
        FolderChoice c = folderAnswers.front();
        folderAnswers.pop_front();
        return c;
    }
    FileChoice SaveImage(QWidget*, const SaveImageAsk& ask) override {
        saveImageAsks.push_back(ask);
        return NextFile();
    }
    FileChoice SaveFile(QWidget*, const SaveFileAsk& ask) override {
        saveFileAsks.push_back(ask);
        return NextFile();
    }

    // Shorthands for the script.
    void AnswerFile(const QString& path) { fileAnswers.push_back({true, path, {}}); }
    void AnswerFolder(const QString& folder, bool includeSubDirs = false) {
        folderAnswers.push_back({true, folder, includeSubDirs});
    }
    void AnswerCancel() { fileAnswers.push_back({}); }
    void AnswerFolderCancel() { folderAnswers.push_back({}); }

    std::deque<FileChoice> fileAnswers;
    std::deque<FolderChoice> folderAnswers;
    std::vector<OpenImageAsk> openImageAsks;
    std::vector<OpenFileAsk> openFileAsks;
    std::vector<SelectFolderAsk> folderAsks;
    std::vector<SaveImageAsk> saveImageAsks;
    std::vector<SaveFileAsk> saveFileAsks;

private:
    FileChoice NextFile() {
        if (fileAnswers.empty()) return {};
        FileChoice c = fileAnswers.front();
        fileAnswers.pop_front();
        return c;
    }
};

}  // namespace OrbImgUt
