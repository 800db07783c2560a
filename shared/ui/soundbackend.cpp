// The sound module: wave cues through Qt Multimedia.
#include "shared/ui/soundbackend.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

extern "C" Q_DECL_EXPORT bool suibanSoundHasOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

extern "C" Q_DECL_EXPORT QObject* suibanSoundCreate(QObject* parent, const QString& absolutePath) {
    auto* effect = new QSoundEffect(parent);
    effect->setSource(QUrl::fromLocalFile(absolutePath));
    return effect;
}

extern "C" Q_DECL_EXPORT void suibanSoundPlay(QObject* object) {
    auto* effect = qobject_cast<QSoundEffect*>(object);
    if (effect == nullptr) return;
    if (effect->status() == QSoundEffect::Ready) {
        effect->play();
        return;
    }
    // The first use of a file loads it asynchronously; play once it is in.
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Ready) effect->play();
    }, Qt::SingleShotConnection);
}
