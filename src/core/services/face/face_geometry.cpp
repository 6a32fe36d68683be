#include "core/services/face/face_geometry.h"

#include <algorithm>
#include <cmath>

namespace zv {

DetectedFace DetectedFace::transformed(double scale, double dx, double dy) const
{
    DetectedFace out;
    out.x = x * scale + dx;
    out.y = y * scale + dy;
    out.width = width * scale;
    out.height = height * scale;
    out.landmarks.reserve(landmarks.size());
    for (qsizetype i = 0; i < landmarks.size(); ++i)
        out.landmarks.append(landmarks[i] * scale + (i % 2 == 0 ? dx : dy));
    out.score = score;
    return out;
}

SimilarityTransform SimilarityTransform::estimate(const QList<double>& landmarks)
{
    const qsizetype count = std::min<qsizetype>(landmarks.size() / 2, 5);
    if (count == 0)
        return {};
    double meanX = 0, meanY = 0, meanU = 0, meanV = 0;
    for (qsizetype i = 0; i < count; ++i) {
        meanX += landmarks[2 * i];
        meanY += landmarks[2 * i + 1];
        meanU += kAlignedFaceReference[2 * i];
        meanV += kAlignedFaceReference[2 * i + 1];
    }
    meanX /= count;
    meanY /= count;
    meanU /= count;
    meanV /= count;
    double sumA = 0, sumB = 0, sumD = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double x = landmarks[2 * i] - meanX;
        const double y = landmarks[2 * i + 1] - meanY;
        const double u = kAlignedFaceReference[2 * i] - meanU;
        const double v = kAlignedFaceReference[2 * i + 1] - meanV;
        sumA += x * u + y * v;
        sumB += x * v - y * u;
        sumD += x * x + y * y;
    }
    if (sumD == 0)
        return {};
    SimilarityTransform transform;
    transform.a = sumA / sumD;
    transform.b = sumB / sumD;
    transform.tx = meanU - (transform.a * meanX - transform.b * meanY);
    transform.ty = meanV - (transform.b * meanX + transform.a * meanY);
    return transform;
}

QList<double> SimilarityTransform::toCanvasMatrix() const
{
    return {a, b, 0, 0, -b, a, 0, 0, 0, 0, 1, 0, tx + 0.5 - 0.5 * a + 0.5 * b, ty + 0.5 - 0.5 * b - 0.5 * a, 0, 1};
}

double faceOverlap(const DetectedFace& a, const DetectedFace& b)
{
    const double overlapWidth = std::max(0.0, std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x));
    const double overlapHeight = std::max(0.0, std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y));
    const double intersection = overlapWidth * overlapHeight;
    const double unionArea = a.width * a.height + b.width * b.height - intersection;
    if (unionArea <= 0)
        return 0;
    return intersection / unionArea;
}

QList<DetectedFace> nonMaxSuppression(const QList<DetectedFace>& faces)
{
    QList<DetectedFace> sorted = faces;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DetectedFace& a, const DetectedFace& b) { return a.score > b.score; });
    QList<DetectedFace> kept;
    for (const DetectedFace& face : sorted) {
        if (kept.size() >= kFaceSuppressionMaxFaces)
            break;
        const bool clear = std::all_of(kept.cbegin(), kept.cend(), [&](const DetectedFace& other) {
            return faceOverlap(face, other) <= kFaceSuppressionMaxOverlap;
        });
        if (clear)
            kept.append(face);
    }
    return kept;
}

namespace {

template <class T>
std::vector<float> normalized(const std::vector<T>& values)
{
    double sum = 0;
    for (const T value : values)
        sum += static_cast<double>(value) * static_cast<double>(value);
    const double norm = std::sqrt(sum);
    std::vector<float> out(values.size(), 0.0f);
    if (norm == 0)
        return out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = static_cast<float>(static_cast<double>(values[i]) / norm);
    return out;
}

} // namespace

std::vector<float> l2Normalize(const std::vector<double>& values)
{
    return normalized(values);
}

std::vector<float> l2Normalize(const std::vector<float>& values)
{
    return normalized(values);
}

QList<double> calculateSoftmax(const QList<double>& values)
{
    if (values.isEmpty())
        return {};
    const double largest = *std::max_element(values.cbegin(), values.cend());
    QList<double> out;
    out.reserve(values.size());
    double sum = 0;
    for (const double value : values) {
        out.append(std::exp(value - largest));
        sum += out.last();
    }
    for (double& value : out)
        value /= sum;
    return out;
}

double faceCosine(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t length = std::min(a.size(), b.size());
    double dot = 0;
    for (std::size_t i = 0; i < length; ++i)
        dot += static_cast<double>(a[i]) * static_cast<double>(b[i]);
    return dot;
}

double calibratedFaceSimilarity(double cosine)
{
    if (std::isnan(cosine))
        return -1;
    return std::clamp((cosine - 0.83) / 0.17, -1.0, 1.0);
}

double faceSimilarity(const std::vector<float>& a, const std::vector<float>& b)
{
    return calibratedFaceSimilarity(faceCosine(a, b));
}

} // namespace zv
