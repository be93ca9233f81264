// What the formula text parser and the token printer share: the function table, the vocabulary
// texts, the string stacks and the whitespace stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls_compact {

// The class a function's token carries, or that a whole formula must have.
enum class TFmReturnType : uint8_t { fmValue, fmRef, fmArray };

struct TCellFuncData {
  int Index = 0;
  std::u16string Name;
  int MinArgCount = 0;
  int MaxArgCount = 0;
  TFmReturnType ReturnType = TFmReturnType::fmValue;
  std::u16string ParamType;  // one letter a parameter: V value, R reference, A array, - none
};

inline constexpr int kFuncNameCount = 368;
// The entry of a built-in function number, 0..367.
const TCellFuncData& FuncNameArray(int index);
// The number of the function whose name equals the text exactly, or -1.
int FindFuncByName(std::u16string_view name);

// Vocabulary texts.
inline constexpr std::u16string_view fmStartFormula = u"=";
inline constexpr std::u16string_view fmTable = u"TABLE";
inline constexpr std::u16string_view fmTrue = u"TRUE";
inline constexpr std::u16string_view fmFalse = u"FALSE";
inline constexpr std::u16string_view fmErrUnknown = u"#VADIDAZ_UNKNOWN";
inline constexpr int kMaxFormulaLen = 1024;

// Messages of the formula code that the engine's table does not list.
inline constexpr std::u16string_view ErrStringStackEmpty = u"String Stack is empty";
inline constexpr std::u16string_view ErrWhiteSpaceStackEmpty = u"WhiteSpace Stack is empty";
inline constexpr std::u16string_view ErrArrayFormulasNotSupported =
    u"Writing array formulas is not yet supported";
inline constexpr std::u16string_view ErrExternalNamesNotSupported = u"External names are not supported: ";

// The text of a BIFF8 error code in a formula, "#VADIDAZ_UNKNOWN" for unknown codes.
std::u16string_view FormulaErrorText(uint8_t code);

class TStringStack {
 public:
  virtual ~TStringStack() = default;
  int Count() const { return static_cast<int>(FList.size()); }
  bool AtLeast(int aCount) const { return Count() >= aCount; }
  virtual void Push(std::u16string s) { FList.push_back(std::move(s)); }
  std::u16string Pop();
  const std::u16string& Peek() const;

 protected:
  std::vector<std::u16string> FList;
};

class TFormulaStack : public TStringStack {
 public:
  void Push(std::u16string s) override {
    TStringStack::Push(std::move(s));
    FmSpaces.clear();
    FmPreSpaces.clear();
    FmPostSpaces.clear();
  }
  std::u16string FmSpaces, FmPreSpaces, FmPostSpaces;
};

struct TWhiteSpace {
  uint8_t Count = 0;
  uint8_t Kind = 0;  // 0 before the next token, 2 before "(", 4 before ")"; odd kinds: carriage returns
};

class TWhiteSpaceStack {
 public:
  int Count() const { return static_cast<int>(FList.size()); }
  bool AtLeast(int aCount) const { return Count() >= aCount; }
  void Push(TWhiteSpace w) { FList.push_back(w); }
  TWhiteSpace Pop();
  const TWhiteSpace& Peek() const;

 private:
  std::vector<TWhiteSpace> FList;
};

}  // namespace xls_compact
