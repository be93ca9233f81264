#include "workbook/formulas/formula_transfer.h"

#include <algorithm>
#include <string>

#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

using TNameTarget = IFormulaWorkbook::TNameTarget;

TTokenPtr<> RefError() { return MakeToken<TErrDataToken>(ErrorCode::Ref); }

bool IsFutureFunctionName(const std::u16string& name) {
  constexpr std::u16string_view prefix = u"_xlfn.";
  return name.size() > prefix.size() &&
         StrEqualsMode(std::u16string_view(name).substr(0, prefix.size()), prefix, 1);
}

class TTransfer {
 public:
  explicit TTransfer(const TFormulaTransfer& t)
      : source_(*t.Source),
        dest_(*t.Dest),
        sourceSheet_(t.SourceFormulaSheet),
        destSheet_(t.DestFormulaSheet) {
    if (t.SheetCopied && t.SourceFormulaSheet >= 1 && t.SourceFormulaSheet <= source_.SheetCount())
      copiedSheet_ = source_.GetSheetName(t.SourceFormulaSheet);
  }

  // The token said again: empty when it stays (changed in place or as it was), else its replacement.
  TTokenPtr<> Token(TBaseParsedToken& t) {
    if (t.DependsOnFunctionCache()) return Cached(t);
    switch (t.GetBaseId()) {
      case ptg::Ref3d:
      case ptg::Area3d:
      case ptg::RefErr3d:
      case ptg::AreaErr3d:
        if (auto* ref = dynamic_cast<TBaseRefToken*>(&t)) ThreeD(*ref);
        return nullptr;
      case ptg::Name:
      case ptg::NameX:
        if (auto* name = dynamic_cast<TNameToken*>(&t)) return Name(*name, dynamic_cast<TNameXToken*>(&t));
        return nullptr;
      case ptg::StructRef:
        if (auto* table = dynamic_cast<TStructRefToken*>(&t)) return Table(*table);
        return nullptr;
      default:
        return nullptr;
    }
  }

 private:
  // Calls, whitespace and array constants live in the destination's cache; a function that the older
  // file format writes through a name has that name there too.
  TTokenPtr<> Cached(const TBaseParsedToken& t) {
    TTokenPtr<> copy = t.CloneForCache(dest_.GetFunctionCache());
    if (TBaseFunctionToken* f = copy->AsFunction()) {
      const TCellFunctionData* data = f->GetFunctionData();
      if (data != nullptr && data->FutureInXls) dest_.FindNameIndex(data->GetPrefixedName(), true);
    }
    return copy;
  }

  // The destination's sheet (1-based) of a source sheet's name; -1 when it has none.
  int32_t DestSheetOf(const std::u16string& name) const {
    if (!copiedSheet_.empty() && StrEqualsMode(name, copiedSheet_, 1)) return destSheet_;
    return dest_.GetSheetIndex(name, false);
  }

  // The destination's EXTERNSHEET entry for what a source entry names: the same sheets of the workbook
  // by name, or the same sheets of the same other book; -1 when a sheet is missing or the entry is a
  // link that names no file.
  int32_t ExternSheet(int32_t externSheet) {
    try {
      bool outside = false;
      std::u16string file, first, last;
      source_.GetExternSheetInfo(externSheet, outside, file, first, last);
      bool own = false;
      int32_t sheet = 0;
      if (!outside) {
        const int32_t a = DestSheetOf(first), b = first == last ? a : DestSheetOf(last);
        if (a < 1 || b < 1) return -1;
        if (a == b) return dest_.AddLocalSheetReference(a);
        return dest_.GetExternSheetIndexEx(
            dest_.GetSheetName(std::min(a, b)) + u":" + dest_.GetSheetName(std::max(a, b)), true, false,
            false, false, own, sheet);
      }
      if (file.size() <= 2) return -1;  // "[]": a DDE or OLE link
      std::u16string text = file;
      const bool sheetless = first == ErrorCodeToText(ErrorCode::Ref);
      if (!sheetless) text += first;
      if (!sheetless && last != first) text += u":" + last;
      return dest_.GetExternSheetIndexEx(text, !sheetless && last != first, false, true, false, own, sheet);
    } catch (const EVadiDazException&) {
      return -1;
    }
  }

  // A 3-D reference names the same sheets here, or becomes the reference error.
  void ThreeD(TBaseRefToken& ref) {
    const int32_t mapped = ExternSheet(ref.GetExternSheet());
    if (mapped >= 0) {
      ref.SetExternSheet(mapped);
      return;
    }
    ref.MakeRefError();
    ref.SetExternSheet(dest_.AddLocalSheetReference(0xFFFF));
  }

  // The destination's defined name (0-based) for a source name; -1 when it lacks it. A name of the
  // workbook or of the formula's own sheet is read as the formula text reads it on the destination's
  // sheet (that sheet's name first, then the workbook's); a name of another sheet in that sheet's scope.
  int32_t DefinedName(const TNameTarget& target) {
    if (target.Function) return dest_.FindNameIndex(target.Name, IsFutureFunctionName(target.Name));
    if (target.Sheet == 0 || target.Sheet == sourceSheet_)
      return dest_.FindName(target.Name, destSheet_, true);
    const int32_t sheet =
        target.Sheet <= source_.SheetCount() ? DestSheetOf(source_.GetSheetName(target.Sheet)) : -1;
    return sheet < 1 ? -1 : dest_.FindName(target.Name, sheet, false);
  }

  TTokenPtr<> Name(TNameToken& name, TNameXToken* x) {
    TNameTarget target;
    try {
      if (!source_.GetNameTarget(x ? x->ExternSheet : -1, name.NameIndex - 1, target)) return RefError();
      bool own = false;
      int32_t sheet = 0, externSheet = -1, index = -1;
      switch (target.Kind) {
        case TNameTarget::TKind::Defined: {
          index = DefinedName(target);
          if (index < 0) return RefError();
          if (x) {
            // Reached through the entry of the name's own sheet, or of no sheet for a workbook name.
            TNameTarget found;
            const int32_t scope = dest_.GetNameTarget(-1, index, found) ? found.Sheet : 0;
            externSheet = dest_.AddLocalSheetReference(scope > 0 ? scope : 0xFFFF);
          }
          break;
        }
        case TNameTarget::TKind::AddIn:
          if (!x) return RefError();
          dest_.ResolveExternName(target.Name, externSheet, index);
          break;
        case TNameTarget::TKind::External:
          if (!x) return RefError();
          externSheet = dest_.GetExternSheetIndexEx(target.Book + target.BookSheet, false, false, true, false,
                                                    own, sheet);
          index = dest_.GetExternNameIndex(externSheet, target.Name);
          break;
      }
      if (index < 0 || (x && externSheet < 0)) return RefError();
      name.NameIndex = index + 1;
      if (x) x->ExternSheet = externSheet;
      return nullptr;
    } catch (const EVadiDazException&) {
      return RefError();
    }
  }

  // The source column's current name: the table's header text when the source still holds the table,
  // else the name the reference was read with.
  std::u16string SourceColumnName(ITableDefinition* table, int32_t sheet, int32_t id,
                                  const std::u16string& stored) {
    if (table == nullptr || id < 0) return stored;
    std::u16string name = table->ColumnById(id, &source_, sheet).Name;
    return name.empty() ? stored : name;
  }

  // A table of this workbook is found by name, and each column it names by name in that table (ids
  // differ between workbooks); a table or column the destination lacks makes the reference #REF!.
  // The special items (#Headers, #Data, @ ...) stay. A table of another book stays there.
  TTokenPtr<> Table(TStructRefToken& ref) {
    if (ref.ExternSheet < 0) {
      if (!dest_.HasTable(ref.TableName)) return RefError();
      if (ref.Args.FirstColumnName.empty()) return nullptr;
      ITableDefinition* destTable = dest_.GetTable(ref.TableName);
      if (destTable == nullptr) return RefError();
      ITableDefinition* sourceTable = nullptr;
      int32_t sourceTableSheet = -1;
      if (source_.HasTable(ref.TableName)) {
        sourceTable = source_.GetTable(ref.TableName);
        sourceTableSheet = source_.GetTableSheet(ref.TableName);
      }
      const int32_t destTableSheet = dest_.GetTableSheet(ref.TableName);
      auto find = [&](int32_t id, const std::u16string& stored, int32_t& newId, std::u16string& newName) {
        const TTableColumnDefinition c = destTable->ColumnByName(
            SourceColumnName(sourceTable, sourceTableSheet, id, stored), &dest_, destTableSheet);
        if (c.Id < 0) return false;
        newId = c.Id;
        newName = c.Name;
        return true;
      };
      TStructRefArgs args = ref.Args;
      if (!find(ref.Args.FirstColumn, ref.Args.FirstColumnName, args.FirstColumn, args.FirstColumnName))
        return RefError();
      if (!ref.Args.LastColumnName.empty() &&
          !find(ref.Args.LastColumn, ref.Args.LastColumnName, args.LastColumn, args.LastColumnName))
        return RefError();
      ref.Args = args;
      return nullptr;
    }
    const int32_t mapped = ExternSheet(ref.ExternSheet);
    if (mapped < 0) return RefError();
    ref.ExternSheet = mapped;
    return nullptr;
  }

  IFormulaWorkbook& source_;
  IFormulaWorkbook& dest_;
  int32_t sourceSheet_, destSheet_;
  std::u16string copiedSheet_;
};

}  // namespace

void TransferTokens(TParsedTokenList& tokens, const TFormulaTransfer& transfer) {
  if (transfer.Source == nullptr || transfer.Dest == nullptr) RaiseCoreError(TCoreError::InternalError);
  if (!transfer.GetIsOtherWorkbook()) return;
  TTransfer t(transfer);
  for (int32_t i = 0; i < tokens.Count(); ++i)
    if (TTokenPtr<> replacement = t.Token(*tokens.GetToken(i))) tokens.SetToken(i, std::move(replacement));
}

}  // namespace workbook
