#include "shared/ui/sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace ui {

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

bool SoundPlayer::hasWaveOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

QSoundEffect* SoundPlayer::effectFor(const QString& absolutePath) {
    auto it = effects_.find(absolutePath);
    if (it != effects_.end()) return it.value();
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(absolutePath));
    effects_.insert(absolutePath, effect);
    return effect;
}

bool SoundPlayer::play(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    emit played(path);
    if (!hasWaveOutput()) return true;
    QSoundEffect* effect = effectFor(info.absoluteFilePath());
    if (effect->status() == QSoundEffect::Ready) {
        effect->play();
    } else {
        // The first use of a file loads it asynchronously; play once it is in.
        connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            if (effect->status() == QSoundEffect::Ready) effect->play();
        }, Qt::SingleShotConnection);
    }
    return true;
}

void SoundPlayer::beep() {
    emit beeped();
    QApplication::beep();
}

}  // namespace ui
