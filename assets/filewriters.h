#pragma once
// Writers of the program folder's file formats. Each returns false when the file
// cannot be written; the generator then fails the build.
#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// An uncompressed bottom-up 24-bit Windows bitmap (BITMAPINFOHEADER).
bool writeBmp24(const QImage& image, const QString& path);

// A baseline JPEG.
bool writeJpeg(const QImage& image, const QString& path, int quality = 92);

// A RIFF WAVE file, PCM 16-bit mono.
bool writeWav(const std::vector<std::int16_t>& samples, int sampleRate, const QString& path);

// Text given as UTF-8 lines, written in Shift-JIS with every line ended by CR LF.
bool writeSjisLines(const std::vector<std::string>& utf8Lines, const QString& path);

// Creates the folder of a file path when it is missing.
bool ensureParent(const QString& path);

}  // namespace assetgen
