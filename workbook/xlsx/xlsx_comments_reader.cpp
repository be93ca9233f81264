/*
 * Reads a comments part in one forward pass: the author names are gathered in a list, and a
 * comment turns its author index into a name while it is being read. That lookup sees only the
 * authors read so far, so the author list has to come before the comment list. Elements that are
 * not wanted are read past with ReadOuterXml, which moves the reader to the next one.
 */
#include "workbook/xlsx/xlsx_comments_reader.h"

#include "workbook/cells/cell_address.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

void ReadComment(TOpenXmlReader& reader, TXlsxCommentsPart& part) {
  const TCellAddress cell = reader.GetAttributeCellAddress(u"ref");
  const int32_t authorId = reader.GetAttributeInt(u"authorId", -1);
  TXlsxComment comment;
  comment.ShapeId = reader.GetAttributeInt64(u"shapeId", -1);
  // With two authors an index of 2 leaves Author empty, and so does a missing authorId, which
  // reads as -1.
  if (authorId >= 0 && authorId < static_cast<int32_t>(part.Authors.size()))
    comment.Author = part.Authors[static_cast<size_t>(authorId)];
  static const TTagSwitch kChildren{T::text};
  ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
    if (child == T::text)
      comment.Text = ReadSharedStringRichString(reader);
    else
      reader.ReadOuterXml();
  });
  // Tested only after the children are read, so that the reader is past the element even when the
  // comment is dropped.
  if (cell.IsNull()) return;  // a comment of no cell is left out
  comment.Row = cell.Row;
  comment.Col = cell.Col;
  part.Comments.push_back(std::move(comment));
}

}  // namespace

void ReadXlsxCommentsPart(TOpenXmlReader& reader, TXlsxCommentsPart& part) {
  static const TTagSwitch kRoot{T::comments};
  static const TTagSwitch kChildren{T::authors, T::commentList};
  static const TTagSwitch kAuthor{T::author};
  static const TTagSwitch kComment{T::comment};
  ForEachXlsxRootTag(reader, kRoot, [&](int32_t root) {
    if (root != T::comments) {
      reader.ReadOuterXml();
      return;
    }
    ForEachXlsxTag(reader, kChildren, [&](int32_t list) {
      if (list == T::authors) {
        ForEachXlsxTag(reader, kAuthor, [&](int32_t child) {
          if (child == T::author)
            part.Authors.push_back(reader.ReadElementText());
          else
            reader.ReadOuterXml();
        });
      } else if (list == T::commentList) {
        ForEachXlsxTag(reader, kComment, [&](int32_t child) {
          if (child == T::comment)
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
