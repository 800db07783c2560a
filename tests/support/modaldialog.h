#pragma once
// Widget tests that open a modal dialog: the dialog is cancelled as soon as it
// is up, so that the test goes on.
#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs `open`, which shows a modal dialog, and cancels the dialog as soon as it
// is up; returns the dialog's class name (empty when none came up).
inline QString cancelDialogOf(const std::function<void()>& open) {
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        }
    });
    open();
    return shown;
}

}  // namespace testsupport
