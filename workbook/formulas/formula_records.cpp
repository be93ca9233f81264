/*
 * Builds ARRAY, TABLE and FORMULA records from BIFF8 data or ready values and answers value
 * queries from them. A formula cell holds its expression in one of three forms: its own token
 * list, a list shared with other cells, or raw bytes lying after the record. Asking for Tokens
 * turns the last two into the first, while a value query writes its text from the form it finds
 * and converts only when the bytes cannot be written directly. The cached result also has two
 * forms, a text staying apart until CachedResult merges it. These changes happen in const methods
 * through mutable fields, so reading can alter a record.
 */
#include "workbook/formulas/formula_records.h"

#include <array>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_list.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/table_tokens.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Decides whether a cached error from the file is taken over; with any other code
// NewFromBiff8Result leaves the result as constructed.
bool KnownErrorCode(int32_t code) {
  switch (code) {
    case 0x00:
    case 0x07:
    case 0x0F:
    case 0x17:
    case 0x1D:
    case 0x24:
    case 0x2A:
    case 0x2B:
    case 0x30:
    case 0x31:
    case 0x32:
      return true;
    default:
      return false;
  }
}

// The sheet's array and table records as the text writer asks for them.
class TCellListFormulas : public IFormulaCells {
 public:
  // The pointer may be null: GetCellValue builds this object first and hands the writer nullptr
  // instead of it when there are no cells.
  explicit TCellListFormulas(const ICellList* cells) : cells_(cells) {}
  const TParsedTokenList* ArrayFormula(int32_t row, int32_t col) const override {
    TArrayRecord* a = nullptr;
    return cells_->TryGetArrayRecord(row, col, a) ? a->Tokens() : nullptr;
  }
  bool TableFormula(int32_t row, int32_t col, TTableInfo& info) const override {
    TTableRecord* t = nullptr;
    if (!cells_->TryGetTableRecord(row, col, t)) return false;
    info = {t->Options, t->RowInput1, t->ColInput1, t->RowInput2, t->ColInput2};
    return true;
  }

 private:
  const ICellList* cells_;
};

}  // namespace

// ARRAY and TABLE

TRecordPtr<TArrayRecord> TArrayRecord::CreateFromBiff8(IFormulaWorkbook& workbook, const uint8_t* data,
                                                       size_t size) {
  // The fixed part takes 14 bytes, so the loads below stay inside the data. The file puts both
  // rows (0, 2) before both columns (4, 5), while the range is created corner by corner.
  if (size < 14) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  const TXlsCellRange range = TXlsCellRange::Create(rtl::LoadLE<uint16_t>(data + 0), data[4],
                                                    rtl::LoadLE<uint16_t>(data + 2), data[5]);
  TBiff8FormulaInput in;
  in.Data = data;
  in.DataSize = size;
  in.Start = 14;
  in.Length = rtl::LoadLE<uint16_t>(data + 12);
  // The expression is read as standing in the top left cell of the range.
  in.Row = range.Top;
  in.Col = range.Left;
  std::unique_ptr<TParsedTokenList> tokens = ParseBiff8Formula(workbook, in);
  // An expression that gives no list becomes an empty one, so a record read here has a token list
  // even then.
  if (!tokens) tokens = std::make_unique<TParsedTokenList>();
  return MakeRecord<TArrayRecord>(range, std::move(tokens), rtl::LoadLE<uint16_t>(data + 6));
}

TRecordPtr<TBaseRecord> TArrayRecord::NewInstanceCopy() const {
  return MakeRecord<TArrayRecord>(Range, tokens_ ? tokens_->Clone(false, nullptr) : nullptr, Options);
}

TRecordPtr<TTableRecord> TTableRecord::CreateFromBiff8(const uint8_t* data, size_t size) {
  if (size < 16) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  auto t = MakeRecord<TTableRecord>();
  t->FirstRow = rtl::LoadLE<uint16_t>(data + 0);
  t->LastRow = rtl::LoadLE<uint16_t>(data + 2);
  t->FirstCol = data[4];
  t->LastCol = data[5];
  t->Options = rtl::LoadLE<uint16_t>(data + 6) & ~0x02;
  t->RowInput1 = rtl::LoadLE<uint16_t>(data + 8);
  // Read as signed so that 0xFFFF becomes -1, which the check below treats as no position.
  t->ColInput1 = static_cast<int16_t>(rtl::LoadLE<uint16_t>(data + 10));
  t->RowInput2 = rtl::LoadLE<uint16_t>(data + 12);
  t->ColInput2 = static_cast<int16_t>(rtl::LoadLE<uint16_t>(data + 14));
  // An input cell outside the binary sheet, or one the file flags as deleted, has no position.
  auto flagDeleted = [&t](int32_t& row, int32_t& col, int32_t bit) {
    // For the first input, column 256 with Options 0x04 gives row and column -1 and Options 0x14.
    // Position and bit change together, so IsInput1Deleted, which looks at the column, agrees with
    // Options.
    if (col > 255 || col < 0 || (t->Options & bit) != 0) {
      row = col = -1;
      t->Options |= bit;
    }
  };
  flagDeleted(t->RowInput1, t->ColInput1, 0x10);
  flagDeleted(t->RowInput2, t->ColInput2, 0x20);
  return t;
}

// Nothing is checked or adjusted here, unlike in CreateFromBiff8: the caller must pass -1
// positions and the matching deleted bits itself.
TRecordPtr<TTableRecord> TTableRecord::CreateFromValues(int32_t options, int32_t firstRow, int32_t firstCol,
                                                        int32_t lastRow, int32_t lastCol, int32_t input1Row,
                                                        int32_t input1Col, int32_t input2Row,
                                                        int32_t input2Col) {
  auto t = MakeRecord<TTableRecord>();
  t->Options = options;
  t->FirstRow = firstRow;
  t->FirstCol = firstCol;
  t->LastRow = lastRow;
  t->LastCol = lastCol;
  t->RowInput1 = input1Row;
  t->ColInput1 = input1Col;
  t->RowInput2 = input2Row;
  t->ColInput2 = input2Col;
  return t;
}

// Copies field by field, so a field added to the record has to be added here too.
TRecordPtr<TBaseRecord> TTableRecord::NewInstanceCopy() const {
  auto t = MakeRecord<TTableRecord>();
  t->FirstRow = FirstRow;
  t->LastRow = LastRow;
  t->FirstCol = FirstCol;
  t->LastCol = LastCol;
  t->Options = Options;
  t->RowInput1 = RowInput1;
  t->ColInput1 = ColInput1;
  t->RowInput2 = RowInput2;
  t->ColInput2 = ColInput2;
  return t;
}

// FORMULA

std::unique_ptr<TFormulaRecord> TFormulaRecord::CreateFromBiff8(IFormulaWorkbook& workbook,
                                                                const uint8_t* data, size_t size,
                                                                TCellArena* arena) {
  // The fixed part is 22 bytes: cell at 0 and 2, result at 6 to 13, options at 14, expression
  // length at 20.
  if (size < 22) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  TBiff8FormulaInput in;
  in.Data = data;
  in.DataSize = size;
  in.Start = 22;
  in.Length = rtl::LoadLE<uint16_t>(data + 20);
  in.Row = rtl::LoadLE<uint16_t>(data + 0);
  in.Col = rtl::LoadLE<uint16_t>(data + 2);
  TBiff8FormulaFlags flags;
  const bool keep = in.Length > 0 && IsSelfContainedBiff8Formula(workbook, in, &flags);
  // Room for the bytes has to be asked for when the record is allocated, since they lie directly
  // behind it; a length of 0 asks for none.
  std::unique_ptr<TFormulaRecord> r = NewFromBiff8Result(data, size, arena, keep ? in.Length : 0);
  if (keep) {
    // KeptExpression computes this same address, so the two must change together.
    std::memcpy(reinterpret_cast<unsigned char*>(r.get()) + sizeof(TFormulaRecord), data + in.Start,
                in.Length);
    // Setting the workbook is what marks the bytes as kept. It is a plain pointer, so the workbook
    // must live until the bytes are converted or dropped.
    r->expressionBook_ = &workbook;
    r->expressionSize_ = static_cast<uint16_t>(in.Length);
  } else {
    // Starts from fresh flags, so that nothing the check above may have set is mixed with what the
    // full parse finds.
    flags = TBiff8FormulaFlags();
    r->tokens_ = ParseBiff8Formula(workbook, in, &flags);  // nil: the cell keeps only its cached result
  }
  if (flags.UsesSubtotal) r->Flags |= 1;
  if (flags.UsesAggregate) r->Flags |= 2;
  return r;
}

std::unique_ptr<TFormulaRecord> TFormulaRecord::CreateFromBiff8Result(const uint8_t* data, size_t size,
                                                                      TCellArena* arena) {
  return NewFromBiff8Result(data, size, arena, 0);
}

std::unique_ptr<TFormulaRecord> TFormulaRecord::NewFromBiff8Result(const uint8_t* data, size_t size,
                                                                   TCellArena* arena, size_t trailing) {
  // Checked here as well because CreateFromBiff8Result arrives without a check of its own.
  if (size < 22) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  std::unique_ptr<TFormulaRecord> r(new (arena, trailing) TFormulaRecord());
  r->Row = rtl::LoadLE<uint16_t>(data + 0);
  r->Col = rtl::LoadLE<uint16_t>(data + 2);
  r->Options = rtl::LoadLE<uint16_t>(data + 14);
  // The eight result bytes are a double unless the top two are 0xFFFF. As a double that pattern
  // would be a NaN, so no ordinary number is mistaken for it. Otherwise byte 6 gives the kind and
  // byte 8 the value: 01 00 01 00 00 00 FF FF is TRUE.
  if (rtl::LoadLE<uint16_t>(data + 12) != 0xFFFF) {
    double v;
    std::memcpy(&v, data + 6, 8);
    r->cachedResult_ = TSingleFormulaValue::FromNumber(v);
  } else {
    switch (data[6]) {
      // Both kinds start as an empty text; characters stored separately are added through
      // SetStringResult.
      case 0:
      case 3:
        r->cachedResult_ = TSingleFormulaValue::FromString(u"");
        break;
      case 1:
        r->cachedResult_ = TSingleFormulaValue::FromBoolean(data[8] == 1);
        break;
      case 2:
        if (KnownErrorCode(data[8])) r->cachedResult_ = TSingleFormulaValue::FromError(data[8]);
        break;
      default:
        break;
    }
  }
  return r;
}

TBiff8FormulaInput TFormulaRecord::KeptExpression() const {
  TBiff8FormulaInput in;
  in.Data = reinterpret_cast<const uint8_t*>(this) + sizeof(TFormulaRecord);
  in.DataSize = in.Length = expressionSize_;
  // The copy holds the expression alone, without the 22 bytes that preceded it in the file.
  in.Start = 0;
  in.Row = Row;
  in.Col = Col;
  return in;
}

void TFormulaRecord::ConvertKeptExpression() const {
  IFormulaWorkbook* book = expressionBook_;
  // Cleared before parsing: if the parse raises or gives no list, the cell is left without tokens
  // and later queries do not try the bytes again.
  expressionBook_ = nullptr;
  TBiff8FormulaFlags flags;  // read when the expression was kept
  tokens_ = ParseBiff8Formula(*book, KeptExpression(), &flags);
}

bool TFormulaRecord::KeptExpressionText(std::u16string& text, IFormulaWorkbook* workbook,
                                        const IFormulaCells* cells,
                                        const TFormulaTextOptions& options) const {
  // The tokens live only for this call, so the cell still keeps its bytes after its text is
  // written.
  TBiff8ScratchTokens scratch;
  if (!ConvertBiff8FormulaInto(*expressionBook_, KeptExpression(), scratch)) return false;
  text = TFormulaConvertInternalToText::TokensToText(scratch.Tokens(), Row, Col, workbook, cells, options);
  return true;
}

std::unique_ptr<TFormulaRecord> TFormulaRecord::CreateFromTokens(
    int32_t row, int32_t col, const TXlsCellRange& arrayRange, std::unique_ptr<TParsedTokenList> tokens,
    std::unique_ptr<TParsedTokenList> arrayTokens, const TSingleFormulaValue& cachedResult, int32_t options,
    int32_t arrayOptions, bool bx) {
  auto r = std::make_unique<TFormulaRecord>();
  r->tokens_ = std::move(tokens);
  if (arrayTokens) r->array_ = MakeRecord<TArrayRecord>(arrayRange, std::move(arrayTokens), arrayOptions);
  r->Row = row;
  r->Col = col;
  if (bx) r->Flags |= 4;
  // Passes through SetCachedResult so that results a cell does not store, such as a lambda, are
  // replaced first.
  r->SetCachedResult(cachedResult);
  r->Options = options;
  if (r->tokens_) r->ScanSpecialFunctions(*r->tokens_);
  return r;
}

// Copies attached records and the cell's own tokens deeply, but shares a shared list with its
// anchor, leaving each cell to make its own copy in Tokens.
TRecordPtr<TBaseRecord> TFormulaRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TFormulaRecord>();
  r->Row = Row;
  r->Col = Col;
  r->Options = Options;
  r->Flags = Flags;
  r->cachedResult_ = ResultCopy();
  if (tokens_) r->tokens_ = tokens_->Clone(false, nullptr);
  // The copy is created without room for trailing bytes, so it gets tokens instead while this
  // record keeps its bytes. The flags read again are dropped, as Flags was copied above.
  if (expressionBook_) {
    TBiff8FormulaFlags flags;
    r->tokens_ = ParseBiff8Formula(*expressionBook_, KeptExpression(), &flags);
  }
  r->shared_ = shared_;
  r->sharedRow_ = sharedRow_;
  r->sharedCol_ = sharedCol_;
  r->sharedKind_ = sharedKind_;
  if (array_) r->array_ = RecordAs<TArrayRecord>(array_->NewInstanceCopy());
  if (table_) r->table_ = RecordAs<TTableRecord>(table_->NewInstanceCopy());
  if (storedText_) r->storedText_ = std::make_unique<std::u16string>(*storedText_);
  return r;
}

// The first call moves a kept text into cachedResult_ and frees the kept form; later calls return
// directly. The reference shows whatever result is set afterwards.
const TSingleFormulaValue& TFormulaRecord::CachedResult() const {
  if (resultText_) {
    cachedResult_.Text = resultText_->ToString();
    resultText_.reset();
  }
  return cachedResult_;
}

TSingleFormulaValue TFormulaRecord::ResultCopy() const {
  // Unlike CachedResult, leaves the kept text where it is, so value queries do not change how the
  // result is stored.
  if (!resultText_) return cachedResult_;
  TSingleFormulaValue copy;
  copy.Kind = TFormulaValueType::StringValue;
  copy.Text = resultText_->ToString();
  return copy;
}

void TFormulaRecord::SetStringResult(std::u16string_view text, TCellArena* arena) {
  // The kind is set to text now, because CachedResult later fills in only the characters.
  cachedResult_ = TSingleFormulaValue::FromString(u"");
  resultText_ = TArenaText::Create(text, arena);
}

void TFormulaRecord::SetCachedResult(const TSingleFormulaValue& v) {
  // Must go first: a text left here would be written over the new result at the next CachedResult.
  resultText_.reset();
  if (v.IsNumber()) {
    cachedResult_ = v;
    return;
  }
  cachedResult_ = TSingleFormulaValue();
  // A lambda is stored as error 0x30, an empty or missing value as the number 0, and a kind not
  // listed here as error 0x2A.
  if (v.IsLambda())
    cachedResult_ = TSingleFormulaValue::FromError(0x30);
  else if (v.IsEmpty() || v.IsMissingArg())
    cachedResult_ = TSingleFormulaValue::FromNumber(0);
  else if (v.IsDateTime() || v.IsString() || v.IsBoolean() || v.IsError())
    cachedResult_ = v;
  else
    cachedResult_ = TSingleFormulaValue::FromError(0x2A);
}

namespace {
// 1 when the tokens call SUBTOTAL, 2 when they call AGGREGATE.
uint8_t SpecialFunctionFlags(const TParsedTokenList& tokens) {
  uint8_t flags = 0;
  // Scans the whole list, as one formula may call both functions, which gives 3. Function tokens
  // without data are passed over.
  for (TBaseParsedToken* t : tokens.Tokens()) {
    if (auto* f = AsFunctionTokenOrNil(t)) {
      if (f->FunctionData != nullptr && f->FunctionData->Id == 344) flags |= 1;
      if (f->FunctionData != nullptr && f->FunctionData->Id == 515) flags |= 2;
    }
  }
  return flags;
}

// The same for shared tokens. The cells of a few shared formulas (the columns of a block, say) are read
// in turn, so the answers for the last few lists asked about are kept while those lists live.
uint8_t SharedSpecialFunctionFlags(const std::shared_ptr<const TParsedTokenList>& shared) {
  struct TKnown {
    // The list's address, compared first; the list is the one asked about only while it lives (a
    // new list may come to the address of one gone).
    const TParsedTokenList* Address = nullptr;
    std::weak_ptr<const TParsedTokenList> List;
    uint8_t Flags = 0;
  };
  constexpr size_t kKept = 8;
  // Each thread has its own table, so no lock is needed.
  thread_local std::array<TKnown, kKept> known;
  thread_local size_t next = 0;
  for (const TKnown& k : known)
    if (k.Address == shared.get() && !k.List.expired()) return k.Flags;
  // Slots are reused in the order they were filled, and a hit does not renew one: a ninth list
  // replaces the first even if that was just asked for.
  TKnown& slot = known[next];
  next = (next + 1) % kKept;
  slot.Address = shared.get();
  slot.List = shared;
  slot.Flags = SpecialFunctionFlags(*shared);
  return slot.Flags;
}
}  // namespace

void TFormulaRecord::ScanSpecialFunctions(const TParsedTokenList& tokens) {
  // Only the two function bits are replaced and the bx bit stays: Flags 7 with tokens calling just
  // AGGREGATE becomes 4 | 2 = 6.
  Flags = static_cast<uint8_t>((Flags & ~3) | SpecialFunctionFlags(tokens));
}

bool TFormulaRecord::GetExpKey(int64_t& key) const {
  // A cell holding shared tokens or kept bytes answers false, and nothing is converted to find
  // out.
  if (shared_ || !tokens_ || !tokens_->IsSingleExpToken()) return false;
  const auto* e = static_cast<const TExp_Token*>(tokens_->GetToken(0));
  // Row 2, column 3 gives 0x0000000200000003. The unsigned cast keeps a negative column from
  // spreading into the row half.
  key = (static_cast<int64_t>(e->Row) << 32) | static_cast<uint32_t>(e->Col);
  return true;
}

void TFormulaRecord::ApplySharedTokensAt(std::shared_ptr<const TParsedTokenList> shared, int32_t row,
                                         int32_t col, int32_t kind) {
  // Both other forms are dropped, since ReadTokens prefers the cell's own list and Tokens would
  // convert leftover bytes. The shared list must not be null: its functions are scanned below.
  tokens_.reset();
  expressionBook_ = nullptr;
  shared_ = std::move(shared);
  sharedRow_ = row;
  sharedCol_ = col;
  sharedKind_ = kind;
  Options &= ~0x0008;
  Flags = static_cast<uint8_t>((Flags & ~3) | SharedSpecialFunctionFlags(shared_));
}

std::unique_ptr<TParsedTokenList> TFormulaRecord::AnchoredSharedTokens() const {
  // Works on a clone because other cells may read the shared list.
  std::unique_ptr<TParsedTokenList> own = shared_->Clone(false, nullptr);
  for (int32_t i = 0; i < own->Count(); ++i) {
    const int32_t base = own->GetToken(i)->GetBaseId();
    if (base == ptg::RefN || base == ptg::AreaN) {
      // The conversion acts on the token at the list's current position, so the position is set
      // first.
      own->SetPosition(i);
      own->MakeCurrentAbsolute(sharedRow_, sharedCol_, sharedKind_);
    }
  }
  return own;
}

TParsedTokenList* TFormulaRecord::Tokens() const {
  // At most one of the two forms is present, as ApplySharedTokensAt drops the bytes. The shared
  // list is released only after the clone is made from it; from then on changes to these tokens
  // concern this cell alone. The result is null for a cell without a convertible expression.
  if (expressionBook_) ConvertKeptExpression();
  if (shared_) {
    tokens_ = AnchoredSharedTokens();
    shared_.reset();
  }
  return tokens_.get();
}

TFormulaSpan TFormulaRecord::GetFormulaSpan(const ICellList* cells) const {
  const TParsedTokenList* tokens = ReadTokens();
  // Only a formula of exactly one token can point at an array or table. A kept expression has no
  // list here and counts as a single cell.
  if (cells == nullptr || !tokens || tokens->Count() != 1) return TFormulaSpan::CreateSingleCell();
  TBaseParsedToken* only = tokens->GetToken(0);
  if (auto* e = AsExp_TokenOrNil(only)) {
    TArrayRecord* a = nullptr;
    // The range is inclusive, hence the + 1: rows 2 to 4 span 3. The last argument is true only
    // for the cell that holds the ARRAY record itself.
    if (cells->TryGetArrayRecord(e->Row, e->Col, a))
      return TFormulaSpan::Create(a->Range.Bottom - a->Range.Top + 1, a->Range.Right - a->Range.Left + 1,
                                  array_ != nullptr);
  } else if (auto* t = dynamic_cast<TTableToken*>(only)) {
    TTableRecord* table = nullptr;
    if (cells->TryGetTableRecord(t->Row, t->Col, table))
      return TFormulaSpan::Create(table->LastRow - table->FirstRow + 1, table->LastCol - table->FirstCol + 1,
                                  table_ != nullptr);
  }
  return TFormulaSpan::CreateSingleCell();
}

void TFormulaRecord::GetCellValue(TCellValue& value, const ICellList* cells,
                                  const TFormulaTextSettings* settings) const {
  std::u16string text;
  // Without settings the text is wanted, in A1 notation and with no workbook.
  const bool wantsText = !(settings != nullptr && settings->SuppressText);
  if ((ReadTokens() || expressionBook_) && wantsText) {
    try {
      const TCellListFormulas formulas(cells);
      IFormulaWorkbook* workbook = settings != nullptr ? settings->Workbook : nullptr;
      const IFormulaCells* formulaCells = cells != nullptr ? &formulas : nullptr;
      TFormulaTextOptions options;
      options.R1C1 = settings != nullptr && settings->R1C1;
      // A cell of a shared formula writes the shared tokens anchored at it, keeping them shared.
      if (shared_) {
        options.AnchorKind = sharedKind_;
        options.AnchorRow = sharedRow_;
        options.AnchorCol = sharedCol_;
      }
      // A kept expression is written without a token list of the cell's own.
      if (!expressionBook_ || !KeptExpressionText(text, workbook, formulaCells, options)) {
        // The bytes could not be written directly, so the cell gets its own list for good; that
        // may still yield none, hence the second check.
        if (expressionBook_) ConvertKeptExpression();
        if (ReadTokens())
          text = TFormulaConvertInternalToText::TokensToText(shared_ ? *shared_ : *tokens_, Row, Col,
                                                             workbook, formulaCells, options);
      }
    } catch (const rtl::Exception& e) {
      // The cell still shows its cached result; the failure goes to the error trace.
      text = GetFormulaSymbol(3) + ErrorCodeToText(42);
      // Positions are 0-based, the trace is 1-based: row 4, column 2 is reported as R5C3.
      const std::string cell = "R" + std::to_string(Row + 1) + "C" + std::to_string(Col + 1);
      ReportRecoverableError(std::make_unique<TRecoveryInvalidFormulaTokens>(
          rtl::Utf8ToUtf16(e.what()), std::u16string(cell.begin(), cell.end())));
    }
  }
  // Tested after the attempt above because a failed conversion there leaves neither tokens nor
  // bytes, and then the stored text is what the cell shows.
  if (!ReadTokens() && !expressionBook_ && storedText_ && wantsText)
    text = GetFormulaSymbol(3) + *storedText_;
  value = TCellValue::FromFormula(TFormula{ResultCopy(), std::move(text), GetFormulaSpan(cells)});
}

}  // namespace workbook
