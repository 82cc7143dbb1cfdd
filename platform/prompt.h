#pragma once
// The one prompt layer: every message the user must see goes through it, so tests capture the
// calls instead of opening boxes.
#include <QString>
#include <vector>

class QWidget;

namespace platform {

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual void Info(const QString& text) = 0;           // PromptOK
    virtual bool OkCancel(const QString& text) = 0;       // PromptOKCancel: true for OK
    virtual void Exclamation(const QString& text) = 0;    // Exclamation
};

// Message boxes, parented to the given window (none: application-modal).
class QtPrompt : public Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
    void Info(const QString& text) override;
    bool OkCancel(const QString& text) override;
    void Exclamation(const QString& text) override;

private:
    QWidget* m_parent;
};

// Records every call; OkCancel answers with the scripted answer.
class RecordingPrompt : public Prompt {
public:
    enum class Kind { Info, OkCancel, Exclamation };
    struct Call {
        Kind kind;
        QString text;
    };
    void Info(const QString& text) override { calls.push_back({Kind::Info, text}); }
    bool OkCancel(const QString& text) override {
        calls.push_back({Kind::OkCancel, text});
        return okAnswer;
    }
    void Exclamation(const QString& text) override { calls.push_back({Kind::Exclamation, text}); }

    std::vector<Call> calls;
    bool okAnswer = true;
};

}  // namespace platform
