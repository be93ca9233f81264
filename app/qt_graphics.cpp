/*
 * Decodes, recolours and writes pictures, and measures text, through Qt behind the workbook
 * engine's interfaces. A picture enters through the factory's DecodeImage, which checks sizes both
 * before and after decoding, and lives on as a TQtImage that can be recoloured in place and saved
 * as BMP or PNG. Fonts take a separate path: TQtFontMeasuring builds a QFont, and the measuring
 * font derives fresh metrics from it for each call and resolution. The Register functions hand
 * these objects to the engine, which from then on reaches them through its own base classes.
 */
#include "app/qt_graphics.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cmath>

namespace app {

namespace {

using workbook::TXlsImgType;

class TQtImage : public workbook::TUIImage {
 public:
  explicit TQtImage(QImage image) : image_(std::move(image)) {}
  int32_t GetWidth() const override { return image_.width(); }
  int32_t GetHeight() const override { return image_.height(); }

  // Each type other than Bmp is written as PNG, so the caller must use the returned type, not the
  // one it asked for. The bytes are first encoded in memory, and a failed encoding throws before
  // the stream is touched.
  TXlsImgType SaveToStream(workbook::TStream& stream, TXlsImgType type) const override {
    const bool bmp = type == TXlsImgType::Bmp;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image_.save(&buffer, bmp ? "BMP" : "PNG"))
      throw workbook::EGraphicsError("The picture could not be written.");
    workbook::StreamWriteFully(stream, bytes.constData(), bytes.size());
    return bmp ? TXlsImgType::Bmp : TXlsImgType::Png;
  }

  void RecolorTwoColors(workbook::TUIColor back, workbook::TUIColor fore) override {
    // With 32 bits a pixel, a scan line can be walked as an array of QRgb, whatever format the
    // picture was decoded to.
    QImage argb = image_.convertToFormat(QImage::Format_ARGB32);
    const QRgb backRgb = static_cast<QRgb>(back.Value), foreRgb = static_cast<QRgb>(fore.Value);
    for (int y = 0; y < argb.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
      // The grey value decides: 127 and below becomes the fore colour, 128 and above the back
      // colour.
      for (int x = 0; x < argb.width(); ++x) line[x] = qGray(line[x]) < 128 ? foreRgb : backRgb;
    }
    image_ = std::move(argb);
  }

 private:
  QImage image_;
};

class TQtGraphicsFactory : public workbook::TGraphicsFactory {
 public:
  std::unique_ptr<workbook::TUIImage> DecodeImage(workbook::TStream& stream) override {
    // Only the rest of the stream from its present position is read. An empty rest, or one above
    // the allocation limit, gives a null picture before any buffer is made.
    const int64_t left = stream.GetSize() - stream.GetPosition();
    if (left <= 0 || left > static_cast<int64_t>(workbook::ImageAllocationLimitMiB) * 1024 * 1024)
      return nullptr;
    QByteArray bytes(static_cast<qsizetype>(left), Qt::Uninitialized);
    if (stream.Read(bytes.data(), left) != left) return nullptr;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // The size from the header is tested before the pixels are decoded, so an oversized picture
    // costs no memory.
    if (size.isValid() && !workbook::ImageSizeAllowed(size.width(), size.height())) return nullptr;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return nullptr;
    // Some formats give no size in advance, so the decoded picture is measured again.
    if (!workbook::ImageSizeAllowed(image.width(), image.height())) return nullptr;
    return std::make_unique<TQtImage>(std::move(image));
  }
};

class TQtMeasuringFont final : public workbook::IMeasuringFont {
 public:
  // (QFont has no move constructor: it is copied, which shares its data.)
  TQtMeasuringFont(const QFont& font, double points) : font_(font), points_(points) {}

  double TextWidth(std::u16string_view text, double dpi) const override {
    return Metrics(dpi).horizontalAdvance(
        QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
  }
  double LineHeight(double dpi) const override { return Metrics(dpi).height(); }

 private:
  QFontMetricsF Metrics(double dpi) const {
    QFont f = font_;
    // For example, 11 points at 96 dpi are 14.67, rounded to 15 pixels. The clamp keeps the size
    // above zero, which setPixelSize requires.
    const double pixels = std::round(points_ * dpi / 72);
    f.setPixelSize(static_cast<int>(std::clamp(pixels, 1.0, 4000.0)));
    return QFontMetricsF(f);
  }

  QFont font_;
  double points_;
};

class TQtFontMeasuring final : public workbook::IFontMeasuring {
 public:
  std::unique_ptr<workbook::IMeasuringFont> CreateFont(std::u16string_view name, double sizePoints, bool bold,
                                                       bool italic) override {
    QFont font(QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())));
    return Make(font, sizePoints, bold, italic);
  }
  std::unique_ptr<workbook::IMeasuringFont> CreateFallbackFont(std::u16string_view /*name*/,
                                                               double sizePoints, bool bold,
                                                               bool italic) override {
    return Make(QFontDatabase::systemFont(QFontDatabase::GeneralFont), sizePoints, bold, italic);
  }

 private:
  static std::unique_ptr<workbook::IMeasuringFont> Make(QFont font, double points, bool bold, bool italic) {
    font.setBold(bold);
    font.setItalic(italic);
    return std::make_unique<TQtMeasuringFont>(font, points);
  }
};

}  // namespace

std::shared_ptr<workbook::IFontMeasuring> NewQtFontMeasuring() {
  return std::make_shared<TQtFontMeasuring>();
}

void RegisterQtFontMeasuring() { workbook::SetFontMeasuring(NewQtFontMeasuring()); }

std::shared_ptr<workbook::TGraphicsFactory> NewQtGraphicsFactory() {
  // The limit is process-wide in Qt: it holds for each QImageReader of the program, not only for
  // this factory's.
  QImageReader::setAllocationLimit(workbook::ImageAllocationLimitMiB);
  return std::make_shared<TQtGraphicsFactory>();
}

void RegisterQtGraphics() {
  // The static initialiser runs once, so later calls register nothing more.
  static const bool registered = [] {
    workbook::RegisterGraphicsFactory(NewQtGraphicsFactory());
    return true;
  }();
  (void)registered;
}

}  // namespace app
