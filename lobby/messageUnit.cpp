#include "lobby/messageUnit.h"

#include <utility>

#include "shared/ui/sound.h"

namespace lobby {

MessageCenter::MessageCenter(ui::SoundPlayer& sound, QString soundFile, QObject* parent)
    : QObject(parent), sound_(sound), soundFile_(std::move(soundFile)) {}

TmessForm* MessageCenter::show(const QString& caption, const QString& text) {
    sound_.play(soundFile_);
    auto* form = new TmessForm(caption, text);
    // Wide enough for the longest line of a usual message; longer lines wrap.
    form->fitTextWidth(240, 480);
    register_.track(form);
    form->show();
    form->raise();
    emit shown(caption, form->text());
    return form;
}

}  // namespace lobby
