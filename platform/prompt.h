#pragma once
// The one prompt layer: every message the user must see goes through it, so tests capture the
// calls instead of opening boxes.
#include <QString>
#include <functional>
#include <set>
#include <vector>

class QWidget;

namespace platform {

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual void Info(const QString& text) = 0;           // PromptOK
    virtual bool OkCancel(const QString& text) = 0;       // PromptOKCancel: true for OK
    virtual void Exclamation(const QString& text) = 0;    // Exclamation

    // A window that owns every prompt while it is set, such as the full-screen show: the boxes
    // open above it, and hold(true) runs before each box opens and hold(false) after it closed.
    struct Owner {
        QWidget* window = nullptr;
        std::function<void(bool open)> hold;
    };
    void SetOwner(Owner owner) { m_owner = std::move(owner); }
    const Owner& CurrentOwner() const { return m_owner; }

protected:
    // The owner's hold for the life of one box.
    class Held {
    public:
        explicit Held(const Owner& owner) : m_hold(owner.hold) {
            if (m_hold) m_hold(true);
        }
        ~Held() {
            if (m_hold) m_hold(false);
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        std::function<void(bool)> m_hold;
    };

    Owner m_owner;
};

// Message boxes, parented to the owner when one is set, else to the given window (none:
// application-modal).
class QtPrompt : public Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
    void Info(const QString& text) override;
    bool OkCancel(const QString& text) override;
    void Exclamation(const QString& text) override;

private:
    int Run(int icon, const QString& text, int buttons);

    QWidget* m_parent;
};

// Where nobody can answer, as inside another program's window: each text goes to standard error
// once, OkCancel answers Cancel, and nothing waits.
class StderrPrompt : public Prompt {
public:
    void Info(const QString& text) override { Write(text); }
    bool OkCancel(const QString& text) override {
        Write(text);
        return false;
    }
    void Exclamation(const QString& text) override { Write(text); }

private:
    void Write(const QString& text);
    std::set<QString> m_said;
};

// Records every call with its owner, inside the owner's hold as a box would be; OkCancel answers
// with the scripted answer; whileOpen, when set, runs where the box would wait for the user.
class RecordingPrompt : public Prompt {
public:
    enum class Kind { Info, OkCancel, Exclamation };
    struct Call {
        Kind kind;
        QString text;
        QWidget* owner = nullptr;
    };
    void Info(const QString& text) override { Record(Kind::Info, text); }
    bool OkCancel(const QString& text) override {
        Record(Kind::OkCancel, text);
        return okAnswer;
    }
    void Exclamation(const QString& text) override { Record(Kind::Exclamation, text); }

    std::vector<Call> calls;
    bool okAnswer = true;
    std::function<void()> whileOpen;

private:
    void Record(Kind kind, const QString& text) {
        const Held held(m_owner);
        calls.push_back({kind, text, m_owner.window});
        if (whileOpen) whileOpen();
    }
};

}  // namespace platform
