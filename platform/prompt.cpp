#include "platform/prompt.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {
QString Title() { return QApplication::applicationDisplayName(); }
}  // namespace

namespace {
// Album texts end up in messages; they must never be read as markup.
int Ask(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, Title(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}
}  // namespace

void QtPrompt::Info(const QString& text) { Ask(m_parent, QMessageBox::Information, text, QMessageBox::Ok); }

bool QtPrompt::OkCancel(const QString& text) {
    return Ask(m_parent, QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtPrompt::Exclamation(const QString& text) { Ask(m_parent, QMessageBox::Warning, text, QMessageBox::Ok); }

}  // namespace platform
