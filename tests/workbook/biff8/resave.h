// A workbook read from an .xls written back as the sheet writers give it: the original globals (sheet
// offsets moved, the drawing groups as the workbook holds them when saved) and every sheet section
// saved from the model, in the compound file of the original.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "workbook/biff8/mem_ole2.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/sheet_writer.h"
#include "workbook/model/workbook_globals.h"

namespace biff8_test {

using namespace workbook;

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a record as a writer puts it in the stream, with its CONTINUE records.
inline void AppendRecord(std::vector<uint8_t>& out, const TxBaseRecord& head) {
  for (const TxBaseRecord* r = &head; r; r = r->Continue()) {
    const size_t n = r->Data.size();
    out.insert(out.end(), {static_cast<uint8_t>(r->Id()), static_cast<uint8_t>(r->Id() >> 8),
                           static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
    out.insert(out.end(), r->Data.begin(), r->Data.end());
  }
}

// The file with its workbook stream made of the original globals (sheet offsets moved) and every sheet
// as the sheet writers give it. The globals' drawing groups are those the workbook holds when saved
// (TWorkbookGlobals::DrawingGroupsToFile), at the place of the groups read or, for a workbook that had
// none, before the shared strings.
// withSst false: the save has no shared-string index, every text goes out in its cell.
inline std::vector<uint8_t> Resave(const std::vector<uint8_t>& file, TWorkbook& book, bool withSst = true) {
  TReadOnlyMemoryStream in(file);
  auto ole = TOle2File::CreateOnStream(in);
  EXPECT_TRUE(ole->TrySelectWorkbookStream());
  const TBytes stream = ole->ReadBytes(ole->GetLength());

  // The globals: up to their EOF, with the BOUNDSHEET offsets and the shared strings noted.
  TBiffRecordStream records(stream.data(), stream.size());
  std::vector<size_t> sheetOffsets;
  TSaveData save;  // the file position of each cell XF: the k-th XF record that is not a style's
  int32_t xfCount = 0;
  TSST sst;
  std::vector<uint8_t> globals;
  bool groupsWritten = false;
  const auto writeGroups = [&] {
    if (groupsWritten || !book.Globals) return;
    groupsWritten = true;
    book.Globals->DrawingGroupsToFile();
    for (const TRecordPtr<TxBaseRecord>& r : book.Globals->KeptRecords)
      if (r && (r->Id() == 0x00EB || r->Id() == 0x0866)) AppendRecord(globals, *r);
  };
  while (!records.AtEnd()) {
    const size_t at = records.Position();
    std::vector<uint8_t> data;
    TContinueChain chain;
    const int32_t id = records.Next(data, chain);
    if (id == 0x0085) sheetOffsets.push_back(globals.size() + 4);
    if (id == 0x00FC || id == 0x000A) writeGroups();
    if (id == 0x00EB || id == 0x0866) {
      writeGroups();
    } else {
      globals.insert(globals.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                     stream.begin() + static_cast<std::ptrdiff_t>(records.Position()));
    }
    if (id == 0x00E0 && data.size() >= 6) {
      if ((data[4] & 0x04) == 0) save.CellXFs.push_back(xfCount);
      ++xfCount;
    }
    if (id == 0x00FC) {
      TxBaseRecord record(id, std::move(data), std::move(chain));
      sst.Load(record);
    } else {
      TxBaseRecord drop(id, std::move(data), std::move(chain));
    }
    if (id == 0x000A) break;
  }
  std::vector<TSSTEntry*> entries;
  for (int32_t i = 0; i < sst.LoadIndexCount(); ++i) entries.push_back(sst.GetEntry(i));

  if (withSst)
    save.SstIndexOf = [&entries](const TSSTEntry& entry) {
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] && entries[i]->Equals(entry)) return static_cast<int32_t>(i);
      return -1;
    };
  TBiff8CFRuleWriter rules(&book.Globals->Styles.Dxfs);

  std::vector<uint8_t> out = std::move(globals);
  EXPECT_EQ(sheetOffsets.size(), book.Sheets.size());
  for (size_t i = 0; i < book.Sheets.size() && i < sheetOffsets.size(); ++i) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    for (int k = 0; k < 4; ++k)
      out[sheetOffsets[i] + static_cast<size_t>(k)] = static_cast<uint8_t>(offset >> (8 * k));
    MemOle2 writer;
    save.StreamOffset = offset;
    book.Sheets[i]->SaveToStream(writer, &rules, &save);
    const TBytes bytes = writer.GetBytes();
    EXPECT_EQ(book.Sheets[i]->SectionSize(nullptr, &rules, &save), static_cast<int64_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }

  TReadOnlyMemoryStream again(file);
  auto target = TOle2File::CreateOnStream(again);
  TMemoryStream result;
  target->PrepareForWrite(result, u"Workbook");
  target->WriteRaw(out.data(), static_cast<int64_t>(out.size()));
  target->Close();
  return result.Bytes();
}

}  // namespace biff8_test
