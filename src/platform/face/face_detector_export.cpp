// Build step: writes dlib's HOG frontal face detector into the face model folder.
//   zv_face_detector_export OUTPUT_FILE
#include "platform/face/dlib_face_runtime.h"

#include <QString>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    try {
        zv::platform::writeDlibFrontalFaceDetector(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
