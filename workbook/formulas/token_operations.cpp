#include "workbook/formulas/token_operations.h"

#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_table.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/name_records.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/references.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/foundations/exceptions.h"

namespace workbook {

void TDeletedRanges::AddRemovedName(int32_t index) {
  for (size_t i = index < 0 ? 0 : static_cast<size_t>(index); i < RemovedBefore.size(); ++i)
    ++RemovedBefore[i];
}

bool UsesExternSheets(const TParsedTokenList& tokens, bool includeNames) {
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    const int32_t base = tokens.GetToken(i)->GetBaseId();
    if (base == ptg::NameX || base == ptg::Ref3d || base == ptg::Area3d) return true;
    if (includeNames && base == ptg::Name) return true;
  }
  return false;
}

void AnchorRelativeRefs(TParsedTokenList& tokens, int32_t row, int32_t col, int32_t kind) {
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    const int32_t base = tokens.GetToken(i)->GetBaseId();
    if (base != ptg::RefN && base != ptg::AreaN) continue;
    tokens.SetPosition(i);
    tokens.MakeCurrentAbsolute(row, col, kind);
  }
}

void ShiftRelativeRefs(TParsedTokenList& tokens, int32_t rowOffset, int32_t colOffset, int32_t kind) {
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    TBaseParsedToken* t = tokens.GetToken(i);
    const int32_t base = t->GetBaseId();
    if (base != ptg::RefN && base != ptg::AreaN && base != ptg::Ref3d && base != ptg::Area3d) continue;
    if (auto* ref = dynamic_cast<TBaseRefToken*>(t)) ref->ShiftRelative(rowOffset, colOffset, kind);
  }
}

namespace {

// A name token that refers to a removed name: the flagging pass was not run over every formula.
class ERemovedNameReference : public EVadiDazException {
 public:
  ERemovedNameReference()
      : EVadiDazException(
            u"Can't delete ranges that have references. Excel does not do it, and doesn't provide a way to "
            u"create invalid references for ranges.") {}
};

void FlagName(TDeletedRanges& ranges, int32_t position) {
  if (position < 0 || position >= ranges.NameCount()) return;
  if (ranges.Used[static_cast<size_t>(position)] != 0) return;
  ranges.Used[static_cast<size_t>(position)] = 1;
  if (ranges.Names != nullptr && position < ranges.Names->Count())
    ranges.Names->GetItem(position)->FlagUsedNames(ranges);
}

void HandleNameToken(TNameToken& name, TDeletedRanges& ranges) {
  const int32_t p = name.NameIndex - 1;
  if (p < 0 || p >= ranges.NameCount()) return;
  if (!ranges.Renumbering) {
    FlagName(ranges, p);
    return;
  }
  if (ranges.Used[static_cast<size_t>(p)] == 0) throw ERemovedNameReference();
  name.NameIndex -= ranges.RemovedBefore[static_cast<size_t>(p)];
}

}  // namespace

void TTokenManipulator::FlagUsedNames(TParsedTokenList& tokens, TDeletedRanges& ranges) {
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    TBaseParsedToken* t = tokens.GetToken(i);
    try {
      if (TBaseFunctionToken* f = AsFunctionTokenOrNil(t); f != nullptr && f->GetFunctionData() != nullptr &&
                                                           !f->GetFunctionData()->GetPrefixedName().empty()) {
        if (!ranges.Renumbering && ranges.Names != nullptr) {
          const auto* data = f->GetFunctionData();
          const int32_t n = ranges.Names->FindName(-1, data->GetPrefixedName());
          if (n >= 0) FlagName(ranges, n);
        }
        continue;
      }
      const int32_t base = t->GetBaseId();
      if (base == ptg::Name || base == ptg::NameX) {
        auto* name = dynamic_cast<TNameToken*>(t);
        if (name == nullptr) continue;
        if (base == ptg::NameX) {
          if (ranges.References == nullptr || !ranges.References->IsLocalSheetRef(name->GetExternSheet()))
            continue;
        }
        HandleNameToken(*name, ranges);
        continue;
      }
      if (auto* s = dynamic_cast<TStructRefToken*>(t)) {
        if (ranges.Renumbering || s->GetExternSheet() >= 0 || s->TableName.empty()) continue;
        if (ranges.Workbook != nullptr && !ranges.Workbook->HasTable(s->TableName)) {
          tokens.SetPosition(i);
          tokens.ReplaceCurrentWithRefError();
        }
      }
    } catch (const TTokenFailure&) {
      throw;
    } catch (const ERemovedNameReference&) {
      throw;
    } catch (const EVadiDazException& e) {
      throw TTokenFailure{t->GetId(), e.Message()};
    }
  }
}

}  // namespace workbook
