#include "platform/prompt.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {
QString Title() { return QApplication::applicationDisplayName(); }
}  // namespace

void QtPrompt::Info(const QString& text) { QMessageBox::information(m_parent, Title(), text); }

bool QtPrompt::OkCancel(const QString& text) {
    return QMessageBox::question(m_parent, Title(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

void QtPrompt::Exclamation(const QString& text) { QMessageBox::warning(m_parent, Title(), text); }

}  // namespace platform
