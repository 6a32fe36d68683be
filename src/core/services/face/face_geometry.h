#pragma once

#include <QList>

#include <vector>

namespace zv {

// One face in the coordinates of the picture it was found in.
struct DetectedFace {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // Five points as x, y pairs: first eye (the one on the picture's left when the face looks at the camera),
    // second eye, nose tip, first mouth corner, second mouth corner.
    QList<double> landmarks;
    // Detection confidence, 0 to 1.
    double score = 0;

    // Every coordinate multiplied by `scale`, then shifted by `dx` (x values) or `dy` (y values).
    DetectedFace transformed(double scale, double dx, double dy) const;

    double centerX() const { return x + width / 2; }
    double centerY() const { return y + height / 2; }

    friend bool operator==(const DetectedFace&, const DetectedFace&) = default;
};

// A uniform scale and rotation plus a translation: (x, y) ↦ (a·x − b·y + tx, b·x + a·y + ty).
struct SimilarityTransform {
    double a = 1;
    double b = 0;
    double tx = 0;
    double ty = 0;

    // The least-squares fit from the face's five landmarks to the 112 × 112 reference face; the identity when the
    // points do not spread (all in one place).
    static SimilarityTransform estimate(const QList<double>& landmarks);
    // Column-major 4 × 4 matrix that draws through the transform with the half-pixel correction p ↦ M(p − ½) + ½.
    QList<double> toCanvasMatrix() const;

    friend bool operator==(const SimilarityTransform&, const SimilarityTransform&) = default;
};

// The reference landmarks of the 112 × 112 aligned face, as x, y pairs in the landmark order.
inline constexpr double kAlignedFaceReference[10] = {38.2946, 51.6963, 73.5318, 51.5014, 56.0252,
                                                    71.7366, 41.5493, 92.3655, 70.7299, 92.2041};

// Intersection over union of two face boxes; 0 when the union is not positive.
double faceOverlap(const DetectedFace& a, const DetectedFace& b);

// The faces sorted best first, each kept only when it overlaps every face kept before it by at most
// kMaxOverlap; at most kMaxFaces.
inline constexpr double kFaceSuppressionMaxOverlap = 0.3;
inline constexpr int kFaceSuppressionMaxFaces = 50;
QList<DetectedFace> nonMaxSuppression(const QList<DetectedFace>& faces);

// Each value divided by the vector's Euclidean length; all zeros when that length is 0.
std::vector<float> l2Normalize(const std::vector<double>& values);
std::vector<float> l2Normalize(const std::vector<float>& values);

// exp(x − max) / Σ; empty for empty input.
QList<double> calculateSoftmax(const QList<double>& values);

// Dot product of two unit vectors over the shorter of their lengths (their cosine).
double faceCosine(const std::vector<float>& a, const std::vector<float>& b);

// The similarity score of two face vectors that every threshold of the face features reads: the recognition
// network puts even strangers at cosines of 0.8 and more, so the cosine is stretched around 0.83 and clamped
// to [−1, 1]: s = clamp((cos − 0.83) / 0.17, −1, 1). Same person measures 0.7 to 0.85, strangers at most 0.03;
// 0.45 (the matching threshold) is a cosine of 0.9065.
double calibratedFaceSimilarity(double cosine);
double faceSimilarity(const std::vector<float>& a, const std::vector<float>& b);

} // namespace zv
