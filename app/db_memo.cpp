/*
 * Keeps one text area tied to one field of one record. LoadMemo ends the earlier binding, shows
 * the field's text and listens to the data set; PostMemo writes an edit back when the text differs
 * from loadedText_, the text as last shown or written. Focus loss, hiding, a new load and clearing
 * all lead to PostMemo, while posting_ keeps its own data set calls from re-entering it or
 * refreshing the text. The picture runs apart from this binding: ShowPicture redraws the label
 * from picture_ or, when that is null, from the colour fill_.
 */
#include "app/db_memo.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/tesselyn_m.h"
#include "platform/cds/client_dataset.h"
#include "platform/cds/edit_scope.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"
#include "workbook/drawingml/image_data.h"

namespace app {

TDbMemo1::TDbMemo1(TTesselyn1* main) : TCompanionWindow(main, QStringLiteral("Memo/Photos"), 154, 246) {
  setObjectName(QStringLiteral("DbMemo1"));
  // Shown as cells are chosen in a grid: the keyboard stays with the grid the user is typing in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel4 = new QWidget(this);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  auto* v = new QVBoxLayout(Panel4);
  v->setContentsMargins(2, 2, 2, 2);
  Splitter1 = new QSplitter(Qt::Vertical, Panel4);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Memo2 = new QPlainTextEdit(Splitter1);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Image6 = new QLabel(Splitter1);
  Image6->setObjectName(QStringLiteral("Image6"));
  Image6->setAlignment(Qt::AlignCenter);
  Image6->setMinimumSize(20, 20);
  // The picture follows the area it is given; its own size never holds the window apart.
  Image6->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  Image6->setToolTip(QStringLiteral("Double-click to load a picture"));
  Splitter1->addWidget(Memo2);
  Splitter1->addWidget(Image6);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->setSizes({109, 100});
  Memo2->setMinimumHeight(20);
  v->addWidget(Splitter1, 1);
  CloseBtn = new QPushButton(QStringLiteral("Close"), Panel4);
  CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
  v->addWidget(CloseBtn);
  outer->addWidget(Panel4);

  connect(CloseBtn, &QPushButton::clicked, this, ui::Guard([this] { CloseBtnClick(); }));
  Memo2->installEventFilter(this);
  Image6->installEventFilter(this);
  FillPicture(fill_);
}

// The listener captures this window, so a data set that is still bound must be alive here to give
// it up.
TDbMemo1::~TDbMemo1() {
  // Destroyed with the program (or a test): nothing is written behind the user's back.
  Unbind();
}

void TDbMemo1::FormShow() {
  // The file open on View/Edit.
  setWindowTitle(Main()->ViewFile());
}

void TDbMemo1::CloseBtnClick() { hide(); }

void TDbMemo1::showEvent(QShowEvent* event) {
  TCompanionWindow::showEvent(event);
  FormShow();
}

void TDbMemo1::hideEvent(QHideEvent* event) {
  TCompanionWindow::hideEvent(event);
  PostMemo();
}

void TDbMemo1::resizeEvent(QResizeEvent* event) {
  TCompanionWindow::resizeEvent(event);
  ShowPicture();
}

bool TDbMemo1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo2 && event->type() == QEvent::FocusOut) {
    PostMemo();
  } else if (watched == Image6 && event->type() == QEvent::Resize) {
    // Dragging the splitter resizes the label without resizing the window, so resizeEvent alone
    // would leave the picture at its old size.
    ShowPicture();
  } else if (watched == Image6 && event->type() == QEvent::MouseButtonDblClick) {
    try {
      Image6DblClick();
    } catch (...) {
      ui::ShowException(std::current_exception());
    }
    return true;
  }
  return TCompanionWindow::eventFilter(watched, event);
}

void TDbMemo1::LoadMemo(cds::TDataSet& ds, int field, bool writeBack) {
  // The old memo goes out first, while its binding still says where it belongs; Unbind forgets
  // that.
  PostMemo();
  Unbind();
  cds::TField& f = ds.Fields(field);
  const std::u16string text = f.AsString();
  loadedText_ = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  Memo2->setPlainText(loadedText_);
  // Read back because the text area turns CRLF into a plain line feed: compared with the raw field
  // text, a memo with CRLF would look edited and PostMemo would write it.
  loadedText_ = Memo2->toPlainText();
  memoDs_ = &ds;
  memoField_ = field;
  memoRecNo_ = ds.State() == cds::dsInsert ? 0 : ds.RecNo();
  memoWrites_ = writeBack;
  // A data set that closes takes the memo's record with it; a value changed elsewhere (the grid's own
  // editor) is shown.
  memoListener_ = ds.AddListener([this](cds::TDataEvent e) {
    if (e == cds::TDataEvent::LayoutChange && memoDs_ && !memoDs_->Active())
      Unbind();
    else if (e == cds::TDataEvent::RecordChange || e == cds::TDataEvent::DataSetChange)
      ShowChangedValue();
  });
}

void TDbMemo1::ShowChangedValue() {
  if (posting_ || !memoDs_ || memoField_ < 0 || !memoDs_->Active()) return;
  // An edit of the memo that is not written yet stays as the user typed it.
  if (Memo2->toPlainText() != loadedText_) return;
  // The data set may have moved on: with the memo from record 7 and the cursor on record 9, the
  // value read would be another record's.
  if (memoRecNo_ == 0 || memoDs_->State() == cds::dsInsert || memoDs_->RecNo() != memoRecNo_) return;
  if (memoField_ >= memoDs_->FieldCount()) return;
  std::u16string text;
  try {
    text = memoDs_->Fields(memoField_).AsString();
  } catch (const std::exception&) {
    return;
  }
  const QString shown = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  if (shown == loadedText_) return;
  Memo2->setPlainText(shown);
  loadedText_ = Memo2->toPlainText();
}

void TDbMemo1::Unbind() {
  if (memoDs_) memoDs_->RemoveListener(memoListener_);
  memoDs_ = nullptr;
  memoField_ = -1;
  memoRecNo_ = 0;
  memoListener_ = 0;
  memoWrites_ = false;
}

bool TDbMemo1::PostMemo() {
  if (posting_ || !memoDs_ || memoField_ < 0 || !memoWrites_) return true;
  const QString text = Memo2->toPlainText();
  if (text == loadedText_) return true;
  cds::TDataSet& ds = *memoDs_;
  if (!ds.Active()) {
    Unbind();
    return true;
  }
  posting_ = true;
  try {
    const bool inserting = ds.State() == cds::dsInsert;
    // A record still being inserted takes the text directly. Otherwise, for a memo from record 7
    // with the cursor editing record 9, record 9 is posted, the cursor goes to 7 and 7 is edited.
    // If 7 is already in edit, the memo joins that edit and the Post below stores both. The cursor
    // is not moved back.
    if (!(inserting && memoRecNo_ == 0)) {
      // The memo belongs to a stored record: reach it (posting whatever else is pending) and edit it.
      if (ds.State() != cds::dsBrowse && ds.RecNo() != memoRecNo_) ds.Post();
      if (ds.RecNo() != memoRecNo_) ds.SetRecNo(memoRecNo_);
      if (ds.RecNo() != memoRecNo_) throw cds::EDatabaseError("The record of the memo no longer exists");
      if (ds.State() == cds::dsBrowse) ds.Edit();
    }
    ds.Fields(memoField_).SetAsString(text.toStdU16String());
    ds.Post();
    if (memoRecNo_ == 0) memoRecNo_ = ds.RecNo();
    loadedText_ = text;
  } catch (...) {
    posting_ = false;
    loadedText_ = text;  // reported once, not at every focus change
    // Cancel drops the whole pending edit, other fields changed in the same record included; the
    // typed text stays in the window but no longer counts as unsaved.
    if (ds.State() == cds::dsEdit || ds.State() == cds::dsInsert) ds.Cancel();
    ui::ShowException(std::current_exception());
    return false;
  }
  posting_ = false;
  return true;
}

bool TDbMemo1::LoadPicture(const std::vector<uint8_t>& field) {
  // A picture in a database's OLE-object field comes behind the field's OLE header.
  const std::vector<uint8_t> bytes = workbook::StripOleObjectHeader(field);
  QImage image;
  // A failed decode returns before picture_ is touched, so the picture shown stays.
  if (bytes.empty() ||
      !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
    return false;
  }
  picture_ = image;
  ShowPicture();
  return true;
}

void TDbMemo1::FillPicture(uint32_t argb) {
  picture_ = QImage();
  fill_ = argb;
  ShowPicture();
}

void TDbMemo1::ShowPicture() {
  // Before the first layout the label may have no area; 150 by 100 stands in, since an empty
  // pixmap would show nothing.
  const QSize area = Image6->size().isValid() && !Image6->size().isEmpty() ? Image6->size() : QSize(150, 100);
  if (picture_.isNull()) {
    QPixmap fill(area);
    fill.fill(QColor::fromRgba(fill_));
    Image6->setPixmap(fill);
  } else {
    // Scaled from the full picture each time, so repeated resizing does not blur it. A 400 by 200
    // picture in a 150 by 100 area becomes 150 by 75.
    Image6->setPixmap(
        QPixmap::fromImage(picture_.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
}

void TDbMemo1::ClearContent() {
  PostMemo();
  // Unbound before the text is cleared, or the empty text would count as an edit of the record.
  Unbind();
  Memo2->clear();
  loadedText_.clear();
  FillPicture(fill_);
}

void TDbMemo1::Image6DblClick() {
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Open");
  request.filters = {QStringLiteral(
      "All Picture Files (*.JPG *.JPE *.JPEG *.J2K *.JP2 *.TIFF *.TIF *.BMP *.ICO *.ICNS *.PNG *.PSD *.WMF "
      "*.GIF "
      "*.TGA *.jpg *.jpe *.jpeg *.j2k *.jp2 *.tiff *.tif *.bmp *.ico *.icns *.png *.psd *.wmf *.gif *.tga)")};
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(this, request);
  if (!chosen.accepted) return;
  QFile file(chosen.path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(
        ("Cannot open the picture file " + chosen.path + ": " + file.errorString()).toStdString());
  }
  const QByteArray contents = file.readAll();
  const std::vector<uint8_t> bytes(contents.begin(), contents.end());
  if (!LoadPicture(bytes)) {
    throw std::runtime_error(
        ("The file " + chosen.path + " is not a picture that can be shown").toStdString());
  }
  Image6->repaint();
  // PostMemo can move the data set and post or cancel its edit, so it runs before the picture's
  // own edit begins.
  PostMemo();
  cds::TDataSet* ds = Main()->MemoTargetDataSet();
  if (!ds || !ds->Active()) return;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    cds::TField& f = ds->Fields(i);
    // The first binary field takes the file as its bare bytes, with no OLE header; LoadPicture
    // reads that form too.
    if (!cds::IsBinaryBlobKind(f.DataType())) continue;
    cds::TEditScope edit(*ds);
    if (ds->State() == cds::dsBrowse) ds->Edit();
    f.SetAsBytes(bytes);
    edit.Post();
    break;
  }
}

}  // namespace app
