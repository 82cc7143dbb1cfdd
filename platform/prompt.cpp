#include "platform/prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>

#include "platform/quit_signals.h"

namespace platform {
namespace {
QString Title() { return QApplication::applicationDisplayName(); }
}  // namespace

namespace {
// Album texts end up in messages; they must never be read as markup.
int Ask(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, Title(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // Above an owner that stays on top, or a window manager keeps the box below it.
    if (parent && parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec();
}
}  // namespace

int QtPrompt::Run(int icon, const QString& text, int buttons) {
    // A box would be closed as it opens: the text goes where it can still be read, and a
    // question is answered Cancel.
    if (ModalEnd::Ending()) {
        StderrPrompt().Info(text);
        return QMessageBox::Cancel;
    }
    const Held held(m_owner);
    return Ask(m_owner.window ? m_owner.window : m_parent, QMessageBox::Icon(icon), text,
               QMessageBox::StandardButtons(buttons));
}

void QtPrompt::Info(const QString& text) { Run(QMessageBox::Information, text, QMessageBox::Ok); }

bool QtPrompt::OkCancel(const QString& text) {
    return Run(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtPrompt::Exclamation(const QString& text) { Run(QMessageBox::Warning, text, QMessageBox::Ok); }

void StderrPrompt::Write(const QString& text) {
    if (!m_said.insert(text).second) return;
    std::fprintf(stderr, "tavross: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace platform
