#include "platform/sheetgrid/sheet_grid_view.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace sheetgrid {

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
QColor C(TUIColor argb) { return QColor::fromRgba(argb); }
quint64 PicKey(int col, int row) {
  return (static_cast<quint64>(static_cast<quint32>(row)) << 32) | static_cast<quint32>(col);
}

constexpr TUIColor kGridLine = 0xFFD0D0D0;

Qt::Alignment AlignmentOf(const TCellStyle& s) {
  Qt::Alignment a;
  switch (s.HorzAlignment) {
    case TTextAlign::Leading:
      a |= Qt::AlignLeft;
      break;
    case TTextAlign::Center:
      a |= Qt::AlignHCenter;
      break;
    case TTextAlign::Trailing:
      a |= Qt::AlignRight;
      break;
  }
  switch (s.VertAlignment) {
    case TTextAlign::Leading:
      a |= Qt::AlignTop;
      break;
    case TTextAlign::Center:
      a |= Qt::AlignVCenter;
      break;
    case TTextAlign::Trailing:
      a |= Qt::AlignBottom;
      break;
  }
  return a;
}

// The index nearest to i, within first .. last, that is shown: first in the direction of step, then
// back the other way; i itself (kept within the bounds) when none is.
template <typename Shown>
int NearestShown(int i, int step, int first, int last, Shown shown) {
  if (last < 0) return i;
  first = std::clamp(first, 0, last);
  i = std::clamp(i, first, last);
  for (int k = i; k >= first && k <= last; k += step)
    if (shown(k)) return k;
  for (int k = i - step; k >= first && k <= last; k -= step)
    if (shown(k)) return k;
  return i;
}

QFont CellFont(QFont font, const TCellStyle& s) {
  if (!s.FontName.empty()) font.setFamily(Q(s.FontName));
  if (s.FontSize > 0) font.setPointSizeF(s.FontSize);
  font.setBold((s.FontStyle & fsBold) != 0);
  font.setItalic((s.FontStyle & fsItalic) != 0);
  font.setUnderline((s.FontStyle & fsUnderline) != 0);
  font.setStrikeOut((s.FontStyle & fsStrikeOut) != 0);
  return font;
}

// The decimal separator of the numbers shown.
QChar& DecimalPoint() {
  static QChar point = u'.';
  return point;
}

// A number as the General format writes it: digits with an optional decimal separator and exponent.
bool IsGeneralNumberText(const QString& t) {
  const QChar point = DecimalPoint();
  qsizetype i = 0;
  const qsizetype n = t.size();
  if (i < n && (t[i] == u'-' || t[i] == u'+')) ++i;
  qsizetype digits = 0;
  while (i < n && t[i].isDigit() && t[i].unicode() < 0x80) ++i, ++digits;
  if (i < n && t[i] == point) {
    ++i;
    while (i < n && t[i].isDigit() && t[i].unicode() < 0x80) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (t[i] == u'E' || t[i] == u'e')) {
    ++i;
    if (i < n && (t[i] == u'-' || t[i] == u'+')) ++i;
    qsizetype exp = 0;
    while (i < n && t[i].isDigit() && t[i].unicode() < 0x80) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == n;
}

// A formatted number, date or time: it begins with a digit, a sign, a bracket, a decimal separator or a
// currency sign and holds a digit.
bool LooksLikeFormattedNumber(const QString& t) {
  if (t.isEmpty()) return false;
  const QChar c = t[0];
  const bool lead = (c.isDigit() && c.unicode() < 0x80) || c == u'-' || c == u'+' || c == u'(' || c == u'.' ||
                    c == DecimalPoint() || c.category() == QChar::Symbol_Currency;
  if (!lead) return false;
  for (const QChar d : t)
    if (d.isDigit() && d.unicode() < 0x80) return true;
  return false;
}

// Drops the zeros that end the fraction of a fixed or scientific number text (written with a point),
// and a point left alone; the point becomes the decimal separator shown.
QString TrimFraction(const QString& s) {
  const qsizetype e = s.indexOf(QLatin1Char('E'));
  QString exponent = e < 0 ? QString() : s.mid(e);
  QString mantissa = e < 0 ? s : s.left(e);
  if (mantissa.contains(QLatin1Char('.'))) {
    while (mantissa.endsWith(QLatin1Char('0'))) mantissa.chop(1);
    if (mantissa.endsWith(QLatin1Char('.'))) mantissa.chop(1);
  }
  if (mantissa == QLatin1String("-0")) mantissa = QStringLiteral("0");
  mantissa.replace(QLatin1Char('.'), DecimalPoint());
  return mantissa + exponent;
}

// The alignment flags a text that runs on is drawn with in its room: a right-aligned text that its room
// cannot hold whole shows its start, cut at the right as a left-aligned one.
int SpillFlags(int flags, TTextAlign align, const QRect& room, int needed) {
  if (align != TTextAlign::Trailing || room.width() >= needed) return flags;
  return (flags & ~static_cast<int>(Qt::AlignHorizontal_Mask)) | Qt::AlignLeft;
}

QString HashMarks(int width, const QFontMetrics& fm) {
  const int hash = std::max(1, fm.horizontalAdvance(QLatin1Char('#')));
  QString marks(std::max(1, width / hash), QLatin1Char('#'));
  while (marks.size() > 1 && fm.horizontalAdvance(marks) > width) marks.chop(1);
  return marks;
}

}  // namespace

TSheetGrid::TTextFit TSheetGrid::FitKindOf(const QString& text, const TCellStyle& style) {
  if (style.HorzAlignment != TTextAlign::Trailing || style.WordWrap || style.Angle != 0)
    return TTextFit::Text;
  const QString t = text.trimmed();
  if (IsGeneralNumberText(t)) return TTextFit::GeneralNumber;
  if (LooksLikeFormattedNumber(t)) return TTextFit::Number;
  return TTextFit::Text;
}

TSheetGrid::TTextFit TSheetGrid::CellFitKind(int col, int row, const QString& text,
                                             const TCellStyle& style) const {
  if (style.WordWrap || style.Angle != 0 || !data_->ShowsReadNumber(col, row)) return FitKindOf(text, style);
  return IsGeneralNumberText(text.trimmed()) ? TTextFit::GeneralNumber : TTextFit::Number;
}

QString TSheetGrid::FitCellText(const QString& text, TTextFit kind, int width, const QFontMetrics& fm) {
  if (kind == TTextFit::Text || fm.horizontalAdvance(text) <= width) return text;
  if (kind == TTextFit::GeneralNumber) {
    bool ok = false;
    const double v = QString(text.trimmed()).replace(DecimalPoint(), QLatin1Char('.')).toDouble(&ok);
    if (ok && std::isfinite(v)) {
      // Fewer decimals first, as long as a significant digit stays; then the scientific form with a
      // shorter mantissa.
      for (int decimals = 15; decimals >= 0; --decimals) {
        QString s = TrimFraction(QString::number(v, 'f', decimals));
        if (v != 0 && s == QLatin1String("0")) break;
        if (fm.horizontalAdvance(s) <= width) return s;
      }
      for (int decimals = 14; decimals >= 0; --decimals) {
        QString s = TrimFraction(QString::number(v, 'E', decimals));
        if (fm.horizontalAdvance(s) <= width) return s;
      }
    }
  }
  return HashMarks(width, fm);
}

void TSheetGrid::SetDecimalSeparator(QChar separator) { DecimalPoint() = separator; }

QChar TSheetGrid::DecimalSeparator() { return DecimalPoint(); }

TSheetGrid::TSheetGrid(QWidget* parent)
    : QAbstractScrollArea(parent), data_(std::make_unique<TSheetGridData>()) {
  setObjectName(QStringLiteral("SheetGrid"));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  data_->OnChange = [this] { DataChanged(); };
  UpdateScrollBars();
}

TSheetGrid::~TSheetGrid() { data_->OnChange = nullptr; }

void TSheetGrid::DataChanged() {
  // Many changes in a row (a sheet being filled) cost one update, when the event loop next runs.
  if (updatePending_) return;
  updatePending_ = true;
  QTimer::singleShot(0, this, [this] { SyncWithData(); });
}

void TSheetGrid::SyncWithData() {
  updatePending_ = false;
  SyncState();
  viewport()->update();
}

void TSheetGrid::SyncState() {
  seenVersion_ = data_->Version();
  col_ = std::clamp(col_, 0, std::max(0, data_->TotalColCount() - 1));
  row_ = std::clamp(row_, 0, std::max(0, data_->RowCount() - 1));
  UpdateScrollBars();
}

void TSheetGrid::NoteOverhang(int overhang) {
  if (overhangWidth_ != data_->TotalWidth()) {
    overhangWidth_ = data_->TotalWidth();
    overhang_ = 0;
  }
  if (overhang <= overhang_) return;
  overhang_ = overhang;
  // The scroll bar is set once the paint is over.
  QTimer::singleShot(0, this, [this] { UpdateScrollBars(); });
}

int TSheetGrid::FixedHeight() const {
  return static_cast<int>(std::min<int64_t>(data_->RowTop(data_->FixedRows()), viewport()->height()));
}

int TSheetGrid::FixedWidth() const {
  return static_cast<int>(std::min<int64_t>(data_->ColLeft(data_->FixedColumns()), viewport()->width()));
}

void TSheetGrid::UpdateScrollBars() {
  const int64_t scrollH = data_->TotalHeight() - data_->RowTop(data_->FixedRows());
  if (overhangWidth_ != data_->TotalWidth()) overhang_ = 0;
  const int64_t scrollW = data_->TotalWidth() + overhang_ - data_->ColLeft(data_->FixedColumns());
  const int pageH = std::max(1, viewport()->height() - FixedHeight());
  const int pageW = std::max(1, viewport()->width() - FixedWidth());
  verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<int64_t>(scrollH - pageH, 0, INT32_MAX)));
  verticalScrollBar()->setPageStep(pageH);
  verticalScrollBar()->setSingleStep(std::max(1, data_->DefaultRowHeight()));
  horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp<int64_t>(scrollW - pageW, 0, INT32_MAX)));
  horizontalScrollBar()->setPageStep(pageW);
  horizontalScrollBar()->setSingleStep(std::max(1, data_->DefaultColumnWidth()));
}

int64_t TSheetGrid::ContentY(int viewportY) const {
  const int fixed = FixedHeight();
  if (viewportY < fixed) return viewportY;
  return data_->RowTop(data_->FixedRows()) + (viewportY - fixed) + verticalScrollBar()->value();
}

int64_t TSheetGrid::ContentX(int viewportX) const {
  const int fixed = FixedWidth();
  if (viewportX < fixed) return viewportX;
  return data_->ColLeft(data_->FixedColumns()) + (viewportX - fixed) + horizontalScrollBar()->value();
}

int TSheetGrid::ViewY(int row) const {
  if (row < data_->FixedRows()) return static_cast<int>(data_->RowTop(row));
  return static_cast<int>(FixedHeight() + data_->RowTop(row) - data_->RowTop(data_->FixedRows()) -
                          verticalScrollBar()->value());
}

int TSheetGrid::ViewX(int col) const {
  if (col < data_->FixedColumns()) return static_cast<int>(data_->ColLeft(col));
  return static_cast<int>(FixedWidth() + data_->ColLeft(col) - data_->ColLeft(data_->FixedColumns()) -
                          horizontalScrollBar()->value());
}

bool TSheetGrid::CellAt(const QPoint& pos, int& col, int& row) const {
  col = data_->ColAt(ContentX(pos.x()));
  row = data_->RowAt(ContentY(pos.y()));
  if (col < 0 || row < 0) return false;
  const TMergeInfo m = data_->MergeInfo(col, row);
  col = m.BaseCol;
  row = m.BaseRow;
  return true;
}

QRect TSheetGrid::CellRect(int col, int row) const {
  if (col < 0 || row < 0 || col >= data_->TotalColCount() || row >= data_->RowCount()) return {};
  const TMergeInfo m = data_->MergeInfo(col, row);
  const int x = ViewX(m.BaseCol), y = ViewY(m.BaseRow);
  const int w = static_cast<int>(data_->ColLeft(m.BaseCol + m.ColSpan) - data_->ColLeft(m.BaseCol));
  const int h = static_cast<int>(data_->RowTop(m.BaseRow + m.RowSpan) - data_->RowTop(m.BaseRow));
  const QRect r(x, y, w, h);
  return r.intersects(viewport()->rect()) ? r : QRect();
}

TSheetGrid::TViewPlace TSheetGrid::ViewPlace() const {
  return {col_, row_, horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void TSheetGrid::RestoreView(const TViewPlace& place) {
  col_ = place.Col;
  row_ = place.Row;
  SyncWithData();
  horizontalScrollBar()->setValue(place.X);
  verticalScrollBar()->setValue(place.Y);
}

void TSheetGrid::SetCurrent(int col, int row) { MoveCurrent(col, row, 1, 1); }

int TSheetGrid::ShownRow(int row, int step, int first) const {
  return NearestShown(row, step, first, data_->RowCount() - 1,
                      [this](int r) { return data_->VisibleRowHeight(r) > 0; });
}

int TSheetGrid::ShownCol(int col, int step, int first) const {
  return NearestShown(col, step, first, data_->TotalColCount() - 1,
                      [this](int c) { return data_->VisibleColWidth(c) > 0; });
}

void TSheetGrid::MoveCurrent(int col, int row, int colStep, int rowStep, bool keys) {
  if (data_->RowCount() == 0 || data_->TotalColCount() == 0) return;
  CommitEdit();
  // The current cell is one the user sees: hidden rows and columns are passed over in the direction
  // of the move, a covered cell of a merged area gives way to the area's base cell (which is drawn
  // and edited), and the keys stay out of the fixed margin.
  row = ShownRow(row, rowStep, keys ? data_->FixedRows() : 0);
  col = ShownCol(col, colStep, keys ? data_->FixedColumns() : 0);
  const TMergeInfo m = data_->MergeInfo(col, row);
  col_ = m.BaseCol;
  row_ = m.BaseRow;
  ScrollTo(col_, row_);
  viewport()->update();
}

void TSheetGrid::ScrollTo(int col, int row) {
  if (row >= data_->FixedRows()) {
    const int64_t top = data_->RowTop(row) - data_->RowTop(data_->FixedRows());
    const int64_t bottom = data_->RowTop(row + 1) - data_->RowTop(data_->FixedRows());
    const int page = viewport()->height() - FixedHeight();
    QScrollBar* v = verticalScrollBar();
    if (top < v->value())
      v->setValue(static_cast<int>(top));
    else if (bottom > v->value() + page)
      v->setValue(static_cast<int>(std::min<int64_t>(bottom - page, INT32_MAX)));
  }
  if (col >= data_->FixedColumns()) {
    const int64_t left = data_->ColLeft(col) - data_->ColLeft(data_->FixedColumns());
    const int64_t right = data_->ColLeft(col + 1) - data_->ColLeft(data_->FixedColumns());
    const int page = viewport()->width() - FixedWidth();
    QScrollBar* h = horizontalScrollBar();
    if (left < h->value())
      h->setValue(static_cast<int>(left));
    else if (right > h->value() + page)
      h->setValue(static_cast<int>(std::min<int64_t>(right - page, INT32_MAX)));
  }
}

void TSheetGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TSheetGrid::scrollContentsBy(int, int) {
  if (editor_) CommitEdit();
  viewport()->update();
}

QImage TSheetGrid::PictureImage(const TCellPicture& pic) {
  if (pictureCacheVersion_ != data_->Version()) {
    pictureCache_.clear();
    pictureCacheVersion_ = data_->Version();
  }
  const quint64 key = PicKey(pic.Col, pic.Row);
  if (const auto it = pictureCache_.constFind(key); it != pictureCache_.constEnd()) return *it;
  QImage image;
  if (!pic.Bytes.empty() && pic.Bytes.size() < static_cast<size_t>(INT32_MAX)) {
    image.loadFromData(pic.Bytes.data(), static_cast<int>(pic.Bytes.size()));
  }
  if (!image.isNull() && pic.Width > 0 && pic.Height > 0 && image.size() != QSize(pic.Width, pic.Height)) {
    image = image.scaled(pic.Width, pic.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  pictureCache_.insert(key, image);
  return image;
}

// "A".."Z", "AA".. for the 1-based column number.
QString TSheetGrid::ColumnLetters(int col) {
  QString out;
  for (int n = col; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'A' + (n - 1) % 26));
  return out;
}

QRect TSheetGrid::SpillRect(const TMergeArea& cells, const QRect& rect, TTextAlign align, int needed) const {
  QRect out = rect;
  // A neighbour takes the text when it is empty, not merged and not part of the fixed margin or the
  // headings' column, in every row the text's cells cover.
  auto free = [this, &cells](int c) {
    if (c < data_->FixedColumns() || c >= data_->TotalColCount() || (ShowHeadings && c == 0)) return false;
    for (int r = cells.Row; r < cells.Row + cells.RowSpan; ++r) {
      if (!data_->CellText(c, r).empty() || data_->MergeInfo(c, r).Merged()) return false;
    }
    return true;
  };
  const int col = cells.Col, lastCol = cells.Col + cells.ColSpan - 1;
  const int want = needed - rect.width();
  if (want <= 0) return out;
  const bool right = align != TTextAlign::Trailing, left = align != TTextAlign::Leading;
  // Bounded: a text runs over at most this many neighbours on each side.
  constexpr int kMaxNeighbours = 64;
  auto growRight = [&](int limit) {
    int grown = 0;
    int c = lastCol + 1;
    for (; grown < limit && c <= lastCol + kMaxNeighbours && free(c); ++c) grown += data_->VisibleColWidth(c);
    // Right of the last column the sheet is empty: the text runs on there as over empty cells.
    if (c == data_->TotalColCount()) grown = std::max(grown, limit);
    return grown;
  };
  auto growLeft = [&](int limit) {
    int grown = 0;
    for (int c = col - 1; grown < limit && c >= col - kMaxNeighbours && free(c); --c) {
      grown += data_->VisibleColWidth(c);
    }
    return grown;
  };
  int l = 0, r = 0;
  if (right && left) {
    // A centred text takes half on each side; a side that has less room leaves the rest to the other.
    l = growLeft((want + 1) / 2);
    r = growRight(want - l);
    if (l + r < want) l = growLeft(want - r);
  } else if (right) {
    r = growRight(want);
  } else {
    // A right-aligned text runs on to the left; the room the left lacks (the first column, a neighbour
    // that holds text) it takes on the right, so its start is not cut away.
    l = growLeft(want);
    if (l < want) r = growRight(want - l);
  }
  out.setRight(out.right() + r);
  out.setLeft(out.left() - l);
  return out;
}

void TSheetGrid::PaintCell(QPainter& p, int col, int row, const QRect& rect, std::vector<TSpill>* spills) {
  ++laidOut_;
  const TCellStyle& s = data_->Style(col, row);
  const bool fixed = row < data_->FixedRows() || col < data_->FixedColumns();
  // The margin row and column show the headings, whether they are fixed or scroll with the sheet.
  const bool margin = ShowHeadings && (row == 0 || col == 0);
  QColor fill = s.Color != kNoColor
                    ? C(s.Color)
                    : (fixed || margin ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
  p.fillRect(rect, fill);

  // Grid lines on the right and bottom edges, as the border option says.
  const TCellBorders lines = data_->CellBorders();
  p.setPen(C(kGridLine));
  if (lines == TCellBorders::bAll || lines == TCellBorders::bVertical)
    p.drawLine(rect.topRight(), rect.bottomRight());
  if (lines == TCellBorders::bAll || lines == TCellBorders::bHorizontal)
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
  for (int side = bsLeft; side <= bsBottom; ++side) {
    const TBorderLine b = s.Borders[side];
    if (b.Width == 0) continue;
    QPen pen(C(b.Color));
    pen.setWidth(b.Width);
    p.setPen(pen);
    switch (side) {
      case bsLeft:
        p.drawLine(rect.topLeft(), rect.bottomLeft());
        break;
      case bsTop:
        p.drawLine(rect.topLeft(), rect.topRight());
        break;
      case bsRight:
        p.drawLine(rect.topRight(), rect.bottomRight());
        break;
      default:
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
        break;
    }
  }

  const std::u16string_view text = data_->CellText(col, row);
  if (text.empty() && margin && (row == 0) != (col == 0)) {
    // The sheet's headings in the empty margin: column letters above, row numbers at the left.
    p.setPen(palette().color(QPalette::ButtonText));
    p.setFont(font());
    p.drawText(rect, Qt::AlignCenter, row == 0 ? ColumnLetters(col) : QString::number(row));
  }
  if (!text.empty()) {
    const QFont font = CellFont(this->font(), s);
    p.setFont(font);
    p.setPen(C(s.FontColor));
    QString shown = Q(text);
    int flags = static_cast<int>(AlignmentOf(s));
    if (s.WordWrap) flags |= Qt::TextWordWrap;
    const QRect inner = rect.adjusted(2, 1, -2, -1);
    const QFontMetrics fm(font);
    if (s.Angle == 0) {
      const bool multiLine = shown.contains(QLatin1Char('\n'));
      if (multiLine && fm.boundingRect(inner, flags, shown).height() > inner.height()) {
        // Lines that do not all fit: those that fit whole are drawn from the top (the first always),
        // none cut or drawn over another.
        flags = (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
        if (!s.WordWrap) {
          const int fit = std::max(1, inner.height() / std::max(1, fm.lineSpacing()));
          shown = shown.split(QLatin1Char('\n')).mid(0, fit).join(QLatin1Char('\n'));
        }
      }
      const TTextFit kind = fixed ? TTextFit::Text : CellFitKind(col, row, shown, s);
      if (kind != TTextFit::Text) {
        shown = FitCellText(shown, kind, inner.width(), fm);
      } else if (spills && !fixed && !s.WordWrap && !multiLine) {
        const int needed = fm.horizontalAdvance(shown) + 4;
        if (needed > rect.width()) {
          // Text wider than its cell (or its merged area, drawn here whole) runs on over empty
          // neighbours, drawn once they are.
          const TMergeInfo m = data_->MergeInfo(col, row);
          const QRect room = SpillRect({col, row, m.ColSpan, m.RowSpan}, rect, s.HorzAlignment, needed);
          spills->push_back({room.adjusted(2, 1, -2, -1), shown, font, C(s.FontColor),
                             SpillFlags(flags, s.HorzAlignment, room, needed)});
          shown.clear();
        }
      }
    }
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    if (s.Angle == 255) {
      // Stacked: one character a line.
      QString stacked;
      for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i) stacked += QLatin1Char('\n');
        stacked += shown.at(i);
      }
      p.drawText(inner, flags, stacked);
    } else if (s.Angle != 0) {
      p.translate(inner.center());
      p.rotate(-s.Angle);
      const bool steep = std::abs(s.Angle) > 45;
      const QSize box = steep ? QSize(inner.height(), inner.width()) : inner.size();
      p.drawText(QRect(QPoint(-box.width() / 2, -box.height() / 2), box), flags, shown);
    } else if (!shown.isEmpty()) {
      p.drawText(inner, flags, shown);
    }
    p.restore();
  }
  if (col == 0 && row < data_->RowCount()) {
    // An outline node shows "+" (collapsed) or "-" (expanded) at the left of its row.
    const auto& nodes = data_->Nodes();
    for (const TOutlineNode& n : nodes) {
      if (n.Row != row) continue;
      const QRect box(rect.left() + 2, rect.top() + (rect.height() - 9) / 2, 9, 9);
      p.setPen(C(0xFF606060));
      p.setBrush(Qt::NoBrush);
      p.drawRect(box);
      p.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
      if (!n.Expanded) p.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
      break;
    }
  }
  if (data_->HasComment(col, row)) {
    // A comment marks the cell's top-right corner.
    const QPoint tr = rect.topRight();
    const QPoint corner[3] = {tr + QPoint(-6, 0), tr, tr + QPoint(0, 6)};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Qt::red));
    p.drawPolygon(corner, 3);
    p.setBrush(Qt::NoBrush);
  }
}

void TSheetGrid::paintEvent(QPaintEvent*) {
  // Data changed since the view last looked (a grid being filled with its changes held back): the
  // paint under way shows it, so no other paint is asked for.
  if (seenVersion_ != data_->Version()) SyncState();
  laidOut_ = 0;
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  const TSheetGridData& d = *data_;
  if (d.RowCount() == 0 || d.TotalColCount() == 0) return;
  const int fixedRows = std::min(d.FixedRows(), d.RowCount());
  const int fixedCols = std::min(d.FixedColumns(), d.TotalColCount());
  const int fh = FixedHeight(), fw = FixedWidth();
  const QRect vp = viewport()->rect();

  // The scrolled rows and columns in sight.
  auto lastRow = [&](int64_t bottomY) {
    const int r = d.RowAt(bottomY);
    return r < 0 ? d.RowCount() - 1 : r;
  };
  auto lastCol = [&](int64_t rightX) {
    const int c = d.ColAt(rightX);
    return c < 0 ? d.TotalColCount() - 1 : c;
  };
  const int firstScrollRow = std::max(fixedRows, d.RowAt(ContentY(fh)));
  const int lastScrollRow = lastRow(ContentY(vp.height() - 1));
  // Scrolled past the last column (over the text it runs on with): no column in sight, but the one
  // before is looked at for that text.
  const bool pastLastCol = d.ColAt(ContentX(fw)) < 0 && ContentX(fw) >= d.TotalWidth();
  const int firstScrollCol = pastLastCol ? d.TotalColCount() : std::max(fixedCols, d.ColAt(ContentX(fw)));
  const int lastScrollCol = lastCol(ContentX(vp.width() - 1));

  struct Band {
    int first, last;
  };
  const Band rowBands[2] = {{0, fixedRows - 1},
                            {firstScrollRow, d.RowAt(ContentY(fh)) < 0 ? -1 : lastScrollRow}};
  const Band colBands[2] = {{0, fixedCols - 1},
                            {firstScrollCol, pastLastCol                 ? firstScrollCol - 1
                                             : d.ColAt(ContentX(fw)) < 0 ? -1
                                                                         : lastScrollCol}};
  const QRect clips[2][2] = {
      {QRect(0, 0, fw, fh), QRect(fw, 0, vp.width() - fw, fh)},
      {QRect(0, fh, fw, vp.height() - fh), QRect(fw, fh, vp.width() - fw, vp.height() - fh)}};

  // Scrolled parts first, fixed parts over them.
  for (int rb = 1; rb >= 0; --rb) {
    for (int cb = 1; cb >= 0; --cb) {
      const Band rows = rowBands[rb], cols = colBands[cb];
      if (rows.last < rows.first || (cols.last < cols.first && !(cb == 1 && pastLastCol))) continue;
      p.save();
      p.setClipRect(clips[rb][cb]);
      std::vector<TSpill> spills;
      for (int r = rows.first; r <= rows.last; ++r) {
        const int h = d.VisibleRowHeight(r);
        if (h <= 0) continue;
        const int y = ViewY(r);
        for (int c = cols.first; c <= cols.last; ++c) {
          const int w = d.VisibleColWidth(c);
          if (w <= 0) continue;
          if (d.MergeInfo(c, r).Merged()) continue;  // drawn with its area below
          PaintCell(p, c, r, QRect(ViewX(c), y, w, h), &spills);
        }
        // A text left of the columns in sight may run on into them: the nearest one with text.
        for (int c = cols.first - 1; r >= d.FixedRows() && c >= std::max(d.FixedColumns(), cols.first - 64);
             --c) {
          if (d.CellText(c, r).empty()) continue;
          const int w = d.VisibleColWidth(c);
          if (w > 0 && !d.MergeInfo(c, r).Merged()) {
            const TCellStyle& st = d.Style(c, r);
            const QFont cellFont = CellFont(font(), st);
            const QString text = Q(d.CellText(c, r));
            const QRect rect(ViewX(c), y, w, h);
            if (!st.WordWrap && st.Angle == 0 && !text.contains(QLatin1Char('\n')) &&
                CellFitKind(c, r, text, st) == TTextFit::Text) {
              const int needed = QFontMetrics(cellFont).horizontalAdvance(text) + 4;
              if (needed > w) {
                const QRect room = SpillRect({c, r, 1, 1}, rect, st.HorzAlignment, needed);
                if (room.right() > rect.right()) {
                  spills.push_back(
                      {room.adjusted(2, 1, -2, -1), text, cellFont, C(st.FontColor),
                       SpillFlags(static_cast<int>(AlignmentOf(st)), st.HorzAlignment, room, needed)});
                }
              }
            }
          }
          break;
        }
      }
      // The widest run past the last column widens the scrolled width, so that it can be seen whole.
      const int gridRight = ViewX(d.TotalColCount());
      int overhang = 0;
      for (const TSpill& sp : spills) {
        p.setFont(sp.Font);
        p.setPen(sp.Color);
        p.drawText(sp.Rect, sp.Flags, sp.Text);
        if (cb == 1) overhang = std::max(overhang, sp.Rect.right() + 3 - gridRight);
      }
      NoteOverhang(overhang);
      // Merged areas in sight, each drawn once as its base cell over the whole area; a text wider than
      // its area runs on over empty neighbours as a cell's does, drawn after every area.
      spills.clear();
      for (const TMergeArea& m : d.MergesIn(cols.first, rows.first, cols.last, rows.last)) {
        const QRect area(ViewX(m.Col), ViewY(m.Row),
                         static_cast<int>(d.ColLeft(m.Col + m.ColSpan) - d.ColLeft(m.Col)),
                         static_cast<int>(d.RowTop(m.Row + m.RowSpan) - d.RowTop(m.Row)));
        if (area.width() > 0 && area.height() > 0) PaintCell(p, m.Col, m.Row, area, &spills);
      }
      for (const TSpill& sp : spills) {
        p.setFont(sp.Font);
        p.setPen(sp.Color);
        p.drawText(sp.Rect, sp.Flags, sp.Text);
      }
      // Pictures of the cells in sight, over their neighbours.
      for (const TCellPicture& pic : d.Pictures()) {
        if (pic.Row < rows.first || pic.Row > rows.last || pic.Col < cols.first || pic.Col > cols.last)
          continue;
        const QImage image = PictureImage(pic);
        if (!image.isNull()) p.drawImage(QPoint(ViewX(pic.Col) + pic.Dx, ViewY(pic.Row) + pic.Dy), image);
      }
      p.restore();
    }
  }
  // The current cell.
  const QRect current = CellRect(col_, row_);
  if (!current.isEmpty()) {
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(current.adjusted(1, 1, -1, -1));
  }
}

void TSheetGrid::mousePressEvent(QMouseEvent* event) {
  int col = 0, row = 0;
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton && CellAt(pos, col, row)) {
    // A click on a node's box opens or closes its group.
    if (col == 0 && pos.x() - ViewX(0) < 13) {
      const auto& nodes = data_->Nodes();
      for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].Row == row) {
          ToggleNode(static_cast<int>(i));
          return;
        }
      }
    }
    SetCurrent(col, row);
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void TSheetGrid::ToggleNode(int index) {
  if (index < 0 || static_cast<size_t>(index) >= data_->Nodes().size()) return;
  CommitEdit();
  data_->SetNodeExpanded(index, !data_->Nodes()[static_cast<size_t>(index)].Expanded);
}

bool TSheetGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // A cell's comment shows as its tip.
    auto* help = static_cast<QHelpEvent*>(event);
    int col = 0, row = 0;
    if (CellAt(help->pos(), col, row) && data_->HasComment(col, row)) {
      QToolTip::showText(help->globalPos(), Q(data_->Comments(col, row)), viewport());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TSheetGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  int col = 0, row = 0;
  if (event->button() == Qt::LeftButton && CellAt(event->position().toPoint(), col, row)) {
    SetCurrent(col, row);
    EditCurrent();
  }
}

void TSheetGrid::keyPressEvent(QKeyEvent* event) {
  const TMergeInfo m = data_->MergeInfo(col_, row_);
  const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
  const int lastRow = data_->RowCount() - 1, lastCol = data_->TotalColCount() - 1;
  const int page = viewport()->height() - FixedHeight();
  switch (event->key()) {
    case Qt::Key_Up:
      MoveCurrent(col_, m.BaseRow - 1, 1, -1, true);
      return;
    case Qt::Key_Down:
      MoveCurrent(col_, m.BaseRow + m.RowSpan, 1, 1, true);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter moves down as it does after an edit; with Shift up.
      if (event->modifiers() & Qt::ShiftModifier) {
        MoveCurrent(col_, m.BaseRow - 1, 1, -1, true);
      } else {
        MoveCurrent(col_, m.BaseRow + m.RowSpan, 1, 1, true);
      }
      return;
    case Qt::Key_Left:
    case Qt::Key_Backtab:
      MoveCurrent(m.BaseCol - 1, row_, -1, 1, true);
      return;
    case Qt::Key_Right:
    case Qt::Key_Tab:
      MoveCurrent(m.BaseCol + m.ColSpan, row_, 1, 1, true);
      return;
    case Qt::Key_PageDown: {
      // A page down; past the last row the last row.
      const int r = data_->RowAt(data_->RowTop(row_) + page);
      MoveCurrent(col_, r < 0 ? lastRow : r, 1, 1, true);
      return;
    }
    case Qt::Key_PageUp:
      MoveCurrent(col_, data_->RowAt(std::max<int64_t>(0, data_->RowTop(row_) - page)), 1, -1, true);
      return;
    case Qt::Key_Home:
      // The first column of the row; with Ctrl the first cell of the sheet.
      MoveCurrent(0, ctrl ? 0 : row_, 1, 1, true);
      return;
    case Qt::Key_End:
      // With Ctrl the last cell of the sheet.
      if (ctrl) {
        MoveCurrent(lastCol, lastRow, -1, -1, true);
        return;
      }
      break;
    case Qt::Key_F2:
      EditCurrent();
      return;
    default:
      break;
  }
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).isPrint()) {
    EditCurrent(text, true);
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

bool TSheetGrid::event(QEvent* event) {
  // Tab and Shift+Tab move between cells instead of leaving the grid.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TSheetGrid::EditCurrent(const QString& startText, bool replace) {
  if (editor_ || data_->RowCount() == 0 || data_->TotalColCount() == 0) return;
  if (data_->ReadOnlys(col_, row_)) return;
  ScrollTo(col_, row_);
  const QRect rect = CellRect(col_, row_);
  if (rect.isEmpty()) return;
  editCol_ = col_;
  editRow_ = row_;
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the viewport, its Qt parent, owns it
  editor_ = new QLineEdit(viewport());
  editor_->setFrame(false);
  editor_->setGeometry(rect.adjusted(1, 1, -1, -1));
  editor_->setText(replace ? startText : Q(data_->CellText(col_, row_)));
  editor_->installEventFilter(this);
  editor_->show();
  editor_->setFocus();
}

void TSheetGrid::CommitEdit() {
  if (!editor_) return;
  QLineEdit* e = editor_;
  editor_ = nullptr;
  const std::u16string text = e->text().toStdU16String();
  e->removeEventFilter(this);
  e->hide();
  e->deleteLater();
  if (editCol_ < data_->TotalColCount() && editRow_ < data_->RowCount() &&
      data_->Cells(editCol_, editRow_) != text) {
    data_->SetCells(editCol_, editRow_, text);
    if (OnCellEdited) OnCellEdited(editCol_, editRow_);
  }
  setFocus();
}

void TSheetGrid::CancelEdit() {
  if (!editor_) return;
  QLineEdit* e = editor_;
  editor_ = nullptr;
  e->removeEventFilter(this);
  e->hide();
  e->deleteLater();
  setFocus();
}

bool TSheetGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CommitEdit();
        const TMergeInfo m = data_->MergeInfo(col_, row_);
        MoveCurrent(col_, m.BaseRow + m.RowSpan, 1, 1, true);
        return true;
      }
      if (key == Qt::Key_Escape) {
        CancelEdit();
        return true;
      }
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down) {
        CommitEdit();
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      CommitEdit();
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace sheetgrid
