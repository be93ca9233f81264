/*
 * Holds a shape's escher properties as a map from option number to a tagged value: a number, plain
 * bytes or image bytes. Two constant tables give each known option its type and its name. The
 * plain getters fall back to a default when an entry is absent or of the wrong kind, while the
 * Checked setters look up the option's type first and raise on a mismatch. Booleans share one
 * number per group, fractions are stored as 16.16 fixed point, and strings as encoded bytes. A
 * hyperlink can be held beside the map, and pictures may be references that a workbook resolves.
 */
#include "workbook/drawingml/shape_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

// The highest option number that has a type. It sizes the type table, so a range added above it
// needs this raised too, or filling the table would write past its end.
constexpr TShapeOption LastOption = 0x60F;

// Both ends are inclusive; a single option has First equal to Last.
struct TTypeRange {
  TShapeOption First;
  TShapeOption Last;
  TShapeOptionType Type;
};

constexpr TShapeOptionType F = TShapeOptionType::Fixed, S = TShapeOptionType::Signed,
                           U = TShapeOptionType::Unsigned, H = TShapeOptionType::Hyperlink,
                           B = TShapeOptionType::Bool, Tx = TShapeOptionType::String,
                           Y = TShapeOptionType::Bytes, P = TShapeOptionType::Picture;

// Options in no range are Unknown, and the Checked setters refuse them. For the flag rows the
// extent itself carries meaning: FlagPosition takes the last option of an unbroken run as the
// group, so two flag ranges must not touch, and a run longer than 16 would give bit numbers that
// SetFlagBit rejects.
constexpr TTypeRange TypeRanges[] = {
    // 16.16 fixed-point numbers
    {0x4, 0x4, F},
    {0xC3, 0xC4, F},
    {0x100, 0x103, F},
    {0x182, 0x182, F},
    {0x184, 0x184, F},
    {0x18B, 0x18B, F},
    {0x18D, 0x190, F},
    {0x198, 0x19B, F},
    {0x1CC, 0x1CC, F},
    {0x204, 0x204, F},
    {0x209, 0x20E, F},
    {0x210, 0x211, F},
    {0x243, 0x248, F},
    {0x24A, 0x24B, F},
    {0x280, 0x282, F},
    {0x2C0, 0x2C8, F},
    {0x2CA, 0x2D0, F},
    {0x2D2, 0x2DA, F},
    // signed integers
    {0x80, 0x89, S},
    {0x8B, 0x8B, S},
    {0x106, 0x106, S},
    {0x108, 0x10B, S},
    {0x140, 0x144, S},
    {0x147, 0x150, S},
    {0x153, 0x154, S},
    {0x189, 0x18A, S},
    {0x18C, 0x18C, S},
    {0x191, 0x194, S},
    {0x196, 0x196, S},
    {0x1C1, 0x1C1, S},
    {0x1C8, 0x1C9, S},
    {0x1CB, 0x1CB, S},
    {0x205, 0x208, S},
    {0x241, 0x242, S},
    {0x283, 0x285, S},
    {0x2D1, 0x2D1, S},
    {0x340, 0x341, S},
    {0x344, 0x345, S},
    {0x384, 0x387, S},
    // unsigned integers
    {0x8A, 0x8A, U},
    {0xC2, 0xC2, U},
    {0x107, 0x107, U},
    {0x10C, 0x10C, U},
    {0x111, 0x111, U},
    {0x180, 0x181, U},
    {0x183, 0x183, U},
    {0x185, 0x185, U},
    {0x188, 0x188, U},
    {0x195, 0x195, U},
    {0x19C, 0x19C, U},
    {0x1C0, 0x1C0, U},
    {0x1C2, 0x1C4, U},
    {0x1C7, 0x1C7, U},
    {0x1CA, 0x1CA, U},
    {0x1CD, 0x1CE, U},
    {0x1D0, 0x1D7, U},
    {0x1D9, 0x1D9, U},
    {0x200, 0x203, U},
    {0x20F, 0x20F, U},
    {0x240, 0x240, U},
    {0x249, 0x249, U},
    {0x286, 0x288, U},
    {0x2C9, 0x2C9, U},
    {0x301, 0x301, U},
    {0x303, 0x306, U},
    {0x342, 0x343, U},
    {0x388, 0x388, U},
    // hyperlink
    {0x382, 0x382, H},
    // flag-group bits
    {0x77, 0x7F, B},
    {0xBB, 0xBF, B},
    {0xF0, 0xFF, B},
    {0x13C, 0x13F, B},
    {0x17A, 0x17F, B},
    {0x1BB, 0x1BF, B},
    {0x1FB, 0x1FF, B},
    {0x23E, 0x23F, B},
    {0x27F, 0x27F, B},
    {0x2BC, 0x2BF, B},
    {0x2FB, 0x2FF, B},
    {0x33A, 0x33F, B},
    {0x379, 0x37F, B},
    {0x3B0, 0x3BF, B},
    // strings
    {0xC0, 0xC1, Tx},
    {0xC5, 0xC5, Tx},
    {0x105, 0x105, Tx},
    {0x110, 0x110, Tx},
    {0x187, 0x187, Tx},
    {0x1C6, 0x1C6, Tx},
    {0x30C, 0x30C, Tx},
    {0x380, 0x381, Tx},
    {0x38D, 0x38D, Tx},
    // byte blocks
    {0x145, 0x146, Y},
    {0x151, 0x152, Y},
    {0x155, 0x157, Y},
    {0x197, 0x197, Y},
    {0x1CF, 0x1CF, Y},
    {0x383, 0x383, Y},
    {0x3A0, 0x3A0, Y},
    {0x3A9, 0x3A9, Y},
    {0x504, 0x504, Y},
    {0x508, 0x508, Y},
    {0x54F, 0x54F, Y},
    {0x58F, 0x58F, Y},
    {0x5CF, 0x5CF, Y},
    {0x60F, 0x60F, Y},
    // pictures
    {0x104, 0x104, P},
    {0x186, 0x186, P},
    {0x1C5, 0x1C5, P},
};

// Expands the ranges once, on first use, into an array with one slot per option, so a type lookup
// is a single index. Where ranges overlap, the later row would win.
const std::array<TShapeOptionType, LastOption + 1>& TypeTable() {
  static const auto table = [] {
    std::array<TShapeOptionType, LastOption + 1> t{};
    // A value-initialised array would hold whichever type has the value 0, so Unknown is written
    // explicitly before the ranges.
    t.fill(TShapeOptionType::Unknown);
    for (const TTypeRange& r : TypeRanges)
      for (TShapeOption o = r.First; o <= r.Last; ++o) t[static_cast<size_t>(o)] = r.Type;
    return t;
  }();
  return table;
}

struct TOptionName {
  TShapeOption Option;
  const char16_t* Name;
};

// Must stay sorted by option number, since OptionName searches it by halves; an entry out of place
// can make itself or its neighbours impossible to find.
constexpr TOptionName OptionNames[] = {
    {0x0, u"None"},
    {0x4, u"Rotation"},
    {0x77, u"LockRotation"},
    {0x78, u"fLockAspectRatio"},
    {0x79, u"fLockPosition"},
    {0x7A, u"fLockAgainstSelect"},
    {0x7B, u"fLockCropping"},
    {0x7C, u"fLockVertices"},
    {0x7D, u"fLockText"},
    {0x7E, u"fLockAdjustHandles"},
    {0x7F, u"fLockAgainstGrouping"},
    {0x80, u"lTxid"},
    {0x81, u"dxTextLeft"},
    {0x82, u"dyTextTop"},
    {0x83, u"dxTextRight"},
    {0x84, u"dyTextBottom"},
    {0x85, u"WrapText"},
    {0x86, u"scaleText"},
    {0x87, u"anchorText"},
    {0x88, u"txflTextFlow"},
    {0x89, u"cdirFont"},
    {0x8A, u"hspNext"},
    {0x8B, u"txdir"},
    {0xBB, u"fSelectText"},
    {0xBC, u"fAutoTextMargin"},
    {0xBD, u"fRotateText"},
    {0xBE, u"fFitShapeToText"},
    {0xBF, u"fFitTextToShape"},
    {0xC0, u"gtextUNICODE"},
    {0xC1, u"gtextRTF"},
    {0xC2, u"gtextAlign"},
    {0xC3, u"gtextSize"},
    {0xC4, u"gtextSpacing"},
    {0xC5, u"gtextFont"},
    {0xF0, u"gtextFReverseRows"},
    {0xF1, u"fGtext"},
    {0xF2, u"gtextFVertical"},
    {0xF3, u"gtextFKern"},
    {0xF4, u"gtextFTight"},
    {0xF5, u"gtextFStretch"},
    {0xF6, u"gtextFShrinkFit"},
    {0xF7, u"gtextFBestFit"},
    {0xF8, u"gtextFNormalize"},
    {0xF9, u"gtextFDxMeasure"},
    {0xFA, u"gtextFBold"},
    {0xFB, u"gtextFItalic"},
    {0xFC, u"gtextFUnderline"},
    {0xFD, u"gtextFShadow"},
    {0xFE, u"gtextFSmallcaps"},
    {0xFF, u"gtextFStrikethrough"},
    {0x100, u"cropFromTop"},
    {0x101, u"cropFromBottom"},
    {0x102, u"cropFromLeft"},
    {0x103, u"cropFromRight"},
    {0x104, u"pib"},
    {0x105, u"pibName"},
    {0x106, u"pibFlags"},
    {0x107, u"pictureTransparent"},
    {0x108, u"pictureContrast"},
    {0x109, u"pictureBrightness"},
    {0x10A, u"pictureGamma"},
    {0x10B, u"pictureId"},
    {0x10C, u"pictureDblCrMod"},
    {0x110, u"pibPrintName"},
    {0x111, u"pibPrintFlags"},
    {0x13C, u"fNoHitTestPicture"},
    {0x13D, u"pictureGray"},
    {0x13E, u"pictureBiLevel"},
    {0x13F, u"pictureActive"},
    {0x140, u"geoLeft"},
    {0x141, u"geoTop"},
    {0x142, u"geoRight"},
    {0x143, u"geoBottom"},
    {0x144, u"shapePath"},
    {0x145, u"pVertices"},
    {0x146, u"pSegmentInfo"},
    {0x147, u"adjustValue"},
    {0x148, u"adjust2Value"},
    {0x149, u"adjust3Value"},
    {0x14A, u"adjust4Value"},
    {0x14B, u"adjust5Value"},
    {0x14C, u"adjust6Value"},
    {0x14D, u"adjust7Value"},
    {0x14E, u"adjust8Value"},
    {0x14F, u"adjust9Value"},
    {0x150, u"adjust10Value"},
    {0x151, u"pConnectionSites"},
    {0x152, u"pConnectionSitesDir"},
    {0x153, u"xLimo"},
    {0x154, u"yLimo"},
    {0x155, u"pAdjustHandles"},
    {0x156, u"pGuides"},
    {0x157, u"pInscribe"},
    {0x17A, u"fShadowOK"},
    {0x17B, u"f3DOK"},
    {0x17C, u"fLineOK"},
    {0x17D, u"fGtextOK"},
    {0x17E, u"fFillShadeShapeOK"},
    {0x17F, u"fFillOK"},
    {0x180, u"fillType"},
    {0x181, u"fillColor"},
    {0x182, u"fillOpacity"},
    {0x183, u"fillBackColor"},
    {0x184, u"fillBackOpacity"},
    {0x185, u"fillCrMod"},
    {0x186, u"fillBlip"},
    {0x187, u"fillBlipName"},
    {0x188, u"fillBlipFlags"},
    {0x189, u"fillWidth"},
    {0x18A, u"fillHeight"},
    {0x18B, u"fillAngle"},
    {0x18C, u"fillFocus"},
    {0x18D, u"fillToLeft"},
    {0x18E, u"fillToTop"},
    {0x18F, u"fillToRight"},
    {0x190, u"fillToBottom"},
    {0x191, u"fillRectLeft"},
    {0x192, u"fillRectTop"},
    {0x193, u"fillRectRight"},
    {0x194, u"fillRectBottom"},
    {0x195, u"fillDztype"},
    {0x196, u"fillShadePreset"},
    {0x197, u"fillShadeColors"},
    {0x198, u"fillOriginX"},
    {0x199, u"fillOriginY"},
    {0x19A, u"fillShapeOriginX"},
    {0x19B, u"fillShapeOriginY"},
    {0x19C, u"fillShadeType"},
    {0x1BB, u"fFilled"},
    {0x1BC, u"fHitTestFill"},
    {0x1BD, u"fillShape"},
    {0x1BE, u"fillUseRect"},
    {0x1BF, u"fNoFillHitTest"},
    {0x1C0, u"lineColor"},
    {0x1C1, u"lineOpacity"},
    {0x1C2, u"lineBackColor"},
    {0x1C3, u"lineCrMod"},
    {0x1C4, u"lineType"},
    {0x1C5, u"lineFillBlip"},
    {0x1C6, u"lineFillBlipName"},
    {0x1C7, u"lineFillBlipFlags"},
    {0x1C8, u"lineFillWidth"},
    {0x1C9, u"lineFillHeight"},
    {0x1CA, u"lineFillDztype"},
    {0x1CB, u"lineWidth"},
    {0x1CC, u"lineMiterLimit"},
    {0x1CD, u"lineStyle"},
    {0x1CE, u"lineDashing"},
    {0x1CF, u"lineDashStyle"},
    {0x1D0, u"lineStartArrowhead"},
    {0x1D1, u"lineEndArrowhead"},
    {0x1D2, u"lineStartArrowWidth"},
    {0x1D3, u"lineStartArrowLength"},
    {0x1D4, u"lineEndArrowWidth"},
    {0x1D5, u"lineEndArrowLength"},
    {0x1D6, u"lineJoinStyle"},
    {0x1D7, u"lineEndCapStyle"},
    {0x1D9, u"lineColorExt"},
    {0x1F9, u"fInsetPen"},
    {0x1FA, u"fInsetPenOK"},
    {0x1FB, u"fArrowheadsOK"},
    {0x1FC, u"fLine"},
    {0x1FD, u"fHitTestLine"},
    {0x1FE, u"lineFillShape"},
    {0x1FF, u"fNoLineDrawDash"},
    {0x200, u"shadowType"},
    {0x201, u"shadowColor"},
    {0x202, u"shadowHighlight"},
    {0x203, u"shadowCrMod"},
    {0x204, u"shadowOpacity"},
    {0x205, u"shadowOffsetX"},
    {0x206, u"shadowOffsetY"},
    {0x207, u"shadowSecondOffsetX"},
    {0x208, u"shadowSecondOffsetY"},
    {0x209, u"shadowScaleXToX"},
    {0x20A, u"shadowScaleYToX"},
    {0x20B, u"shadowScaleXToY"},
    {0x20C, u"shadowScaleYToY"},
    {0x20D, u"shadowPerspectiveX"},
    {0x20E, u"shadowPerspectiveY"},
    {0x20F, u"shadowWeight"},
    {0x210, u"shadowOriginX"},
    {0x211, u"shadowOriginY"},
    {0x23E, u"fShadow"},
    {0x23F, u"fshadowObscured"},
    {0x240, u"perspectiveType"},
    {0x241, u"perspectiveOffsetX"},
    {0x242, u"perspectiveOffsetY"},
    {0x243, u"perspectiveScaleXToX"},
    {0x244, u"perspectiveScaleYToX"},
    {0x245, u"perspectiveScaleXToY"},
    {0x246, u"perspectiveScaleYToY"},
    {0x247, u"perspectivePerspectiveX"},
    {0x248, u"perspectivePerspectiveY"},
    {0x249, u"perspectiveWeight"},
    {0x24A, u"perspectiveOriginX"},
    {0x24B, u"perspectiveOriginY"},
    {0x27F, u"fPerspective"},
    {0x280, u"c3DSpecularAmt"},
    {0x281, u"c3DDiffuseAmt"},
    {0x282, u"c3DShininess"},
    {0x283, u"c3DEdgeThickness"},
    {0x284, u"c3DExtrudeForward"},
    {0x285, u"c3DExtrudeBackward"},
    {0x286, u"c3DExtrudePlane"},
    {0x287, u"c3DExtrusionColor"},
    {0x288, u"c3DCrMod"},
    {0x2BC, u"f3D"},
    {0x2BD, u"fc3DMetallic"},
    {0x2BE, u"fc3DUseExtrusionColor"},
    {0x2BF, u"fc3DLightFace"},
    {0x2C0, u"c3DYRotationAngle"},
    {0x2C1, u"c3DXRotationAngle"},
    {0x2C2, u"c3DRotationAxisX"},
    {0x2C3, u"c3DRotationAxisY"},
    {0x2C4, u"c3DRotationAxisZ"},
    {0x2C5, u"c3DRotationAngle"},
    {0x2C6, u"c3DRotationCenterX"},
    {0x2C7, u"c3DRotationCenterY"},
    {0x2C8, u"c3DRotationCenterZ"},
    {0x2C9, u"c3DRenderMode"},
    {0x2CA, u"c3DTolerance"},
    {0x2CB, u"c3DXViewpoint"},
    {0x2CC, u"c3DYViewpoint"},
    {0x2CD, u"c3DZViewpoint"},
    {0x2CE, u"c3DOriginX"},
    {0x2CF, u"c3DOriginY"},
    {0x2D0, u"c3DSkewAngle"},
    {0x2D1, u"c3DSkewAmount"},
    {0x2D2, u"c3DAmbientIntensity"},
    {0x2D3, u"c3DKeyX"},
    {0x2D4, u"c3DKeyY"},
    {0x2D5, u"c3DKeyZ"},
    {0x2D6, u"c3DKeyIntensity"},
    {0x2D7, u"c3DFillX"},
    {0x2D8, u"c3DFillY"},
    {0x2D9, u"c3DFillZ"},
    {0x2DA, u"c3DFillIntensity"},
    {0x2FB, u"fc3DConstrainRotation"},
    {0x2FC, u"fc3DRotationCenterAuto"},
    {0x2FD, u"fc3DParallel"},
    {0x2FE, u"fc3DKeyHarsh"},
    {0x2FF, u"fc3DFillHarsh"},
    {0x301, u"hspMaster"},
    {0x303, u"cxstyle"},
    {0x304, u"bWMode"},
    {0x305, u"bWModePureBW"},
    {0x306, u"bWModeBW"},
    {0x30C, u"wzEquationXML"},
    {0x33A, u"fOleIcon"},
    {0x33B, u"fPreferRelativeResize"},
    {0x33C, u"fLockShapeType"},
    {0x33D, u"fInitiator"},
    {0x33E, u"fDeleteAttachedObject"},
    {0x33F, u"fBackground"},
    {0x340, u"spcot"},
    {0x341, u"dxyCalloutGap"},
    {0x342, u"spcoa"},
    {0x343, u"spcod"},
    {0x344, u"dxyCalloutDropSpecified"},
    {0x345, u"dxyCalloutLengthSpecified"},
    {0x379, u"fCallout"},
    {0x37A, u"fCalloutAccentBar"},
    {0x37B, u"fCalloutTextBorder"},
    {0x37C, u"fCalloutMinusX"},
    {0x37D, u"fCalloutMinusY"},
    {0x37E, u"fCalloutDropAuto"},
    {0x37F, u"fCalloutLengthSpecified"},
    {0x380, u"wzName"},
    {0x381, u"wzDescription"},
    {0x382, u"pihlShape"},
    {0x383, u"pWrapPolygonVertices"},
    {0x384, u"dxWrapDistLeft"},
    {0x385, u"dyWrapDistTop"},
    {0x386, u"dxWrapDistRight"},
    {0x387, u"dyWrapDistBottom"},
    {0x388, u"lidRegroup"},
    {0x38D, u"hyperlinkHint"},
    {0x3A0, u"tableRowProperties"},
    {0x3A9, u"xlsxShapeDefinition"},
    {0x3B0, u"fLayoutInCell"},
    {0x3B1, u"fIsBullet"},
    {0x3B2, u"fStandardHR"},
    {0x3B3, u"fNoshadeHR"},
    {0x3B4, u"fHorizRule"},
    {0x3B5, u"fUserDrawn"},
    {0x3B6, u"fAllowOverlap"},
    {0x3B7, u"fReallyHidden"},
    {0x3B8, u"fScriptAnchor"},
    {0x3B9, u"fEditedWrap"},
    {0x3BA, u"fBehindDocument"},
    {0x3BB, u"fOnDblClickNotify"},
    {0x3BC, u"fIsButton"},
    {0x3BD, u"fOneD"},
    {0x3BE, u"fHidden"},
    {0x3BF, u"fPrint"},
    {0x504, u"pRelationTbl"},
    {0x508, u"dgmConstrainBounds"},
    {0x54F, u"lineLeftDashStyle"},
    {0x58F, u"lineTopDashStyle"},
    {0x5CF, u"lineRightDashStyle"},
    {0x60F, u"lineBottomDashStyle"},
};

// Gives GetBytes something to refer to when a value has no buffer. Being static, it outlives every
// value.
const TBytes& NoBytes() {
  static const TBytes empty;
  return empty;
}

// Scrambles v and folds it into h. Because h is multiplied before the combination, the order of
// the calls affects the result.
size_t Mix(size_t h, uint64_t v) {
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdULL;
  v ^= v >> 33;
  return h * 1099511628211ULL ^ static_cast<size_t>(v);
}

// The message carries the option's name, which is empty for a number missing from the name table.
[[noreturn]] void InvalidType(TShapeOption option) {
  RaiseCoreError(TCoreError::InvalidShapeOptionType, {OptionName(option)});
}

}  // namespace

// ---- TShapeOptionValue ----

TShapeOptionValue TShapeOptionValue::CreateNumber(int64_t n) {
  TShapeOptionValue v;
  v.kind_ = TShapeOptionValueType::Number;
  v.number_ = n;
  return v;
}

// Still a Number, so AsNumber works on it; the mark is what lets PictureBytes treat the number as
// an image index rather than plain data.
TShapeOptionValue TShapeOptionValue::CreatePictureReference(int64_t n) {
  TShapeOptionValue v = CreateNumber(n);
  v.isPictureReference_ = true;
  return v;
}

TShapeOptionValue TShapeOptionValue::CreateBytes(TBytes bytes, bool isImage) {
  TShapeOptionValue v;
  v.kind_ = isImage ? TShapeOptionValueType::ImageByteArray : TShapeOptionValueType::ByteArray;
  // The buffer is const and shared, so copying a value copies a pointer and not the bytes. A
  // change is made by storing a new value, which leaves other copies as they were.
  v.bytes_ = std::make_shared<const TBytes>(std::move(bytes));
  return v;
}

// Does not raise: a number or an Empty value gives an empty block. The reference lasts only as
// long as some value holds the buffer, so a caller must not keep it past that.
const TBytes& TShapeOptionValue::GetBytes() const {
  return (IsByteArray() || IsImageByteArray()) && bytes_ ? *bytes_ : NoBytes();
}

// Raises for every other kind, which is why the lenient getters ask IsNumber before calling it.
int64_t TShapeOptionValue::AsNumber() const {
  CheckKind(TShapeOptionValueType::Number);
  return number_;
}

// Demands the exact kind, so image bytes do not pass as plain bytes. The error names the actual
// kind first and then the expected one.
void TShapeOptionValue::CheckKind(TShapeOptionValueType expected) const {
  if (kind_ != expected) RaiseCoreError(TCoreError::IncompatibleTypes, {KindName(kind_), KindName(expected)});
}

std::u16string TShapeOptionValue::KindName(TShapeOptionValueType kind) {
  switch (kind) {
    case TShapeOptionValueType::Empty:
      return u"Empty";
    case TShapeOptionValueType::Number:
      return u"Number";
    case TShapeOptionValueType::ByteArray:
      return u"ByteArray";
    case TShapeOptionValueType::ImageByteArray:
      return u"ImageByteArray";
  }
  return {};
}

// Kinds are compared first, so plain bytes and image bytes with the same content are different
// values.
bool TShapeOptionValue::Equals(const TShapeOptionValue& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case TShapeOptionValueType::Empty:
      return true;
    case TShapeOptionValueType::Number:
      return number_ == other.number_;
    default:
      // Serves both byte kinds and compares content, so separate buffers holding the same bytes
      // are equal.
      return GetBytes() == other.GetBytes();
  }
}

// Built from the kind and the content, as Equals is, so equal values hash alike. An Empty value
// adds nothing after its kind because GetBytes returns no bytes for it.
size_t TShapeOptionValue::Hash() const {
  size_t h = Mix(14695981039346656037ULL, static_cast<uint64_t>(kind_));
  if (IsNumber()) return Mix(h, static_cast<uint64_t>(number_));
  for (uint8_t b : GetBytes()) h = Mix(h, b);
  return h;
}

// ---- TShapeOptionList ----

IShapeOptionList CreateShapeOptionList() { return std::make_shared<TShapeOptionList>(); }

// Stores what it is given, an Empty value included, so the option then counts as present. The
// other setters erase an entry where they are given a default or empty content.
void TShapeOptionList::SetValue(TShapeOption option, const TShapeOptionValue& value) {
  entries_[option] = value;
}

// Absence is reported as an Empty value. The result is a copy that shares any byte buffer with the
// entry.
TShapeOptionValue TShapeOptionList::GetValue(TShapeOption option) const {
  auto it = entries_.find(option);
  return it == entries_.end() ? TShapeOptionValue::CreateEmpty() : it->second;
}

// Returns a separate list of the keys, so a caller may change the entries while walking it.
std::vector<TShapeOption> TShapeOptionList::Options() const {
  std::vector<TShapeOption> result;
  result.reserve(entries_.size());
  for (const auto& [option, value] : entries_) result.push_back(option);
  return result;
}

int64_t TShapeOptionList::GetNumber(TShapeOption option, int64_t defaultValue) const {
  auto it = entries_.find(option);
  return it != entries_.end() && it->second.IsNumber() ? it->second.AsNumber() : defaultValue;
}

// Keeps the low 32 bits and reads them as signed: a stored 4294967295 comes back as -1. The
// default value goes through the same narrowing.
int32_t TShapeOptionList::GetInt32(TShapeOption option, int64_t defaultValue) const {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(GetNumber(option, defaultValue))));
}

// A value equal to the default is represented by having no entry, so the reader has to pass the
// same default. After storing 0 with default 0, GetNumber with default 5 returns 5.
void TShapeOptionList::SetNumber(TShapeOption option, int64_t value, int64_t defaultValue) {
  if (value == defaultValue)
    entries_.erase(option);
  else
    entries_[option] = TShapeOptionValue::CreateNumber(value);
}

double TShapeOptionList::GetFixed(TShapeOption option, double defaultValue) const {
  auto it = entries_.find(option);
  // An entry of another kind counts as absent here, so the conversion below always has a number to
  // work on.
  if (it == entries_.end() || !it->second.IsNumber()) return defaultValue;
  return FixedToDouble(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(it->second.AsNumber()))));
}

void TShapeOptionList::SetFixed(TShapeOption option, double value, double defaultValue) {
  // Compares the doubles themselves, before conversion; a value merely close to the default is
  // stored.
  if (value == defaultValue)
    entries_.erase(option);
  else
    entries_[option] = TShapeOptionValue::CreateNumber(FloatToFixed(value));
}

// Each flag uses two bits of the group's number: bit k is the value and bit k + 16 says that the
// value was set. For k = 1, 0x20002 is true, 0x20000 is false, and 0x2 gives the default because
// the set mark is missing.
bool TShapeOptionList::GetFlagBit(TShapeOption groupOption, bool defaultValue, int32_t k) const {
  auto it = entries_.find(groupOption);
  // An out-of-range bit number quietly gives the default when reading, whereas SetFlagBit throws
  // for it.
  if (it == entries_.end() || !it->second.IsNumber() || k < 0 || k > 15) return defaultValue;
  const auto n = static_cast<uint64_t>(it->second.AsNumber());
  if ((n & (uint64_t{1} << (k + 16))) == 0) return defaultValue;
  return (n & (uint64_t{1} << k)) != 0;
}

void TShapeOptionList::SetFlagBit(TShapeOption groupOption, bool value, int32_t k) {
  if (k < 0 || k > 15) throw ERangeError("Range check error");
  // Starts from the stored group so the other flags survive. A missing entry, or one that is not a
  // number, starts from 0.
  auto n = static_cast<uint64_t>(GetNumber(groupOption, int64_t{0}));
  // The set mark is written for false as well, so an explicit false differs from a flag never set.
  // Setting k = 3 in an empty group gives 0x80008 for true and 0x80000 for false.
  n |= uint64_t{1} << (k + 16);
  if (value)
    n |= uint64_t{1} << k;
  else
    n &= ~(uint64_t{1} << k);
  entries_[groupOption] = TShapeOptionValue::CreateNumber(static_cast<int64_t>(n));
}

// The flag is not stored under its own number: option 0x3BE is looked up as bit 1 of entry 0x3BF.
bool TShapeOptionList::GetBool(TShapeOption option, bool defaultValue) const {
  const TFlagPosition p = FlagPosition(option);
  return GetFlagBit(p.Group, defaultValue, p.Bit);
}

// Does not check the option's type; an option that is not a flag would use bit 0 of its own entry.
// SetBoolChecked rules that out.
void TShapeOptionList::SetBool(TShapeOption option, bool value) {
  const TFlagPosition p = FlagPosition(option);
  SetFlagBit(p.Group, value, p.Bit);
}

// Decodes by the option's encoding, which has to match the one SetString uses. The zero characters
// at the end are then removed, as the stored form carries a terminator; zeros inside the text
// remain.
std::u16string TShapeOptionList::GetString(TShapeOption option, std::u16string_view defaultValue) const {
  auto it = entries_.find(option);
  if (it == entries_.end() || !it->second.IsByteArray()) return std::u16string(defaultValue);
  const TBytes& b = it->second.GetBytes();
  std::u16string text;
  if (IsAsciiStringOption(option)) {
    // Each byte becomes one character, so 0x80 to 0xFF read as U+0080 to U+00FF, although
    // SetString itself writes only codes below 0x80 here.
    for (uint8_t c : b) text.push_back(static_cast<char16_t>(c));
  } else if (IsUtf8StringOption(option)) {
    text = rtl::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  } else {
    // An odd byte at the end is ignored. Writing the test as i + 1 < size also keeps it right for
    // an empty block, where size - 1 would wrap around.
    for (size_t i = 0; i + 1 < b.size(); i += 2) text.push_back(rtl::LoadLE<char16_t>(b.data() + i));
  }
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// Empty text removes the entry, so it later reads back as the caller's default and not as an empty
// string.
void TShapeOptionList::SetString(TShapeOption option, std::u16string_view text) {
  if (text.empty()) {
    entries_.erase(option);
    return;
  }
  TBytes b;
  if (IsAsciiStringOption(option)) {
    // Characters outside ASCII are replaced one code unit at a time, so a surrogate pair turns
    // into two question marks.
    for (char16_t c : text) b.push_back(static_cast<uint8_t>(c < 0x80 ? c : u'?'));
    b.push_back(0);
  } else if (IsUtf8StringOption(option)) {
    const std::string utf8 = rtl::Utf16ToUtf8(text);
    b.assign(utf8.begin(), utf8.end());
    b.push_back(0);
  } else {
    // Low byte first, then a two-byte terminator: "A" is stored as 41 00 00 00.
    for (char16_t c : text) {
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
  }
  entries_[option] = TShapeOptionValue::CreateBytes(std::move(b));
}

// Only plain byte entries count; a number or image bytes give an empty block, the same result as
// no entry.
TBytes TShapeOptionList::GetBytes(TShapeOption option) const {
  auto it = entries_.find(option);
  return it != entries_.end() && it->second.IsByteArray() ? it->second.GetBytes() : TBytes{};
}

// An empty block erases the entry instead of storing an empty value, in line with SetString.
void TShapeOptionList::SetBytes(TShapeOption option, const TBytes& bytes, bool isImage) {
  if (bytes.empty())
    entries_.erase(option);
  else
    entries_[option] = TShapeOptionValue::CreateBytes(bytes, isImage);
}

// The option's type decides the storage: Fixed keeps the fraction, while the two integer types
// drop it towards zero, so 2.7 becomes 2 and -2.7 becomes -2. The default is 0 in each case, so
// writing 0 removes the entry.
void TShapeOptionList::SetNumberChecked(TShapeOption option, double value) {
  switch (OptionType(option)) {
    case TShapeOptionType::Fixed:
      SetFixed(option, value, 0);
      return;
    case TShapeOptionType::Signed:
    case TShapeOptionType::Unsigned: {
      const double t = std::trunc(value);
      // Written as a negated range so that NaN, which fails every comparison, is refused too. The
      // upper bound is exclusive because 2^63 is a valid double but does not fit in int64.
      if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        throw EIntOverflow("Arithmetic overflow");
      SetNumber(option, static_cast<int64_t>(t), 0);
      return;
    }
    default:
      InvalidType(option);
  }
}

// The type check guarantees that SetBool gets an option belonging to a flag group, and so a bit
// number meant for it.
void TShapeOptionList::SetBoolChecked(TShapeOption option, bool value) {
  if (OptionType(option) != TShapeOptionType::Bool) InvalidType(option);
  SetBool(option, value);
}

void TShapeOptionList::SetStringChecked(TShapeOption option, std::u16string_view text) {
  if (OptionType(option) != TShapeOptionType::String) InvalidType(option);
  SetString(option, text);
}

void TShapeOptionList::SetPictureChecked(TShapeOption option, const TBytes& bytes) {
  if (OptionType(option) != TShapeOptionType::Picture) InvalidType(option);
  SetBytes(option, bytes, true);
}

void TShapeOptionList::SetBytesChecked(TShapeOption option, const TBytes& bytes) {
  if (OptionType(option) != TShapeOptionType::Bytes) InvalidType(option);
  SetBytes(option, bytes, false);
}

// Byte buffers are shared with the original, which is fine as they are const. The separately held
// hyperlink is dropped, so on the copy GetHyperlink goes by the bytes stored in the map.
IShapeOptionList TShapeOptionList::Clone() const {
  auto copy = std::make_shared<TShapeOptionList>(*this);
  copy->hyperlink_ = TDrawingHyperlink::Empty();
  return copy;
}

namespace {

// A function-local static, so the slot exists whenever it is first asked for, whatever the order
// in which other statics are initialised.
std::unique_ptr<THLinkFactory>& HLinkFactorySlot() {
  static std::unique_ptr<THLinkFactory> factory;
  return factory;
}

// The document's hyperlink base (property 65555), empty without one.
std::u16string HyperlinkBaseOf(const TDocumentProperties* properties) {
  if (!properties) return {};
  const rtl::Variant base = properties->GetPropertyValue(65555);
  return base.IsEmptyOrNull() ? std::u16string() : base.AsString();
}

constexpr TShapeOption HyperlinkOption = 0x382;
// PictureBytes compares against this to tell the image source whether the picture is a fill.
constexpr TShapeOption FillBlipOption = 0x186;

}  // namespace

// Has to run before a hyperlink is parsed from bytes. Installing another factory destroys the
// previous one, so references from Instance must not be kept across this call.
void THLinkFactory::SetInstance(std::unique_ptr<THLinkFactory> factory) {
  HLinkFactorySlot() = std::move(factory);
}

THLinkFactory& THLinkFactory::Instance() {
  if (!HLinkFactorySlot())
    throw rtl::Exception("The workbook engine is not initialized for the current platform.");
  return *HLinkFactorySlot();
}

// A hyperlink held as an object takes priority, but only for option 0x382. Otherwise the entry's
// bytes are parsed; a missing entry or one of another kind gives the default without asking for
// the factory, so it may be absent in that case.
TDrawingHyperlink TShapeOptionList::GetHyperlink(const TDocumentProperties* documentProperties,
                                                 TShapeOption option,
                                                 const TDrawingHyperlink& defaultValue) const {
  if (option == HyperlinkOption && hyperlink_.HasValue()) return hyperlink_;
  const TShapeOptionValue value = GetValue(option);
  if (!value.IsByteArray()) return defaultValue;
  const std::u16string base = HyperlinkBaseOf(documentProperties);
  value.CheckKind(TShapeOptionValueType::ByteArray);
  // The parser is handed a block whose stored data begins at offset 8, behind eight zero bytes.
  // The stored bytes themselves do not include that lead.
  TBytes record(8, 0);
  record.insert(record.end(), value.GetBytes().begin(), value.GetBytes().end());
  return TDrawingHyperlink::FromHyperLink(THLinkFactory::Instance().ParseHLink(record, base));
}

void TShapeOptionList::SetHyperlinkChecked(TShapeOption option, const TDrawingHyperlink& hyperlink) {
  // The type table marks only 0x382 as a hyperlink, so no other option gets through. This is why
  // SetHyperlink needs no option argument.
  if (OptionType(option) != TShapeOptionType::Hyperlink)
    RaiseCoreError(TCoreError::InvalidShapeOptionType, {OptionName(option)});
  SetHyperlink(hyperlink);
}

// Bytes stored in the entry are returned directly and need no workbook. A number is looked up in
// the workbook only if it is marked as a picture reference and is positive; in the remaining cases
// the result is empty rather than an error.
TBytes TShapeOptionList::PictureBytes(IShapePictureSource* workbook, const std::u16string& objectPath,
                                      TShapeOption option, bool svg) const {
  const TShapeOptionValue value = GetValue(option);
  if (value.IsByteArray()) return value.GetBytes();
  if (!value.IsNumber() || !value.IsPictureReference() || value.AsNumber() <= 0 || !workbook) return {};
  // Checked before the cast below, which would otherwise turn a large number into some other image
  // index.
  if (value.AsNumber() > INT32_MAX) return {};
  TMemoryStream stream;
  workbook->GetImageData(static_cast<int32_t>(value.AsNumber()), objectPath, stream, option == FillBlipOption,
                         svg);
  // The stream is local, so its buffer can be moved out instead of copied.
  return std::move(stream.Bytes());
}

TBytes TShapeOptionList::GetPictureBytes(IShapePictureSource* workbook, const std::u16string& objectPath,
                                         TShapeOption option) const {
  return PictureBytes(workbook, objectPath, option, false);
}

TBytes TShapeOptionList::GetPictureBytesSvg(IShapePictureSource* workbook, const std::u16string& objectPath,
                                            TShapeOption option) const {
  return PictureBytes(workbook, objectPath, option, true);
}

// With equal sizes it is enough to find each entry of this list in the other one; no second pass
// is needed for extra entries there. The sizes and shade alphas are compared first, ahead of the
// value comparisons.
bool TShapeOptionList::Equals(const TShapeOptionList& other) const {
  if (entries_.size() != other.entries_.size() || shadeAlphas_ != other.shadeAlphas_) return false;
  if (!hyperlink_.Equals(other.hyperlink_)) return false;
  for (const auto& [option, value] : entries_) {
    auto it = other.entries_.find(option);
    if (it == other.entries_.end() || !value.Equals(it->second)) return false;
  }
  return true;
}

// Mixes in the same parts that Equals compares: entries, shade alphas and hyperlink. A field added
// to one has to be added to the other. Mix depends on order, so equal lists hash alike only while
// entries_ walks equal keys in the same order.
size_t TShapeOptionList::GetHashCode() const {
  size_t h = Mix(0x9E3779B97F4A7C15ULL, entries_.size());
  for (const auto& [option, value] : entries_) h = Mix(Mix(h, static_cast<uint64_t>(option)), value.Hash());
  for (uint8_t b : shadeAlphas_) h = Mix(h, b);
  return Mix(h, hyperlink_.GetHashCode());
}

// ---- free functions ----

TShapeOptionType OptionType(TShapeOption option) {
  // The bounds check also lets FlagPosition ask about the number after the last option; the answer
  // is Unknown, which ends its loop.
  if (option < 0 || option > LastOption) return TShapeOptionType::Unknown;
  return TypeTable()[static_cast<size_t>(option)];
}

// The search lands on the first entry not below the option, so the number has to be compared
// again: 0x5 lands on 0x77 and gives an empty name.
std::u16string OptionName(TShapeOption option) {
  const auto it = std::lower_bound(std::begin(OptionNames), std::end(OptionNames), option,
                                   [](const TOptionName& n, TShapeOption o) { return n.Option < o; });
  return it != std::end(OptionNames) && it->Option == option ? std::u16string(it->Name) : std::u16string();
}

// A group is stored under the last option of its run, and bits count downwards from there. For
// 0x7B the loop climbs to 0x7F, giving group 0x7F and bit 4; 0x7F itself is bit 0. An option that
// is not a flag is its own group with bit 0.
TFlagPosition FlagPosition(TShapeOption option) {
  if (OptionType(option) != TShapeOptionType::Bool) return {option, 0};
  TShapeOption group = option;
  while (OptionType(group + 1) == TShapeOptionType::Bool) ++group;
  return {group, group - option};
}

// GetString and SetString both ask these two predicates and treat other options as UTF-16, so
// changing one changes reading and writing together.
bool IsAsciiStringOption(TShapeOption option) { return option == 0xC1; }
bool IsUtf8StringOption(TShapeOption option) { return option == 0x30C; }

// The upper half is a signed whole number and the lower half a fraction that is always added.
// 0x18000 is 1 + 0.5, and -1.5 is held as -2 + 0.5, the bits 0xFFFE8000.
double FixedToDouble(int32_t value) { return static_cast<double>(value >> 16) + (value & 0xFFFF) / 65536.0; }

// Splits x into a floor and a fraction that is not negative, the form FixedToDouble expects. For
// -1.5 the floor is -2 and the fraction 0.5 * 65536 = 32768, so the result is -131072 + 32768 =
// -98304.
int64_t FloatToFixed(double x) {
  const double whole = FloorTolerant(x, true);
  // The bounds are plus and minus 2^47, so the whole part still fits in 64 bits after the shift by
  // 16. The negated test also refuses NaN.
  if (!(whole >= -140737488355328.0 && whole < 140737488355328.0)) throw EIntOverflow("Arithmetic overflow");
  // The clamp keeps the fraction within 16 bits when x - whole falls slightly outside 0 to 1, so
  // it cannot spill into the whole part.
  const auto fraction = std::clamp<int64_t>(static_cast<int64_t>(std::trunc((x - whole) * 65536)), 0, 0xFFFF);
  // The shift is done on an unsigned value because shifting a negative signed number left is
  // undefined before C++20.
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)) << 16) + fraction;
}

// Tells the image type from the blip's first two bytes and, given a workbook, has it write the
// picture to the stream. Without a workbook only the type is returned. Blocks under four bytes and
// unrecognised ones give Unknown with nothing written.
TXlsImgType GetEscherBlipImage(IShapePictureSource* workbook, const TBytes& blip, TStream& stream) {
  if (blip.size() < 4) return TXlsImgType::Unknown;
  TXlsImgType type = TXlsImgType::Unknown;
  // The low four bits are shifted away, so they do not affect the type: the bytes A0 46 load as
  // 0x46A0 and match 0x46A, and so would A1 46.
  switch (rtl::LoadLE<uint16_t>(blip.data()) >> 4) {
    case 0x3D4:
      type = TXlsImgType::Emf;
      break;
    case 0x216:
      type = TXlsImgType::Wmf;
      break;
    case 0x46A:
      type = TXlsImgType::Jpeg;
      break;
    case 0x6E0:
      type = TXlsImgType::Png;
      break;
    case 0x7A8:
      type = TXlsImgType::Bmp;
      break;
    default:
      return TXlsImgType::Unknown;
  }
  if (workbook) workbook->WriteEscherBlip(blip, type, stream);
  return type;
}

}  // namespace workbook
