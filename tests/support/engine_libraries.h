#pragma once

// The heavy engines that load on first use behind their platform services, as the files of their libraries,
// and what this process has mapped of them.

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace zv::test {

// True for a library of an engine that must not come up with the application: Qt WebEngine, Qt Quick and
// QML, Qt Multimedia, GStreamer, ZXing, OpenCV, Qt Text-to-Speech, Qt Positioning, the OpenGL driver stack (Mesa's
// GLX and DRI drivers, LLVM), the face engine (dlib with BLAS, LAPACK and OpenBLAS, and the Fortran run time they
// bring), the AI client's heavy parts (the speech synthesisers behind the speech engine, and a local model's
// llama.cpp and ggml), and the HEIF decoder with its codecs (x265, libde265, aom, dav1d), opened for the first
// HEIC picture sent. The OpenGL dispatch libraries that QtGui itself needs (libGL, libGLX, libEGL, libOpenGL) load
// no driver and are not counted.
inline bool isEngineLibrary(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    static const QStringList prefixes{
        QStringLiteral("libQt6WebEngine"), QStringLiteral("libQt6Quick"),   QStringLiteral("libQt6Qml"),
        QStringLiteral("libQt6Multimedia"), QStringLiteral("libQt6OpenGL"), QStringLiteral("libQt6TextToSpeech"),
        QStringLiteral("libgst"),           QStringLiteral("libZXing"),     QStringLiteral("libopencv"),
        QStringLiteral("libLLVM"),          QStringLiteral("libGLX_mesa"),  QStringLiteral("libEGL_mesa"),
        QStringLiteral("libgallium"),       QStringLiteral("libQt6Positioning"),
        QStringLiteral("libdlib"),          QStringLiteral("libopenblas"),  QStringLiteral("libblas"),
        QStringLiteral("libcblas"),         QStringLiteral("liblapack"),    QStringLiteral("libgfortran"),
        QStringLiteral("libspeechd"),       QStringLiteral("libespeak"),    QStringLiteral("libflite"),
        QStringLiteral("libllama"),         QStringLiteral("libggml"),
        QStringLiteral("libheif"),          QStringLiteral("libx265"),      QStringLiteral("libde265"),
        QStringLiteral("libaom"),           QStringLiteral("libdav1d")};
    for (const QString& prefix : prefixes)
        if (name.startsWith(prefix))
            return true;
    return name.contains(QStringLiteral("_dri.so"));
}

// The files mapped into this process (libraries, the program, mapped data files), each once.
inline QStringList mappedFiles()
{
    QStringList files;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString file = QString::fromUtf8(line.mid(slash)).trimmed();
        if (!files.contains(file))
            files.append(file);
    }
    return files;
}

// The mapped files whose name starts with `prefix`.
inline QStringList mappedFilesNamed(const QString& prefix)
{
    QStringList found;
    for (const QString& file : mappedFiles())
        if (QFileInfo(file).fileName().startsWith(prefix))
            found.append(file);
    return found;
}

// The engine libraries among `files`.
inline QStringList engineLibrariesIn(const QStringList& files)
{
    QStringList engines;
    for (const QString& file : files)
        if (isEngineLibrary(file))
            engines.append(file);
    return engines;
}

} // namespace zv::test
