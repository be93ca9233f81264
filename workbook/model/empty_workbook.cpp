// The empty-workbook templates and the worksheets made from them.
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/sheet.h"
#include "workbook/model/templates/empty_files.h"

namespace workbook {

// 2021 shares the 2019 template, and a format without a case of its own gets the plain
// EmptyWorkbook.xls.
const char16_t* EmptyWorkbookEntryName(TExcelFileFormat format) {
  switch (format) {
    case TExcelFileFormat::v2007:
      return u"EmptyWorkbook2007.xls";
    case TExcelFileFormat::v2010:
      return u"EmptyWorkbook2010.xls";
    case TExcelFileFormat::v2013:
      return u"EmptyWorkbook2013.xls";
    case TExcelFileFormat::v2016:
      return u"EmptyWorkbook2016.xls";
    case TExcelFileFormat::v2019:
    case TExcelFileFormat::v2021:
      return u"EmptyWorkbook2019.xls";
    default:
      return u"EmptyWorkbook.xls";
  }
}

// Opens the archive afresh on each call and returns one unpacked entry, so the caller owns the
// bytes.
std::vector<uint8_t> GetEmptyWorkbookStream(TExcelFileFormat format) {
  const std::span<const uint8_t> zip = EmptyFilesZip();
  TReadOnlyMemoryStream stream(zip.data(), zip.size());  // outlives the reader
  TZippyReader reader(true);
  reader.Open(&stream, false);
  TBytes bytes = reader.ReadEntryBytes(EmptyWorkbookEntryName(format));
  reader.Close();
  return bytes;
}

std::unique_ptr<TWorkSheet> TWorkSheet::CreateEmpty(TWorkbookGlobals* globals, int32_t readingOptions,
                                                    TExcelFileFormat format) {
  auto sheet = std::make_unique<TWorkSheet>(globals);
  sheet->LoadFromEmptyWorkbook(readingOptions, format);
  return sheet;
}

// Unpacks the template, opens it as an OLE2 file and loads the sheet that follows the globals into
// this one. The reading options have no effect here.
void TWorkSheet::LoadFromEmptyWorkbook(int32_t /*readingOptions*/, TExcelFileFormat format) {
  const std::vector<uint8_t> file = GetEmptyWorkbookStream(format);
  TReadOnlyMemoryStream stream(file);
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(stream);
  // The stream has to be selected before its length is asked for and its bytes are read.
  ole->SelectStream(u"Workbook");
  const TBytes book = ole->ReadBytes(ole->GetLength());

  // The template's globals are passed over: the sheet's records resolve against this sheet's globals.
  TBiffRecordStream records(book.data(), book.size());
  std::vector<uint8_t> data;
  TContinueChain chain;
  int32_t id = 0;
  do {
    id = records.Next(data, chain);
  } while (id != TBOFRecord::EofId);
  // The record after the globals' EOF must be the BOF of a sheet; anything else raises.
  id = records.Next(data, chain);
  if (id != TBOFRecord::BofId) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  // The BOF has already been taken from the stream, so it is handed over separately and loading
  // goes on from the record after it.
  LoadFromStream(records, TBOFRecord::CreateFromData(std::move(data)));

  ClearPrinterSettings();
  // A sheet made from the template starts out selected in no window.
  for (int32_t w = 0; w < WindowCount(); ++w) SetSheetSelected(w, false);
}

}  // namespace workbook
