// Checks of the engine's message tables against the tables themselves: every name stands for its code
// and gives its text as stored, and a digest of all texts pins them letter for letter.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace workbook::message_table {

// One line of a message table, read from the table itself.
template <class TCode>
struct TableEntry {
  const char* Name;
  int32_t Code;
  TCode Error;
  const char16_t* Text;
};

// FNV-1a over the UTF-16 units of every text, each followed by a zero unit.
inline uint64_t TextsDigest(const std::u16string& texts) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char16_t unit : texts) {
    h ^= unit;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Checks a table's names against their codes and the engine's texts; returns the digest of the texts.
template <class TCode, size_t N, class TText>
uint64_t CheckTable(const TableEntry<TCode> (&table)[N], int32_t count, TText textOf) {
  EXPECT_EQ(N, static_cast<size_t>(count));
  std::u16string all;
  for (size_t i = 0; i < N; ++i) {
    EXPECT_EQ(table[i].Code, static_cast<int32_t>(i)) << table[i].Name;
    EXPECT_EQ(static_cast<int32_t>(table[i].Error), table[i].Code) << table[i].Name;
    const std::u16string text = textOf(table[i].Error);
    EXPECT_EQ(text, table[i].Text) << table[i].Name;
    all += text;
    all += char16_t(0);
  }
  return TextsDigest(all);
}

}  // namespace workbook::message_table
