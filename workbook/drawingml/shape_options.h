// The escher options of a shape in a neutral list: numbered options whose values are numbers,
// 16.16 fixed-point numbers, bits of a flag group (with "in use" bits), strings or byte blocks.
// Typed getters give a default for an absent option; typed setters delete an option set to its
// default. Also the tables of option names and option value types.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/drawingml/hyperlink.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/foundations/streams.h"

namespace workbook {

using TShapeOption = int32_t;

enum class TShapeOptionValueType : int32_t { Empty = 0, Number = 1, ByteArray = 2, ImageByteArray = 3 };

enum class TShapeOptionType : int32_t {
  Fixed = 0,
  Signed = 1,
  Unsigned = 2,
  Hyperlink = 3,
  Bool = 4,
  String = 5,
  Bytes = 6,
  Picture = 7,
  Unknown = 8
};

// One option's value. Byte blocks are shared between copies and never changed in place.
class TShapeOptionValue {
 public:
  static TShapeOptionValue CreateEmpty() { return {}; }
  static TShapeOptionValue CreateNumber(int64_t n);
  static TShapeOptionValue CreatePictureReference(int64_t n);
  static TShapeOptionValue CreateBytes(TBytes bytes, bool isImage = false);

  TShapeOptionValueType Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == TShapeOptionValueType::Empty; }
  bool HasValue() const { return !IsEmpty(); }
  bool IsNumber() const { return kind_ == TShapeOptionValueType::Number; }
  bool IsByteArray() const { return kind_ == TShapeOptionValueType::ByteArray; }
  bool IsImageByteArray() const { return kind_ == TShapeOptionValueType::ImageByteArray; }
  bool IsPictureReference() const { return isPictureReference_; }
  // The bytes of a ByteArray or ImageByteArray, else empty.
  const TBytes& GetBytes() const;
  // Core error 194 when the value is not a Number.
  int64_t AsNumber() const;
  void CheckKind(TShapeOptionValueType expected) const;
  static std::u16string KindName(TShapeOptionValueType kind);

  // Values of one kind with equal numbers or equal bytes; Empty equals Empty.
  bool Equals(const TShapeOptionValue& other) const;
  size_t Hash() const;

 private:
  TShapeOptionValueType kind_ = TShapeOptionValueType::Empty;
  int64_t number_ = 0;
  std::shared_ptr<const TBytes> bytes_;
  bool isPictureReference_ = false;
};

class TDocumentProperties;

// The process-wide parser of hyperlink records: the workbook interface registers one at start and
// clears it at its end.
class THLinkFactory {
 public:
  virtual ~THLinkFactory() = default;
  // A hyperlink from the body of a HLINK record (cell range included); relative targets resolved
  // against the base.
  virtual THyperLink ParseHLink(const TBytes& data, const std::u16string& hyperlinkBase) = 0;
  // The body of a HLINK record of the cell range (0, 0, 0, 0) for the hyperlink.
  virtual TBytes WriteHLink(const THyperLink& link) = 0;

  static void SetInstance(std::unique_ptr<THLinkFactory> factory);
  static void ClearInstance() { SetInstance(nullptr); }
  // rtl::Exception when none is registered.
  static THLinkFactory& Instance();
};

// What the option list asks of the workbook for a picture kept in the sheet's drawing.
class IShapePictureSource {
 public:
  virtual ~IShapePictureSource() = default;
  // Writes picture `imageIndex` (1-based) of the drawing object at the path into the stream.
  virtual void GetImageData(int32_t imageIndex, const std::u16string& objectPath, TStream& stream,
                            bool fillPicture, bool preferSvg) = 0;
  // Writes the picture of a complete escher picture record of the type into the stream (a bitmap as a
  // bitmap file, a metafile uncompressed).
  virtual void WriteEscherBlip(const TBytes& blip, TXlsImgType type, TStream& stream) = 0;
};

// The picture type of a complete escher picture record by its instance (EMF 0x3D4, WMF 0x216, JPEG
// 0x46A, PNG 0x6E0, DIB 0x7A8; anything else, and fewer than 4 bytes, Unknown); for a known type the
// workbook (nil: nothing) writes its picture into the stream.
TXlsImgType GetEscherBlipImage(IShapePictureSource* workbook, const TBytes& blip, TStream& stream);

class TShapeOptionList;
using IShapeOptionList = std::shared_ptr<TShapeOptionList>;

class TShapeOptionList {
 public:
  void SetValue(TShapeOption option, const TShapeOptionValue& value);
  TShapeOptionValue GetValue(TShapeOption option) const;
  std::vector<TShapeOption> Options() const;  // ascending

  int64_t GetNumber(TShapeOption option, int64_t defaultValue) const;
  int64_t GetNumber(TShapeOption option, int32_t defaultValue) const {
    return GetNumber(option, int64_t{defaultValue});
  }
  int64_t GetNumber(TShapeOption option, uint32_t defaultValue) const {
    return GetNumber(option, int64_t{defaultValue});
  }
  int32_t GetInt32(TShapeOption option, int64_t defaultValue) const;
  void SetNumber(TShapeOption option, int64_t value, int64_t defaultValue);
  double GetFixed(TShapeOption option, double defaultValue) const;
  void SetFixed(TShapeOption option, double value, double defaultValue);

  bool GetFlagBit(TShapeOption groupOption, bool defaultValue, int32_t k) const;
  void SetFlagBit(TShapeOption groupOption, bool value, int32_t k);
  bool GetBool(TShapeOption option, bool defaultValue) const;
  void SetBool(TShapeOption option, bool value);

  std::u16string GetString(TShapeOption option, std::u16string_view defaultValue) const;
  void SetString(TShapeOption option, std::u16string_view text);
  TBytes GetBytes(TShapeOption option) const;  // ByteArray only
  void SetBytes(TShapeOption option, const TBytes& bytes, bool isImage);

  void SetShadeAlphas(const TBytes& bytes) { shadeAlphas_ = bytes; }
  TBytes GetShadeAlphas() const { return shadeAlphas_; }

  // Setters that check the option's value type first (core error 198 naming the option).
  void SetNumberChecked(TShapeOption option, double value);
  void SetBoolChecked(TShapeOption option, bool value);
  void SetStringChecked(TShapeOption option, std::u16string_view text);
  void SetPictureChecked(TShapeOption option, const TBytes& bytes);
  void SetBytesChecked(TShapeOption option, const TBytes& bytes);

  // The list's own hyperlink (a shape's click link), preferred for option 0x382.
  void SetHyperlink(const TDrawingHyperlink& hyperlink) { hyperlink_ = hyperlink; }
  const TDrawingHyperlink& GetOwnHyperlink() const { return hyperlink_; }
  TDrawingHyperlink GetHyperlink(TShapeOption option, const TDrawingHyperlink& defaultValue) const {
    return GetHyperlink(nullptr, option, defaultValue);
  }
  // The own hyperlink for 0x382 when set; else the option's HLINK body parsed by the registered
  // factory against the document's hyperlink base; the default when the option holds no bytes.
  TDrawingHyperlink GetHyperlink(const TDocumentProperties* documentProperties, TShapeOption option,
                                 const TDrawingHyperlink& defaultValue) const;
  void SetHyperlinkChecked(TShapeOption option, const TDrawingHyperlink& hyperlink);

  // The bytes of a byte block, or of picture N of the drawing asked of the workbook for a picture
  // reference; empty otherwise (a stored image block too).
  TBytes GetPictureBytes(IShapePictureSource* workbook, const std::u16string& objectPath,
                         TShapeOption option) const;
  TBytes GetPictureBytesSvg(IShapePictureSource* workbook, const std::u16string& objectPath,
                            TShapeOption option) const;

  // Every entry and the shade alphas; not the own hyperlink.
  IShapeOptionList Clone() const;
  // Same options with equal values, equal own hyperlinks and equal shade alphas; GetHashCode agrees.
  bool Equals(const TShapeOptionList& other) const;
  size_t GetHashCode() const;

 private:
  TBytes PictureBytes(IShapePictureSource* workbook, const std::u16string& objectPath, TShapeOption option,
                      bool svg) const;

  TBytes shadeAlphas_;
  std::map<TShapeOption, TShapeOptionValue> entries_;
  TDrawingHyperlink hyperlink_;
};

IShapeOptionList CreateShapeOptionList();

TShapeOptionType OptionType(TShapeOption option);
// The empty text for a number without a name.
std::u16string OptionName(TShapeOption option);
struct TFlagPosition {
  TShapeOption Group;
  int32_t Bit;
};
TFlagPosition FlagPosition(TShapeOption option);
bool IsAsciiStringOption(TShapeOption option);
bool IsUtf8StringOption(TShapeOption option);
double FixedToDouble(int32_t value);
int64_t FloatToFixed(double x);  // EIntOverflow beyond 64 bits

}  // namespace workbook
