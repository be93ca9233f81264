// The readers of the files older than BIFF8: an Excel 2.x-4.x worksheet (a plain record stream, one
// sheet) and the "Book" stream of an Excel 5.0/95 workbook. Each walks the old records once and writes
// the BIFF8 records of the same meaning into a new BIFF8 workbook stream for the BIFF8 reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workbook/biff8/loaders/old_text.h"
#include "workbook/biff8/loaders/old_workbook.h"

namespace workbook {

class TEncryptionData;

class TXls2_4RecordLoader {
 public:
  // True for a stream whose first record is a worksheet BOF of Excel 2, 3 or 4 (ids 0x0009, 0x0209,
  // 0x0409) or of Excel 5 (0x0809), its body 4 or 6-15 bytes long; version receives 2, 3, 4 or the
  // Excel 5 BOF's version word. Chart and macro sheets and Excel 4 workbooks are refused. Never raises.
  static bool IsXls2_4Stream(const uint8_t* data, size_t size, int32_t* version = nullptr);
  // Reads the stream into a workbook of one sheet with that name. A code page given by the caller
  // replaces the file's own (its CODEPAGE records are then ignored).
  static TConvertedWorkbook Load(const std::vector<uint8_t>& stream, const std::u16string& sheetName,
                                 const TOldCodePage& givenCodePage = std::nullopt);
  // The same, with the sheet's pictures (Excel 3 on) handed out for the drawing to add.
  static TConvertedWorkbook Load(const std::vector<uint8_t>& stream, const std::u16string& sheetName,
                                 std::vector<struct TOldPicture>& pictures,
                                 const TOldCodePage& givenCodePage = std::nullopt);
  // The name a file gives its sheet, before the sheet-name rules make it valid: the file name without
  // folder and extension, its control characters "_", "Sheet" when nothing is left.
  static std::u16string SheetNameForFile(const std::u16string& fileName);
};

// A picture of an Excel 3, 4 or 5/95 sheet: its old-layout OBJ record, the IMDATA data with its CONTINUE
// records joined, and its name decoded.
struct TOldPicture {
  int32_t Sheet = 0;
  std::vector<uint8_t> Obj;
  std::vector<uint8_t> ImData;
  std::u16string Name;
  // The file's Excel version (3, 4 or 5): the layout of the OBJ's picture link.
  int32_t Version = 5;
  // Excel 5/95: the BIFF8 tokens of the cells the picture shows, converted with the file's other
  // formulas (a reference to another sheet takes its place in the workbook's sheet references); empty
  // for none or for a formula that could not be converted.
  std::vector<uint8_t> LinkTokens;
};

class TXls95RecordLoader {
 public:
  // True for a "Book" stream that does not begin with a BIFF8 globals BOF (such a stream is read by the
  // BIFF8 reader).
  static bool IsBiff5BookStream(const uint8_t* data, size_t size);
  static TConvertedWorkbook Load(const std::vector<uint8_t>& bookStream,
                                 const TOldCodePage& givenCodePage = std::nullopt);
  // The same, handing out the sheets' pictures (OBJ of type 8 followed by IMDATA). A stream obfuscated
  // with XOR opens with the password of the holder (nil: the default password only), which keeps the
  // engine; another method is TXlsAdapterError::UnsupportedEncryption.
  static TConvertedWorkbook Load(const std::vector<uint8_t>& bookStream, std::vector<TOldPicture>& pictures,
                                 const TOldCodePage& givenCodePage = std::nullopt,
                                 TEncryptionData* encryption = nullptr);
};

}  // namespace workbook
