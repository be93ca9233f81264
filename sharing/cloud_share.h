// The parts of the cloud side of the Share Files tab and of the spreadsheet window that stand on
// their own: recipients and messages for the mail service, a message shown as plain text, downloads
// kept inside their folder, and the exchange of grid rows with a spreadsheet.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/cloud/drive.h"
#include "platform/cloud/sheets.h"
#include "platform/mail/mime.h"

namespace sharing {

// The recipients of an address edit: a text that is not empty and does not end with ";" gets one
// (the edit shows it afterwards); then every text before a ";" is an entry, as typed (untrimmed,
// possibly empty).
std::vector<std::string> SplitRecipients(std::string& editText);

struct TCloudDraft {
  std::string From;
  std::vector<std::string> To, Cc;
  std::string Subject;
  std::vector<std::string> BodyLines;
  // Full paths of the files to attach.
  std::vector<std::string> Attachments;
};

// The draft as MIME text: each body line followed by CR LF, empty recipient entries left out of the
// headers, each file attached under its base name. Raises mail::EMailError when a file cannot be read.
std::string BuildCloudMessage(const TCloudDraft& draft, const std::string& date);

// A received message's text as plain text: its last plain-text part; else its HTML turned into text
// (scripts, styles and tags dropped, entities decoded, block ends as line breaks). Never markup.
std::string MessagePlainText(const mail::TMailMessage& message);
std::string HtmlToText(const std::string& html);

// Downloads a file of the storage service into a folder under its safe base name, never replacing a
// file ("a (2).txt" then). Nothing is written unless the whole download arrived. The path written.
// Raises cloud::ECloudError (download refused, or a name that leaves no usable base name).
std::string DownloadIntoFolder(cloud::TDriveClient& drive, const cloud::TDriveItem& item,
                               const std::string& folder);
// The same to a path the user chose.
void DownloadToPath(cloud::TDriveClient& drive, const cloud::TDriveItem& item, const std::string& path);
// Uploads a file by its path into a folder of the storage service under its base name; its id.
std::string UploadFile(cloud::TDriveClient& drive, const std::string& folderId, const std::string& path);

// The texts of a grid: Cell(column, row), both 0-based.
struct TGridTexts {
  int ColumnCount = 0;
  int RowCount = 0;
  std::function<std::string(int column, int row)> Cell;
};

struct TUploadResult {
  int RowsAppended = 0;
  int CellsWritten = 0;
  int CellsFailed = 0;
};

// Writes grid rows first..last into the spreadsheet's first sheet from sheet row startRow: the sheet
// is given the grid's column count (and at least 2 rows), each grid row appends a row holding
// appendText, then each non-blank cell (after trimming) is written at its column, row s (s counting
// from startRow). A cell that fails is counted and the next one follows. Nothing when last < first.
TUploadResult UploadGridRows(cloud::TSheetsClient& sheets, cloud::TSheetInfo& sheet, const TGridTexts& grid,
                             int first, int last, int startRow, const std::string& appendText);

// The fields of a client data-set file saved from a downloaded sheet's grid (row 0 the header row,
// data from row 1): the header texts when the first five cells of row 1 are filled, else "Field1",
// "Field2", ... as many as the widest data row; sizes from row 1's texts in characters (25 when empty). As
// many as the grid has, no fixed limit. A longer text in a later row widens its field (no text is cut).
struct TGridFields {
  std::vector<std::string> Names;
  std::vector<int> Sizes;
};
TGridFields GridFieldNames(const std::vector<std::vector<std::string>>& rows);

}  // namespace sharing
