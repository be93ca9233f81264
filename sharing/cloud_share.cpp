/*
 * Prepares mail, files and grid rows for cloud mail, storage and spreadsheet services, and turns
 * what they return into plain text or files. SplitRecipients cuts an address edit into entries,
 * and BuildCloudMessage joins such entries into headers. A received message goes through
 * MessagePlainText, which hands HTML to HtmlToText. Downloads and uploads pass whole files as
 * bytes through the caller's client, while UploadGridRows and GridFieldNames deal with grids of
 * texts. No state is kept between calls.
 */
#include "sharing/cloud_share.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/cloud/cloud_error.h"
#include "platform/rtl/files.h"
#include "platform/rtl/safe_file_name.h"
#include "platform/rtl/unicode.h"

namespace sharing {

namespace {

// The casts are needed because isspace is undefined for negative values, which bytes above 127
// become where char is signed. Blank text gives an empty string.
std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string JoinNonEmpty(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& a : list) {
    if (Trimmed(a).empty()) continue;
    if (!out.empty()) out += ", ";
    out += Trimmed(a);
  }
  return out;
}

// Zero, surrogate values and values past 0x10FFFF become U+FFFD. Above 0xFFFF the code point is
// split into a UTF-16 pair: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  out += rtl::Utf16ToUtf8(cp < 0x10000
                              ? std::u16string(1, static_cast<char16_t>(cp))
                              : std::u16string{static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                               static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))});
}

bool LooksLikeHtml(const std::string& text) {
  const std::string head = Lower(text.substr(0, 4096));
  for (const char* tag : {"<html", "<body", "<!doctype html", "<div", "<p>", "<br", "<table"}) {
    if (head.find(tag) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitRecipients(std::string& editText) {
  // The added ";" makes the loop close the last entry too: "a; b" becomes "a; b;" and yields "a"
  // and " b". Empty text yields no entries.
  if (!editText.empty() && editText.back() != ';') editText += ';';
  std::vector<std::string> out;
  std::string gathered;
  for (char c : editText) {
    if (c == ';') {
      out.push_back(gathered);
      gathered.clear();
    } else {
      gathered += c;
    }
  }
  return out;
}

std::string BuildCloudMessage(const TCloudDraft& draft, const std::string& date) {
  mail::TMailMessage m;
  m.From = draft.From;
  m.To = JoinNonEmpty(draft.To);
  m.Cc = JoinNonEmpty(draft.Cc);
  m.Subject = draft.Subject;
  for (const std::string& line : draft.BodyLines) m.Body += line + "\r\n";
  for (const std::string& path : draft.Attachments) {
    mail::TMailPart p;
    p.IsAttachment = true;
    p.ContentType = "application/octet-stream";
    p.FileName = std::filesystem::path(path).filename().string();
    p.SourcePath = path;
    m.Parts.push_back(std::move(p));
  }
  return mail::BuildMessage(m, date);
}

std::string HtmlToText(const std::string& html) {
  std::string out;
  // Lowering works byte by byte and keeps the length, so a position found in lower is valid in
  // html too. Tags are matched in lower, while text is copied from html with its case.
  const std::string lower = Lower(html);
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      // Comments, and the content of scripts and styles, go entirely.
      if (lower.compare(i, 4, "<!--") == 0) {
        const size_t e = lower.find("-->", i + 4);
        i = e == std::string::npos ? html.size() : e + 3;
        continue;
      }
      size_t e = html.find('>', i);
      if (e == std::string::npos) break;
      std::string tag = lower.substr(i + 1, e - i - 1);
      const bool closing = !tag.empty() && tag[0] == '/';
      // The leading slash must go before the next step, which cuts the name at a blank or slash
      // and would otherwise leave nothing of "/p". The same cut turns "br/" into "br".
      if (closing) tag.erase(0, 1);
      tag = tag.substr(0, tag.find_first_of(" \t\r\n/"));
      if (!closing && (tag == "script" || tag == "style" || tag == "head" || tag == "title")) {
        // Jumps to the '>' of the end tag, so the content is not copied. With no end tag, e
        // becomes the last byte, and i = e + 1 then ends the loop.
        const size_t end = lower.find("</" + tag, e);
        e = end == std::string::npos ? html.size() - 1 : lower.find('>', end);
        if (e == std::string::npos) e = html.size() - 1;
      } else if (tag == "br" || (closing && (tag == "p" || tag == "div" || tag == "tr" || tag == "li" ||
                                             tag == "h1" || tag == "h2" || tag == "h3" || tag == "table"))) {
        out += '\n';
      } else if (!closing && tag == "li") {
        out += "- ";
      } else if (tag == "td" || tag == "th") {
        if (closing) out += '\t';
      }
      i = e + 1;
      continue;
    }
    if (c == '&') {
      const size_t semi = html.find(';', i);
      // Ten covers the longest number accepted below, "&#x" and seven digits. An "&" that starts
      // no known entity is copied as it stands, as in "R&D".
      if (semi != std::string::npos && semi - i <= 10) {
        const std::string name = html.substr(i + 1, semi - i - 1);
        static const std::pair<const char*, const char*> kNamed[] = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
        bool done = false;
        for (const auto& [n, v] : kNamed) {
          if (name == n) {
            out += v;
            done = true;
          }
        }
        if (!done && name.size() > 1 && name[0] == '#') {
          const bool hex = name[1] == 'x' || name[1] == 'X';
          const std::string digits = name.substr(hex ? 2 : 1);
          // At most seven digits of the right kind keep stoul from throwing: even 0xFFFFFFF fits
          // in 32 bits.
          if (!digits.empty() && digits.size() <= 7 && std::all_of(digits.begin(), digits.end(), [&](char d) {
                return hex ? std::isxdigit(static_cast<unsigned char>(d))
                           : std::isdigit(static_cast<unsigned char>(d));
              })) {
            AppendUtf8(out, std::stoul(digits, nullptr, hex ? 16 : 10));
            done = true;
          }
        }
        if (done) {
          i = semi + 1;
          continue;
        }
      }
    }
    if (c == '\r') {
      ++i;
      continue;
    }
    // Runs of blanks and line breaks in the source read as one blank.
    if (c == '\n' || c == '\t' || c == ' ') {
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  // No blank at the start of a line, at most one empty line in a row.
  std::string clean;
  // Breaks written for tags can meet blanks and each other, hence this second pass: "a \n\n\n b"
  // becomes "a\n\nb", as the blank before a break is taken back and the third break is skipped.
  for (char c : out) {
    if (c == ' ' && (clean.empty() || clean.back() == '\n')) continue;
    if (c == '\n') {
      while (!clean.empty() && clean.back() == ' ') clean.pop_back();
      if (clean.size() >= 2 && clean[clean.size() - 1] == '\n' && clean[clean.size() - 2] == '\n') continue;
    }
    clean += c;
  }
  return Trimmed(clean);
}

std::string MessagePlainText(const mail::TMailMessage& message) {
  const mail::TMailPart* plain = nullptr;
  const mail::TMailPart* html = nullptr;
  for (const mail::TMailPart& p : message.Parts) {
    if (p.IsAttachment) continue;
    if (p.ContentType == "text/html") {
      html = &p;
    } else {
      plain = &p;
    }
  }
  // A plain part wins over HTML whatever their order in the message. The body is used only when
  // neither was found, and its text decides whether it is HTML.
  if (plain) return plain->Text;
  if (html) return HtmlToText(html->Text);
  return LooksLikeHtml(message.Body) ? HtmlToText(message.Body) : message.Body;
}

std::string DownloadIntoFolder(cloud::TDriveClient& drive, const cloud::TDriveItem& item,
                               const std::string& folder) {
  if (item.IsFolder) throw cloud::ECloudError("A folder cannot be downloaded; choose a file.");
  if (rtl::SafeBaseName(item.Name).empty())
    throw cloud::ECloudError("The file's name \"" + item.Name +
                             "\" cannot be used for a file here; nothing was written.");
  // The download comes before the folder is created, so one that throws leaves no new folder
  // behind. The folder must exist before a free name in it is sought.
  const std::vector<uint8_t> bytes = drive.Download(item.Id);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string path = rtl::FreePathInFolder(folder, item.Name);
  if (path.empty())
    throw cloud::ECloudError("No free file name for \"" + item.Name + "\"; nothing was written.");
  rtl::WriteFileAtomic(path, bytes);
  return path;
}

void DownloadToPath(cloud::TDriveClient& drive, const cloud::TDriveItem& item, const std::string& path) {
  if (item.IsFolder) throw cloud::ECloudError("A folder cannot be downloaded; choose a file.");
  rtl::WriteFileAtomic(path, drive.Download(item.Id));
}

std::string UploadFile(cloud::TDriveClient& drive, const std::string& folderId, const std::string& path) {
  return drive.Upload(folderId, std::filesystem::path(path).filename().string(), rtl::ReadFileBytes(path));
}

TUploadResult UploadGridRows(cloud::TSheetsClient& sheets, cloud::TSheetInfo& sheet, const TGridTexts& grid,
                             int first, int last, int startRow, const std::string& appendText) {
  TUploadResult result;
  sheets.SetSize(sheet, std::max(grid.ColumnCount, 1), std::max(sheet.RowCount, 2));
  int s = startRow;
  // Grid rows count from 0, and s moves in step with row: with first 1 and startRow 2, grid row 3
  // goes to sheet row 4.
  for (int row = first; row <= last; ++row, ++s) {
    if (s > row - 2) {
      sheets.AppendRow(sheet, {appendText});
      ++result.RowsAppended;
    }
    for (int c = 0; c < grid.ColumnCount; ++c) {
      try {
        const std::string text = row < grid.RowCount ? grid.Cell(c, row) : std::string();
        if (Trimmed(text).empty()) continue;
        sheets.UpdateCell(sheet, c + 1, s, text);
        ++result.CellsWritten;
      } catch (const cloud::ECloudError&) {
        // Only a cloud error in a single cell is absorbed here. One raised by SetSize or AppendRow
        // leaves the function and ends the upload.
        ++result.CellsFailed;
      }
    }
  }
  // Fetches the sheet's description again, so the caller's copy matches the sheet after the resize
  // and the appended rows.
  sheet = sheets.FirstSheet(sheet.SpreadsheetId);
  return result;
}

TGridFields GridFieldNames(const std::vector<std::vector<std::string>>& rows) {
  auto cell = [&](size_t r, size_t c) -> std::string {
    return r < rows.size() && c < rows[r].size() ? rows[r][c] : std::string();
  };
  TGridFields f;
  bool header = rows.size() > 1;
  // A missing cell reads as empty, so a row 1 with fewer than five cells leads to generated names.
  for (size_t c = 0; c < 5 && header; ++c) header = !Trimmed(cell(1, c)).empty();
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  if (header) {
    for (size_t c = 0; c < width; ++c) {
      if (!Trimmed(cell(0, c)).empty()) f.Names.push_back(cell(0, c));
    }
  } else {
    size_t n = 0;
    for (size_t r = 1; r < rows.size(); ++r) {
      size_t filled = 0;
      for (const std::string& t : rows[r]) filled += Trimmed(t).empty() ? 0 : 1;
      // The first wholly blank row ends the count. Rows with 3 and 4 filled cells before it give
      // Field1 to Field4.
      if (filled == 0) break;
      n = std::max(n, filled);
    }
    for (size_t i = 1; i <= n; ++i) f.Names.push_back("Field" + std::to_string(i));
  }
  for (size_t i = 0; i < f.Names.size(); ++i) {
    // Sizes count UTF-16 units, not UTF-8 bytes. An empty text in row 1 starts at 25: a later text
    // of 10 units leaves that, one of 40 raises it to 40.
    size_t size = cell(1, i).empty() ? 25 : rtl::Utf8ToUtf16(cell(1, i)).size();
    // A longer text further down widens its field rather than being cut.
    for (size_t r = 2; r < rows.size(); ++r) size = std::max(size, rtl::Utf8ToUtf16(cell(r, i)).size());
    f.Sizes.push_back(static_cast<int>(std::min<size_t>(size, 32000)));
  }
  return f;
}

}  // namespace sharing
