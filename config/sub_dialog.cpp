/*
 * Shared pieces for the configuration's sub-dialogs: a dialog that paints itself in its Background
 * colour, a helper that writes a binary record under the application's settings key and tells the
 * user when that fails, and builders for styled standard fonts and for dialog buttons in the
 * framework's look.
 */
#include "config/sub_dialog.h"

#include <QPainter>

#include "core/TAppCore.h"
#include "platform/config_store.h"
#include "platform/prompt.h"
#include "widgets/ObButton.h"
#include "widgets/ObLook.h"

SubDialog::SubDialog(QWidget* parent) : QDialog(parent) {}

void SubDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Background);
}

bool SubDialog::StoreCoreRecord(TAppCore& core, const QString& name, const QByteArray& bytes, const QString& what) {
    platform::ConfigStore& store = core.Config();
    // The record goes under a key built from the application's name; on failure the user sees what
    // could not be saved and the store's last error, and the caller gets false.
    if (store.SetBinary(QStringLiteral("software\\Orbanel\\") + core.AppName, name, bytes)) return true;
    core.Prompts().Exclamation(QStringLiteral("%1 could not be saved: %2").arg(what, store.LastError()));
    return false;
}

QFont ObStdFontStyled(bool bold, bool underline) {
    // A copy of the framework's standard font, so the shared font is left as it is.
    QFont f = ObLook().ObStdFont;
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

ObButton* MakeDialogButton(QWidget* parent, const QString& text, const QRect& design, const QColor& ink,
                           const QFont& font) {
    auto* b = new ObButton(text, parent);
    // The button is placed by its design rectangle rather than by pixel geometry.
    b->SetBaseRect(design.x(), design.y(), design.width(), design.height());
    b->setFont(font);
    b->SetColors(ink, Qt::black, QColor(111, 44, 44), QColor(33, 66, 101));
    return b;
}
