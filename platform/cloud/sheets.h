// The spreadsheet service's calls: create, open by name, the first sheet's size, append a row, write
// one cell, read the whole used range.
#pragma once

#include <string>
#include <vector>

namespace cloud {

class TOAuthClient;
class TDriveClient;

// The first sheet of a spreadsheet.
struct TSheetInfo {
  std::string SpreadsheetId;
  long long SheetId = 0;
  std::string Title;
  int RowCount = 0;
  int ColumnCount = 0;
};

inline constexpr const char* kSpreadsheetType = "application/vnd.google-apps.spreadsheet";

// "A" for 1, "Z" for 26, "AA" for 27.
std::string ColumnLetters(int column);
// A sheet-qualified cell reference: 'Sheet 1'!B3 (quotes doubled inside the name).
std::string CellRange(const std::string& sheetTitle, int column, int row);

class TSheetsClient {
 public:
  TSheetsClient(TOAuthClient& auth, std::string baseUrl) : auth_(auth), base_(std::move(baseUrl)) {}

  // Creates a spreadsheet of that title; its first sheet.
  TSheetInfo Create(const std::string& title);
  // The first sheet of a spreadsheet.
  TSheetInfo FirstSheet(const std::string& spreadsheetId);
  void SetSize(const TSheetInfo& sheet, int columns, int rows);
  // Appends one row of texts after the sheet's last row.
  void AppendRow(const TSheetInfo& sheet, const std::vector<std::string>& texts);
  // Writes one cell (1-based column and row) as typed text.
  void UpdateCell(const TSheetInfo& sheet, int column, int row, const std::string& text);
  // Every row of the used range from A1, each as long as the service sends it.
  std::vector<std::vector<std::string>> Values(const TSheetInfo& sheet);

 private:
  std::string Spreadsheets() const;
  TOAuthClient& auth_;
  std::string base_;
};

}  // namespace cloud
