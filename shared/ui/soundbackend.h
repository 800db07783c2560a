#pragma once
// The entry points of the sound module (suiban_sound), the one part of the
// programs that links Qt Multimedia and its audio libraries. The programs load
// it at their first sound instead of at start.
class QObject;
class QString;

namespace ui::soundbackend {

// Whether the machine has any audio output device.
using HasOutputFn = bool (*)();
// A sound effect for the wave file, owned by `parent`.
using CreateFn = QObject* (*)(QObject* parent, const QString& absolutePath);
// Plays the effect now, or as soon as its file is loaded.
using PlayFn = void (*)(QObject* effect);

inline constexpr char kHasOutput[] = "suibanSoundHasOutput";
inline constexpr char kCreate[] = "suibanSoundCreate";
inline constexpr char kPlay[] = "suibanSoundPlay";

}  // namespace ui::soundbackend
