// The notes of an xlsx sheet: the comment boxes of its legacy drawings filed by cell, then the comments
// of its comments parts joined with them into the sheet's note list.
#pragma once

#include <string>
#include <vector>

#include "workbook/model/comment_properties.h"
#include "workbook/model/xlsx_load/xlsx_legacy_info.h"
#include "workbook/xlsx/vml_reader.h"

namespace workbook {

class TOpenXmlReader;
class TSheet;
class TWorkbook;
class IRowColSize;
struct TXlsxControlDefinition;

// The comment box a VML note shape describes: its anchor (1-based cells, as the workbook interface
// hands boxes out), visibility, text settings and fill and line flags. sizes places the pixel offsets.
ICommentProperties VmlNoteBox(const TVmlShape& shape, IRowColSize* sizes);

// Reads the legacy drawings named in legacy (header and footer pictures with their bytes, and the
// shapes other than note boxes into its object properties) and the sheet part's comments parts into
// the sheet's notes. A comment whose box is missing keeps its cell, author and text. A part that
// cannot be read, and a shape left out, go to the error trace; the workbook loads on.
void LoadXlsxSheetNotes(TWorkbook& book, TOpenXmlReader& reader, TSheet& sheet,
                        const std::u16string& sheetPartName, TLegacyInfo& legacy, bool strict);

// The tokens of an object formula ("=" and the text parsed on the 0-based sheet); empty for an empty
// text. A text that does not parse raises the parser's error. fileForm: the text as a file writes it
// (a workbook part's book numbers, "[0]" this workbook, a macro's name added as a hidden name when
// missing), as the xlsx loaders read legacy drawings and drawing parts.
std::vector<uint8_t> ParseObjectFormula(TWorkbook& book, int32_t sheetIndex, const std::u16string& text,
                                        bool fileForm = false);

// Object types of the form controls the legacy drawings and control definitions build.
bool IsXlsxFormControlType(int32_t type);
// An ActiveX control or embedded object of the sheet part that comes with a picture: it becomes that
// picture on the sheet.
bool IsXlsxEmbeddedObject(const TXlsxControlDefinition& definition);

// Once every sheet is read: the header and footer pictures of the legacy drawings go into the sheet's
// header drawing by section, and the legacy form controls no DrawingML shape took become shapes of
// its drawing (with their captions, states and formulas; the control definitions of the sheet part
// by shape id complete them). A control that cannot be made is traced and left out.
void AddXlsxLegacyObjects(TWorkbook& book, TSheet& sheet, int32_t sheetIndex, TLegacyInfo& legacy);

}  // namespace workbook
