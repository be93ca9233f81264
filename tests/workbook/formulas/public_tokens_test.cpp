// The public token list.
#include "workbook/formulas/public_tokens.h"

#include <gtest/gtest.h>

#include "workbook/foundations/platform_errors.h"

namespace workbook {
namespace {

// Counts the tokens alive, so that the test sees the list free them.
class TCountedToken : public TToken {
 public:
  explicit TCountedToken(int& alive) : TToken(TTokenType::Whitespace), alive_(alive) { ++alive_; }
  ~TCountedToken() override { --alive_; }

 private:
  int& alive_;
};

TEST(PublicTokens, ListOwnsItsTokens) {
  int alive = 0;
  {
    ITokenList list = CreateTokenList(4);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(list->IsArrayFormula);
    EXPECT_TRUE(list->Span.IsTopLeft());
    EXPECT_EQ(list->Span.GetRowSpan(), 1);
    EXPECT_EQ(list->Add(std::make_unique<TCountedToken>(alive)), 0);
    EXPECT_EQ(list->Add(std::make_unique<TCountedToken>(alive)), 1);
    list->SetToken(0, std::make_unique<TCountedToken>(alive));  // the replaced token is freed
    EXPECT_EQ(alive, 2);
    EXPECT_THROW(list->Delete(2), EArgumentOutOfRangeException);
    EXPECT_THROW(list->Insert(3, std::make_unique<TCountedToken>(alive)), EArgumentOutOfRangeException);
    EXPECT_EQ(list->Count(), 2);
    list->Insert(2, std::make_unique<TCountedToken>(alive));
    EXPECT_EQ(list->GetToken(2).Kind, TTokenType::Whitespace);
    list->Delete(0);
    EXPECT_EQ(alive, 2);
    ITokenList second = list;  // the list lives while a reference does
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace workbook
