/*
 * Builds the 保存 / 破棄 / キャンセル question as a heap message box that opens at once and reports the
 * pressed button through `answered` when the box finishes. The box deletes itself when closed, so
 * the returned pointer must not be used after the answer has come.
 */
#include "shared/ui/savequestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace ui {

QMessageBox* askToSave(QWidget* parent, std::function<void(SaveAnswer)> answered) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("確認"), QString::fromUtf8(kSaveQuestionText),
                                QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("saveQuestion"));
    QPushButton* save = box->addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    save->setObjectName(QStringLiteral("saveAnswer"));
    QPushButton* discard = box->addButton(QStringLiteral("破棄"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardAnswer"));
    QPushButton* cancel = box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelAnswer"));
    // Enter answers 保存, and Escape presses cancel, so it answers キャンセル.
    box->setDefaultButton(save);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality blocks only the parent's window; without a parent there is no window to
    // block, so the whole application waits.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The box is the connection's context, so the connection goes away when the box is deleted.
    QObject::connect(box, &QMessageBox::finished, box, [box, save, discard, answered = std::move(answered)] {
        const auto* clicked = box->clickedButton();
        // Any clicked button other than save or discard, including none, maps to Cancel.
        const SaveAnswer answer = clicked == save      ? SaveAnswer::Save
                                  : clicked == discard ? SaveAnswer::Discard
                                                       : SaveAnswer::Cancel;
        // An empty function is skipped, and the box still closes.
        if (answered) answered(answer);
    });
    // open() shows the box and returns; exec() would run a nested event loop.
    box->open();
    return box;
}

}  // namespace ui
