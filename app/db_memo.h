// The memo and picture window: shows the memo text and the picture of the record chosen in a data
// grid, writes an edited memo back into its field when the text area loses the focus, the window is
// hidden or the record is left, and stores a picture file into the record's first picture field.
#pragma once

#include <QImage>
#include <cstdint>

#include "app/companion_window.h"
#include "platform/cds/dataset.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QWidget;

namespace app {

class TDbMemo1 : public TCompanionWindow {
 public:
  explicit TDbMemo1(TTesselyn1* main);
  ~TDbMemo1() override;

  QWidget* Panel4 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QLabel* Image6 = nullptr;
  QPushButton* CloseBtn = nullptr;

  void FormShow();
  void CloseBtnClick();
  void Image6DblClick();

  // The memo text comes from field `field` of the data set's current record; an edit is written back
  // there (writeBack false: shown only). The field's record is remembered as it is now, and a change of
  // the field made elsewhere is shown.
  void LoadMemo(cds::TDataSet& ds, int field, bool writeBack);
  // Writes an edited memo back to its record (post; a client data set is saved to its file). True
  // when nothing was pending or the write succeeded; a failure is shown and the edit dropped.
  bool PostMemo();
  // Forgets the memo's record without writing (its data set is closing).
  void Unbind();
  // Whether the window shows (and writes back into) a record of ds.
  bool BoundTo(const cds::TDataSet* ds) const { return ds && memoDs_ == ds; }
  // The picture: bytes of an image file (false when they are no picture), or a plain colour.
  bool LoadPicture(const std::vector<uint8_t>& bytes);
  void FillPicture(uint32_t argb);
  bool HasPicture() const { return !picture_.isNull() && picture_.width() > 0; }
  const QImage& Picture() const { return picture_; }
  // Clears the text and the picture (a new file opened on View/Edit).
  void ClearContent();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPicture();
  // The memo's field changed in its record (the grid's editor wrote it): the window shows the new text.
  void ShowChangedValue();

  // The record whose memo is shown: data set, field, record number (0 for a record being inserted).
  cds::TDataSet* memoDs_ = nullptr;
  int memoField_ = -1;
  int memoRecNo_ = 0;
  int memoListener_ = 0;
  bool memoWrites_ = false;  // an edit of the memo is written back to the record
  QString loadedText_;
  QImage picture_;
  uint32_t fill_ = 0xFFF5F5F5;
  bool posting_ = false;
};

}  // namespace app
