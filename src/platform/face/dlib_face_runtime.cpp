#include "platform/face/dlib_face_runtime.h"

#include <QDir>
#include <QFileInfo>

#include <dlib/dnn.h>
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <fstream>
#include <stdexcept>

namespace zv::platform {

namespace {

// A QImage in RGB888 seen through dlib's generic image interface, so that detection, landmarks and chips read
// the caller's pixels without a copy (RGB888's bytes are laid out as dlib::rgb_pixel).
struct RgbView {
    const uchar* data = nullptr;
    long rows = 0;
    long columns = 0;
    long stride = 0;
};

long num_rows(const RgbView& view) { return view.rows; }
long num_columns(const RgbView& view) { return view.columns; }
const void* image_data(const RgbView& view) { return view.data; }
long width_step(const RgbView& view) { return view.stride; }

} // namespace
} // namespace zv::platform

namespace dlib {
template <>
struct image_traits<zv::platform::RgbView> {
    using pixel_type = rgb_pixel;
};
} // namespace dlib

namespace zv::platform {

namespace {

// The recognition network as dlib's pretrained ResNet file defines it (a 29-layer residual network over a
// 150 × 150 chip giving 128 values); the layer types must match the file exactly.
template <template <int, template <typename> class, int, typename> class Block, int N,
          template <typename> class BN, typename Subnet>
using residual = dlib::add_prev1<Block<N, BN, 1, dlib::tag1<Subnet>>>;
template <template <int, template <typename> class, int, typename> class Block, int N,
          template <typename> class BN, typename Subnet>
using residual_down = dlib::add_prev2<dlib::avg_pool<2, 2, 2, 2, dlib::skip1<dlib::tag2<Block<N, BN, 2, dlib::tag1<Subnet>>>>>>;
template <int N, template <typename> class BN, int Stride, typename Subnet>
using block = BN<dlib::con<N, 3, 3, 1, 1, dlib::relu<BN<dlib::con<N, 3, 3, Stride, Stride, Subnet>>>>>;
template <int N, typename Subnet>
using ares = dlib::relu<residual<block, N, dlib::affine, Subnet>>;
template <int N, typename Subnet>
using ares_down = dlib::relu<residual_down<block, N, dlib::affine, Subnet>>;
template <typename Subnet>
using alevel0 = ares_down<256, Subnet>;
template <typename Subnet>
using alevel1 = ares<256, ares<256, ares_down<256, Subnet>>>;
template <typename Subnet>
using alevel2 = ares<128, ares<128, ares_down<128, Subnet>>>;
template <typename Subnet>
using alevel3 = ares<64, ares<64, ares<64, ares_down<64, Subnet>>>>;
template <typename Subnet>
using alevel4 = ares<32, ares<32, ares<32, Subnet>>>;
using RecognitionNet = dlib::loss_metric<dlib::fc_no_bias<
    128, dlib::avg_pool_everything<alevel0<alevel1<alevel2<alevel3<alevel4<dlib::max_pool<
             3, 3, 2, 2, dlib::relu<dlib::affine<dlib::con<32, 7, 7, 2, 2, dlib::input_rgb_image_sized<150>>>>>>>>>>>>>;

constexpr double kChipPadding = 0.25;

QImage asRgb888(const QImage& image)
{
    return image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
}

RgbView viewOf(const QImage& rgb)
{
    return RgbView{rgb.constBits(), rgb.height(), rgb.width(), static_cast<long>(rgb.bytesPerLine())};
}

dlib::rectangle toDlib(const QRectF& box)
{
    return dlib::rectangle(std::lround(box.left()), std::lround(box.top()), std::lround(box.right()) - 1,
                           std::lround(box.bottom()) - 1);
}

QRectF fromDlib(const dlib::rectangle& rect)
{
    return QRectF(rect.left(), rect.top(), rect.width(), rect.height());
}

template <class Model>
void readModel(const QString& folder, const char* fileName, Model& model)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(fileName));
    if (!QFileInfo(path).isFile())
        throw std::runtime_error("missing model file " + path.toStdString());
    try {
        dlib::deserialize(path.toStdString()) >> model;
    } catch (const std::exception& error) {
        throw std::runtime_error("unreadable model file " + path.toStdString() + ": " + error.what());
    }
}

class DlibFaceModels final : public FaceRuntimeModels
{
public:
    explicit DlibFaceModels(const QString& folder)
    {
        readModel(folder, FaceRuntimeService::kDetectorFile, detector_);
        readModel(folder, FaceRuntimeService::kLandmarkFile, shapes_);
        readModel(folder, FaceRuntimeService::kRecognizerFile, net_);
    }

    std::vector<FaceRuntimeDetection> detect(const QImage& image) override
    {
        if (image.isNull())
            return {};
        const QImage rgb = asRgb888(image);
        const RgbView view = viewOf(rgb);
        std::vector<dlib::rect_detection> found;
        detector_(view, found, 0.0);
        std::vector<FaceRuntimeDetection> faces;
        faces.reserve(found.size());
        for (const dlib::rect_detection& detection : found) {
            FaceRuntimeDetection face;
            face.box = fromDlib(detection.rect);
            face.detectorScore = detection.detection_confidence;
            face.points = pointsOf(shapes_(view, detection.rect));
            faces.push_back(face);
        }
        return faces;
    }

    std::array<QPointF, 5> landmarks(const QImage& image, const QRectF& box) override
    {
        const QImage rgb = asRgb888(image);
        return pointsOf(shapes_(viewOf(rgb), toDlib(box)));
    }

    QImage faceChip(const QImage& image, const QRectF& box, const std::array<QPointF, 5>& points) override
    {
        const QImage rgb = asRgb888(image);
        std::vector<dlib::point> parts;
        for (const QPointF& point : points)
            parts.emplace_back(std::lround(point.x()), std::lround(point.y()));
        const dlib::full_object_detection shape(toDlib(box), parts);
        dlib::matrix<dlib::rgb_pixel> chip;
        dlib::extract_image_chip(viewOf(rgb), dlib::get_face_chip_details(shape, kChipSize, kChipPadding), chip);
        QImage out(kChipSize, kChipSize, QImage::Format_RGBA8888);
        for (int row = 0; row < kChipSize; ++row) {
            uchar* line = out.scanLine(row);
            for (int column = 0; column < kChipSize; ++column) {
                const dlib::rgb_pixel& pixel = chip(row, column);
                line[4 * column] = pixel.red;
                line[4 * column + 1] = pixel.green;
                line[4 * column + 2] = pixel.blue;
                line[4 * column + 3] = 255;
            }
        }
        return out;
    }

    std::vector<float> describe(const QImage& chip) override
    {
        if (chip.width() != kChipSize || chip.height() != kChipSize)
            throw std::runtime_error("a face chip must be 150 x 150 pixels");
        const QImage rgb = asRgb888(chip);
        dlib::matrix<dlib::rgb_pixel> input(kChipSize, kChipSize);
        for (int row = 0; row < kChipSize; ++row) {
            const uchar* line = rgb.constScanLine(row);
            for (int column = 0; column < kChipSize; ++column)
                input(row, column) = dlib::rgb_pixel(line[3 * column], line[3 * column + 1], line[3 * column + 2]);
        }
        const dlib::matrix<float, 0, 1> descriptor = net_(input);
        return std::vector<float>(descriptor.begin(), descriptor.end());
    }

private:
    static std::array<QPointF, 5> pointsOf(const dlib::full_object_detection& shape)
    {
        std::array<QPointF, 5> points{};
        for (unsigned long i = 0; i < shape.num_parts() && i < points.size(); ++i)
            points[i] = QPointF(shape.part(i).x(), shape.part(i).y());
        return points;
    }

    dlib::frontal_face_detector detector_;
    dlib::shape_predictor shapes_;
    RecognitionNet net_;
};

} // namespace

std::unique_ptr<FaceRuntimeModels> DlibFaceRuntimeService::loadModels(const QString& modelFolder)
{
    return std::make_unique<DlibFaceModels>(modelFolder);
}

void writeDlibFrontalFaceDetector(const QString& file)
{
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::serialize(file.toStdString()) << detector;
}

} // namespace zv::platform
