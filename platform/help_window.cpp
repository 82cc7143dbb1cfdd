#include "platform/help_window.h"

#include <QApplication>
#include <QFile>
#include <QTextBrowser>

namespace platform {

QtHelpWindow::~QtHelpWindow() { Close(); }

unsigned QtHelpWindow::Initialize() { return QApplication::instance() ? 1u : 0u; }

void QtHelpWindow::Uninitialize(unsigned) { Close(); }

bool QtHelpWindow::IsOpen() const { return m_window && m_window->isVisible(); }

void QtHelpWindow::Close() {
    if (!m_window) return;
    m_window->close();
    delete m_window.data();
}

QString QtHelpWindow::TopicResource(const QString& topic) { return QStringLiteral(":/help/") + topic; }

// The help file named in the settings is a compiled help file of another platform, which cannot
// be read here; the same topics ship as pages inside the program.
bool QtHelpWindow::Open(const QString& helpFile, const QString& topic) {
    Close();
    auto* browser = new QTextBrowser;
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setOpenExternalLinks(true);
    browser->setSearchPaths({QStringLiteral(":/help")});
    browser->resize(640, 520);
    const QString resource = TopicResource(topic);
    if (QFile::exists(resource)) {
        browser->setSource(QUrl(QStringLiteral("qrc") + resource));
        browser->setWindowTitle(browser->documentTitle().isEmpty() ? topic : browser->documentTitle());
    } else {
        browser->setWindowTitle(topic);
        browser->setPlainText(QStringLiteral("The help topic \"%1\" is not available.").arg(topic));
    }
    Q_UNUSED(helpFile);
    browser->show();
    m_window = browser;
    return true;
}

}  // namespace platform
