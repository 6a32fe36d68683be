#pragma once

#include <QString>
#include <QtGlobal>

namespace zv {

// A hash of a text that is the same on every run and every machine: the first 64 bits of the SHA-256 of its
// UTF-8 bytes, read big-endian as a signed number. Names the temporary files of voice and video messages (in
// decimal) and seeds the generated waveform of a voice message that carries none.
qint64 stableTextHash(const QString& text);

} // namespace zv
