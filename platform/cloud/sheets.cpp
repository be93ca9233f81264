/*
 * Turns spreadsheet operations into calls on the service's REST interface and its JSON answers
 * back into plain structs and UTF-8 strings. The methods share one path: the address starts from
 * Spreadsheets(), the request goes through TOAuthClient::Call with the access token, and
 * CheckAnswer raises for a failed status before anything is parsed. Callers first get a TSheetInfo
 * from Create or FirstSheet and pass it on, since the other calls take the spreadsheet identifier
 * from it. The client keeps a reference to the TOAuthClient, which must therefore outlive it.
 */
#include "platform/cloud/sheets.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/cloud/cloud_error.h"
#include "platform/cloud/json_body.h"
#include "platform/cloud/oauth.h"

namespace cloud {

namespace {

std::string Json(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

QJsonArray Texts(const std::vector<std::string>& texts) {
  QJsonArray a;
  for (const std::string& t : texts) a.append(QString::fromStdString(t));
  return a;
}

// Quotes a sheet title for a cell reference, doubling quotes inside it: Bob's becomes 'Bob''s'.
// Without the doubling the title would end at its own quote.
std::string QuotedSheet(const std::string& title) {
  std::string out = "'";
  for (char c : title) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Reads the sheet listed first in an answer. The identifier comes from the caller because the
// reduced answer FirstSheet asks for does not carry it. Missing properties do not raise: Qt gives
// empty objects for them, so the title stays empty and the numbers 0.
TSheetInfo FirstSheetOf(const std::string& id, const std::string& body) {
  const QJsonArray sheets = ParseObject(body).value(QLatin1String("sheets")).toArray();
  if (sheets.isEmpty()) throw ECloudError("The spreadsheet has no sheet.");
  const QJsonObject p = sheets.first().toObject().value(QLatin1String("properties")).toObject();
  const QJsonObject g = p.value(QLatin1String("gridProperties")).toObject();
  TSheetInfo s;
  s.SpreadsheetId = id;
  // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53; SetSize sends the
  // identifier back the same way.
  s.SheetId = static_cast<long long>(p.value(QLatin1String("sheetId")).toDouble());
  s.Title = p.value(QLatin1String("title")).toString().toStdString();
  s.RowCount = g.value(QLatin1String("rowCount")).toInt();
  s.ColumnCount = g.value(QLatin1String("columnCount")).toInt();
  return s;
}

}  // namespace

// Base 26 without a zero digit, hence the c - 1 in both places. For 28: 27 % 26 = 1 gives "B",
// then c = 27 / 26 = 1 gives "A" in front, so "AB". For 52 the result is "AZ". A column of 0 or
// less gives an empty string.
std::string ColumnLetters(int column) {
  std::string s;
  for (int c = column; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

std::string CellRange(const std::string& sheetTitle, int column, int row) {
  return QuotedSheet(sheetTitle) + "!" + ColumnLetters(column) + std::to_string(row);
}

// The requests below all take their address from here, so the base address is checked before a
// call carries the access token to it.
std::string TSheetsClient::Spreadsheets() const {
  CheckServiceUrl(base_, "the spreadsheet service (SheetsUrl)");
  return base_ + "/v4/spreadsheets";
}

TSheetInfo TSheetsClient::Create(const std::string& title) {
  QJsonObject props;
  props.insert(QLatin1String("title"), QString::fromStdString(title));
  QJsonObject body;
  body.insert(QLatin1String("properties"), props);
  THttpRequest req;
  req.Method = "POST";
  req.Url = Spreadsheets();
  req.Headers = {"Content-Type: application/json"};
  req.Body = Json(body);
  const THttpResponse r = auth_.Call(req);
  CheckAnswer(r, "Creating the spreadsheet");
  const std::string id = ParseObject(r.Body).value(QLatin1String("spreadsheetId")).toString().toStdString();
  // A successful status alone is not enough: without an identifier no later call could address the
  // spreadsheet.
  if (id.empty()) throw ECloudError("Creating the spreadsheet failed: the server sent no identifier.");
  return FirstSheetOf(id, r.Body);
}

TSheetInfo TSheetsClient::FirstSheet(const std::string& spreadsheetId) {
  THttpRequest req;
  // The fields parameter limits the answer to the sheets' properties, leaving out the cell
  // contents.
  req.Url = Spreadsheets() + "/" + UrlEncode(spreadsheetId) + "?fields=" + UrlEncode("sheets.properties");
  const THttpResponse r = auth_.Call(req);
  CheckAnswer(r, "Reading the spreadsheet");
  return FirstSheetOf(spreadsheetId, r.Body);
}

// Sets the grid to exactly this many columns and rows; cells outside a smaller grid are lost. The
// caller's TSheetInfo is const and keeps its old counts.
void TSheetsClient::SetSize(const TSheetInfo& sheet, int columns, int rows) {
  QJsonObject grid;
  grid.insert(QLatin1String("rowCount"), rows);
  grid.insert(QLatin1String("columnCount"), columns);
  QJsonObject props;
  props.insert(QLatin1String("sheetId"), static_cast<double>(sheet.SheetId));
  props.insert(QLatin1String("gridProperties"), grid);
  QJsonObject update;
  update.insert(QLatin1String("properties"), props);
  // The field mask names what may change. Title and other properties are absent from the request
  // and stay as they are.
  update.insert(QLatin1String("fields"), QStringLiteral("gridProperties(rowCount,columnCount)"));
  QJsonObject request;
  request.insert(QLatin1String("updateSheetProperties"), update);
  QJsonObject body;
  body.insert(QLatin1String("requests"), QJsonArray{request});
  THttpRequest req;
  req.Method = "POST";
  req.Url = Spreadsheets() + "/" + UrlEncode(sheet.SpreadsheetId) + ":batchUpdate";
  req.Headers = {"Content-Type: application/json"};
  req.Body = Json(body);
  CheckAnswer(auth_.Call(req), "Sizing the sheet");
}

void TSheetsClient::AppendRow(const TSheetInfo& sheet, const std::vector<std::string>& texts) {
  QJsonObject body;
  // The service expects a list of rows, so the single row is wrapped in an outer array. RAW below
  // stores texts unparsed: "=1+1" stays text and does not become a formula.
  body.insert(QLatin1String("values"), QJsonArray{Texts(texts)});
  THttpRequest req;
  req.Method = "POST";
  req.Url = Spreadsheets() + "/" + UrlEncode(sheet.SpreadsheetId) + "/values/" +
            UrlEncode(QuotedSheet(sheet.Title) + "!A1") +
            ":append?valueInputOption=RAW&insertDataOption=INSERT_ROWS";
  req.Headers = {"Content-Type: application/json"};
  req.Body = Json(body);
  CheckAnswer(auth_.Call(req), "Adding a row to the sheet");
}

void TSheetsClient::UpdateCell(const TSheetInfo& sheet, int column, int row, const std::string& text) {
  const std::string range = CellRange(sheet.Title, column, row);
  QJsonObject body;
  // The range in the body must match the one in the address, so both come from the same variable.
  body.insert(QLatin1String("range"), QString::fromStdString(range));
  body.insert(QLatin1String("values"), QJsonArray{Texts({text})});
  THttpRequest req;
  req.Method = "PUT";
  req.Url = Spreadsheets() + "/" + UrlEncode(sheet.SpreadsheetId) + "/values/" + UrlEncode(range) +
            "?valueInputOption=RAW";
  req.Headers = {"Content-Type: application/json"};
  req.Body = Json(body);
  CheckAnswer(auth_.Call(req), "Writing a cell of the sheet");
}

std::vector<std::vector<std::string>> TSheetsClient::Values(const TSheetInfo& sheet) {
  THttpRequest req;
  req.Url = Spreadsheets() + "/" + UrlEncode(sheet.SpreadsheetId) + "/values/" +
            UrlEncode(QuotedSheet(sheet.Title)) + "?majorDimension=ROWS";
  const THttpResponse r = auth_.Call(req);
  CheckAnswer(r, "Reading the sheet");
  std::vector<std::vector<std::string>> rows;
  // An empty sheet comes back without "values", which reads as an empty array and gives no rows.
  for (const auto& row : ParseObject(r.Body).value(QLatin1String("values")).toArray()) {
    std::vector<std::string> cells;
    for (const auto& cell : row.toArray()) {
      // Seventeen significant digits are enough to get the same double back: 42 gives "42", 0.1
      // gives "0.10000000000000001". Null and nested values become empty texts.
      cells.push_back(cell.isString()   ? cell.toString().toStdString()
                      : cell.isDouble() ? QString::number(cell.toDouble(), 'g', 17).toStdString()
                      : cell.isBool()   ? (cell.toBool() ? "TRUE" : "FALSE")
                                        : "");
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

}  // namespace cloud
