#pragma once
#include <QHash>
#include <QObject>
#include <QString>

namespace ui {

// Plays the programs' short wave cues asynchronously. A missing file is silent;
// a machine without a wave output device falls back to the system beep where
// the caller asks for one.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(QObject* parent = nullptr);

    // Starts the wave file at `path` (a relative path is taken from the current
    // folder) when it exists. Returns whether the file exists.
    bool play(const QString& path);

    // Beeps through the platform; used where there is no wave output device.
    void beep();

    // Whether the machine has any audio output device.
    static bool hasWaveOutput();

signals:
    // Emitted for every cue started, with the path as given (tests listen here).
    void played(const QString& path);
    void beeped();

private:
    QObject* effectFor(const QString& absolutePath);

    QHash<QString, QObject*> effects_;  // the sound module's effects, by file
};

}  // namespace ui
