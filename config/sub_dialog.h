#pragma once
// What the small dialogs of the configuration share: the codes their modal run ends with, the
// plain background they paint, and their buttons' colours and fonts.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

class ObButton;
class QByteArray;
class TAppCore;

// What Execute returns: accept (Save, Select) or cancel. The window's close box gives neither.
constexpr int kDialogAccept = 1;
constexpr int kDialogCancel = 2;

class SubDialog : public QDialog {
    Q_OBJECT
public:
    explicit SubDialog(QWidget* parent = nullptr);

    // Runs the dialog modally; the code given to End.
    int Execute() { return exec(); }
    // Ends the modal run with the code and closes the window.
    void End(int code) { done(code); }
    // The Cancel button of every configuration dialog.
    void Cancel() { End(kDialogCancel); }

    QColor Background{36, 36, 36};

protected:
    void paintEvent(QPaintEvent*) override;
    // Stores a record of the dialog's options as `name` under the core's own key. When it cannot
    // be stored the user is told why (`what` names the options) and false comes back: the dialog
    // then stays open with its changes, so Save can be tried again or the changes cancelled.
    bool StoreCoreRecord(TAppCore& core, const QString& name, const QByteArray& bytes, const QString& what);
    // Set while a Save is under way (see OneSave).
    bool m_saving = false;
};

// ObStdFont made bold and, when asked, underlined.
QFont ObStdFontStyled(bool bold, bool underline);

// A button at its design rectangle in the dialogs' colours, with the given text colour; the
// colours bring the current look with them.
ObButton* MakeDialogButton(QWidget* parent, const QString& text, const QRect& design, const QColor& ink,
                           const QFont& font);
