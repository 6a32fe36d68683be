#pragma once

// A face engine for tests of what sits on top of the engine (the face tags, the liveness screen): it knows the
// faces of the pictures it made itself and hands out their vectors, with failures and unavailability on demand.
// The real engine is tested on real photos; this one stands in where a test is about the caller.

#include "core/services/face/face_engine.h"

#include <QColor>
#include <QHash>
#include <QImage>

#include <cmath>
#include <random>
#include <stdexcept>

namespace zv::test {

class FakeFaceEngine final : public FaceEngine
{
public:
    struct Face {
        DetectedFace face;
        std::vector<float> vector;
    };

    // A unit vector of kFaceVectorLength values drawn from `seed`: different seeds give near-orthogonal vectors.
    static std::vector<float> unitVector(unsigned seed)
    {
        std::mt19937 random(seed);
        std::normal_distribution<double> normal;
        std::vector<double> values(kFaceVectorLength);
        for (double& value : values)
            value = normal(random);
        return l2Normalize(values);
    }

    // `base` moved a little towards `other`'s direction, still of unit length: cosine close to 1 with `base`.
    static std::vector<float> near(const std::vector<float>& base, unsigned noiseSeed, double noise = 0.05)
    {
        const std::vector<float> jitter = unitVector(noiseSeed);
        std::vector<double> values(base.size());
        for (std::size_t i = 0; i < base.size(); ++i)
            values[i] = base[i] + noise * jitter[i];
        return l2Normalize(values);
    }

    // A face box with landmarks of a level, straight head.
    static DetectedFace faceAt(double x, double y, double width, double height, double score = 0.99)
    {
        DetectedFace face;
        face.x = x;
        face.y = y;
        face.width = width;
        face.height = height;
        face.score = score;
        const double eyeY = y + height * 0.4;
        const double noseY = y + height * 0.58;
        const double mouthY = eyeY + (noseY - eyeY) / 0.6;
        face.landmarks = {x + width * 0.3, eyeY, x + width * 0.7, eyeY, x + width * 0.5, noseY,
                          x + width * 0.35, mouthY, x + width * 0.65, mouthY};
        return face;
    }

    // A picture whose faces are `faces` (filled with `fill`, so brightness can be steered).
    QImage picture(QList<Face> faces, QSize size = QSize(640, 480), QColor fill = QColor(128, 128, 128))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(fill);
        const QString id = QString::number(++lastPicture_);
        image.setText(QStringLiteral("zv-fake-face-picture"), id);
        faces_.insert(id, std::move(faces));
        return image;
    }

    void setAvailability(FaceEngineAvailability availability) { availability_ = std::move(availability); }
    // The next `count` detect or embed calls fail with `message`.
    void failNext(int count, QString message = QStringLiteral("fake inference failure"))
    {
        failuresLeft_ = count;
        failure_ = std::move(message);
    }
    void setPad(PadEvaluationResult pad) { pad_ = pad; }

    int detectCalls() const { return detectCalls_; }
    int embedCalls() const { return embedCalls_; }

    QCoro::Task<QList<DetectedFace>> detect(QImage image) override
    {
        ++detectCalls_;
        failIfAsked();
        QList<DetectedFace> out;
        for (const Face& face : faces_.value(image.text(QStringLiteral("zv-fake-face-picture"))))
            out.append(face.face);
        co_return nonMaxSuppression(out);
    }

    QCoro::Task<std::vector<float>> embed(QImage image, DetectedFace face) override
    {
        ++embedCalls_;
        failIfAsked();
        for (const Face& known : faces_.value(image.text(QStringLiteral("zv-fake-face-picture"))))
            if (faceOverlap(known.face, face) > 0.5)
                co_return known.vector;
        throw FaceEngineException(QStringLiteral("no face at that box"), QStringLiteral("inference_failed"));
    }

    QCoro::Task<QImage> alignedFace(QImage image, DetectedFace face) override
    {
        failIfAsked();
        co_return image.copy(QRectF(face.x, face.y, face.width, face.height).toRect()).convertToFormat(QImage::Format_RGBA8888);
    }

    QCoro::Task<PadEvaluationResult> evaluatePad(QImage, DetectedFace) override { co_return pad_; }

    FaceEngineAvailability availability() const override { return availability_; }

private:
    void failIfAsked()
    {
        if (failuresLeft_ > 0) {
            --failuresLeft_;
            throw FaceEngineException(failure_, QStringLiteral("inference_failed"));
        }
    }

    QHash<QString, QList<Face>> faces_;
    int lastPicture_ = 0;
    FaceEngineAvailability availability_{true, {}};
    int failuresLeft_ = 0;
    QString failure_;
    PadEvaluationResult pad_;
    int detectCalls_ = 0;
    int embedCalls_ = 0;
};

} // namespace zv::test
