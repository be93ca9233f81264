#include "workbook/xlsx/xlsx_comments_reader.h"

#include "workbook/cells/cell_address.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

void ReadComment(TOpenXmlReader& reader, TXlsxCommentsPart& part) {
  const TCellAddress cell = reader.GetAttributeCellAddress(u"ref");
  const int32_t authorId = reader.GetAttributeInt(u"authorId", -1);
  TXlsxComment comment;
  comment.ShapeId = reader.GetAttributeInt64(u"shapeId", -1);
  if (authorId >= 0 && authorId < static_cast<int32_t>(part.Authors.size()))
    comment.Author = part.Authors[static_cast<size_t>(authorId)];
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"text")
      comment.Text = ReadSharedStringRichString(reader);
    else
      reader.ReadOuterXml();
  });
  if (cell.IsNull()) return;  // a comment of no cell is left out
  comment.Row = cell.Row;
  comment.Col = cell.Col;
  part.Comments.push_back(std::move(comment));
}

}  // namespace

void ReadXlsxCommentsPart(TOpenXmlReader& reader, TXlsxCommentsPart& part) {
  ForEachXlsxRoot(reader, [&](const std::u16string& root) {
    if (root != u"comments") {
      reader.ReadOuterXml();
      return;
    }
    ForEachXlsxChild(reader, [&](const std::u16string& local) {
      if (local == u"authors") {
        ForEachXlsxChild(reader, [&](const std::u16string& child) {
          if (child == u"author")
            part.Authors.push_back(reader.ReadElementText());
          else
            reader.ReadOuterXml();
        });
      } else if (local == u"commentList") {
        ForEachXlsxChild(reader, [&](const std::u16string& child) {
          if (child == u"comment")
            ReadComment(reader, part);
          else
            reader.ReadOuterXml();
        });
      } else {
        part.KeptElements.push_back(reader.ReadOuterXml());
      }
    });
  });
}

}  // namespace workbook
