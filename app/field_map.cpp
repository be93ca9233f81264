// Copy / Convert: the match list (Auto Match, Select Match, Cancel Match) and the field map built
// from it before every copy.
#include <QListWidget>
#include <QPushButton>

#include "app/copy_convert.h"
#include "app/copy_convert_tab.h"
#include "app/tesselyn_m.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

QStringList LinesOf(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

}  // namespace

// Every click replaces the whole match list, so pairs picked by hand before it are lost. The copy
// button is only switched on here; an empty result leaves its state alone.
void TCopyConvertTab::CpyAutoBtnClick() {
  ListBox3->clear();
  TMatchSide from{LinesOf(ListBox1), FRFIELDTYPE_ARR, FRFIELDSIZE_ARR};
  TMatchSide to{LinesOf(ListBox2), TOFIELDTYPE_ARR, TOFIELDSIZE_ARR};
  ListBox3->addItems(AutoMatchLines(from, to));
  if (ListBox3->count() > 0) CpyCopyBtn->setEnabled(true);
}

// Compares whole lines exactly, so a match is found only when it was built in the same "from = to"
// form.
bool TCopyConvertTab::MatchListed(const QString& line) const {
  for (int i = 0; i < ListBox3->count(); ++i)
    if (ListBox3->item(i)->text() == line) return true;
  return false;
}

void TCopyConvertTab::CpySelMatBtnClick() {
  QListWidgetItem* from = ListBox1->currentItem();
  QListWidgetItem* to = ListBox2->currentItem();
  // A list can have a current item that is not selected, so both are tested.
  if (!from || !to || !from->isSelected() || !to->isSelected()) return;
  const QString line = from->text() + QStringLiteral(" = ") + to->text();
  if (MatchListed(line)) {
    ui::ShowMessage(&m_, QStringLiteral("You Cannot Have a Duplicate Match."));
    return;
  }
  ListBox3->addItem(line);
  // Both lists step on together, so that repeated clicks pair neighbouring lines; a list already
  // on its last row stays there.
  for (QListWidget* list : {ListBox1, ListBox2}) {
    const int row = list->currentRow();
    if (row >= 0 && row < list->count() - 1) list->setCurrentRow(row + 1);
  }
}

void TCopyConvertTab::CpyCnclBtnClick() {
  if (ListBox3->count() == 0) return;
  QListWidgetItem* item = ListBox3->currentItem();
  if (!item || !item->isSelected()) return;
  // takeItem hands the item to the caller, who must delete it.
  delete ListBox3->takeItem(ListBox3->row(item));
}

void TCopyConvertTab::CpyCopyCancelBtnClick() { ListBox3->clear(); }

// The two arrays run in parallel: entry i of each belongs to the same match. They are cleared
// first because matches may have changed since the last copy.
void TCopyConvertTab::BuildFieldMap() {
  FRFIELDPOS_ARR.clear();
  TOFIELDPOS_ARR.clear();
  for (const auto& [from, to] : FieldMapOf(LinesOf(ListBox3), LinesOf(ListBox1), LinesOf(ListBox2))) {
    FRFIELDPOS_ARR.push_back(from);
    TOFIELDPOS_ARR.push_back(to);
  }
}

}  // namespace app
