#pragma once
// The help viewer: topic pages are HTML in the program's resources (":/help/<topic>"), shown
// in one window per process; opening a topic closes the window of the previous one.
#include <QPointer>
#include <QString>

#include <QTextBrowser>

namespace platform {

class HelpWindow {
public:
    virtual ~HelpWindow() = default;
    // Returns a non-zero cookie when help can be shown at all.
    virtual unsigned Initialize() = 0;
    virtual void Uninitialize(unsigned cookie) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Opens a new window on the topic of the given help file; false when none could be opened.
    virtual bool Open(const QString& helpFile, const QString& topic) = 0;
};

class QtHelpWindow : public HelpWindow {
public:
    ~QtHelpWindow() override;
    unsigned Initialize() override;
    void Uninitialize(unsigned cookie) override;
    bool IsOpen() const override;
    void Close() override;
    bool Open(const QString& helpFile, const QString& topic) override;

    QTextBrowser* Window() const { return m_window; }
    static QString TopicResource(const QString& topic);

private:
    QPointer<QTextBrowser> m_window;
};

}  // namespace platform
