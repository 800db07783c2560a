#include "shared/ui/sound.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibrary>

#include "shared/ui/moduleloader.h"
#include "shared/ui/soundbackend.h"

namespace ui {

namespace {

// Qt Multimedia and the audio libraries below it are loaded with the sound
// module at the first sound, not at start: most windows open and close
// without a sound. Without the module the program is silent (and beeps
// where a caller asks for that), as on a machine without audio.
struct Backend {
    soundbackend::HasOutputFn hasOutput = nullptr;
    soundbackend::CreateFn create = nullptr;
    soundbackend::PlayFn play = nullptr;
    bool ok() const { return hasOutput && create && play; }
};

const Backend& backend() {
    static const Backend b = [] {
        Backend r;
        loadModule(QStringLiteral("suiban_sound"), SUIBAN_SOUND_MODULE, [&r](QLibrary& library) {
            r.hasOutput = reinterpret_cast<soundbackend::HasOutputFn>(library.resolve(soundbackend::kHasOutput));
            r.create = reinterpret_cast<soundbackend::CreateFn>(library.resolve(soundbackend::kCreate));
            r.play = reinterpret_cast<soundbackend::PlayFn>(library.resolve(soundbackend::kPlay));
            if (!r.ok()) r = Backend{};
            return r.ok();
        });
        return r;
    }();
    return b;
}

}  // namespace

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

bool SoundPlayer::hasWaveOutput() {
    const Backend& b = backend();
    return b.ok() && b.hasOutput();
}

QObject* SoundPlayer::effectFor(const QString& absolutePath) {
    auto it = effects_.find(absolutePath);
    if (it != effects_.end()) return it.value();
    QObject* effect = backend().create(this, absolutePath);
    effects_.insert(absolutePath, effect);
    return effect;
}

bool SoundPlayer::play(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    emit played(path);
    if (!hasWaveOutput()) return true;
    backend().play(effectFor(info.absoluteFilePath()));
    return true;
}

void SoundPlayer::beep() {
    emit beeped();
    QApplication::beep();
}

}  // namespace ui
