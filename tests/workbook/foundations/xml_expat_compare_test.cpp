// Every XML part of every real workbook package: the reader's events must equal those that Python's
// expat binding reads (tests/fixtures/workbook_foundations/expat_events.py writes them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/batch_answers.h"
#include "tests/support/real_files.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace workbook {
namespace {

// Makes text fit on one line of output, so that line ends inside a value cannot split an event.
// Backslashes are doubled to keep the escapes unambiguous: a real line feed becomes \n, a written
// backslash and n becomes \\n.
std::string Esc(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out += rtl::Utf16ToUtf8(s.substr(i, 2));
      ++i;
      continue;
    }
    char buf[16];
    if (c == u'\\') {
      out += "\\\\";
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c < 0x20) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      out += buf;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += rtl::Utf16ToUtf8(s.substr(i, 1));
    }
  }
  return out;
}

// Puts the namespace address in braces before the local name, so that elements compare by
// namespace and not by the prefix a file happens to use.
std::u16string Qualified(const std::u16string& uri, const std::u16string& local) {
  return uri.empty() ? local : u"{" + uri + u"}" + local;
}

// The reader's events for one part, in the script's line form.
std::vector<std::string> ReaderEvents(const TBytes& data) {
  std::vector<std::string> out;
  TReadOnlyMemoryStream stream(data);
  TXmlReader xml(stream);
  xml.SetKeepText(true);
  int depth = 0;
  while (xml.Read()) {
    // The reader hands over the text met before a tag together with that tag, so the text line
    // goes out first. At depth 0 it lies outside the root element and is dropped.
    if (depth > 0 && !xml.Text().empty()) out.push_back("T " + Esc(xml.Text()));
    std::u16string name = Qualified(xml.GetNamespaceUri(), xml.LocalName());
    if (xml.IsEndElement()) {
      out.push_back("E " + Esc(name));
      --depth;
      continue;
    }
    out.push_back("S " + Esc(name));
    std::vector<std::string> atts;
    for (const TXmlAtt& a : xml.GetAttributes()) {
      // An attribute without a prefix is in no namespace; the default namespace applies to
      // elements only.
      std::u16string uri = a.Prefix.empty() ? std::u16string() : xml.LookupPrefix(a.Prefix);
      atts.push_back("A " + Esc(Qualified(uri, a.Name)) + "=" + Esc(a.Value));
    }
    // Attribute order has no meaning in XML, so the lines are put in a fixed order before they are
    // compared.
    std::sort(atts.begin(), atts.end());
    out.insert(out.end(), atts.begin(), atts.end());
    ++depth;
    // The reader gives no separate end tag for an empty element, so it is added here: <a/> yields
    // the same S and E lines as <a></a>.
    if (xml.IsEmptyElement()) {
      out.push_back("E " + Esc(name));
      --depth;
    }
  }
  return out;
}

struct Section {
  std::string part;
  std::vector<std::string> lines;
};

// Guards against a missing set of packages, with which the cases below would have little or
// nothing to compare.
TEST(XmlExpatCompareTest, TheRealPackagesAreThere) { EXPECT_GT(tess_test::RealPackageFiles().size(), 50u); }

std::string ExpatScript() {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook_foundations/expat_events.py";
}

// What the script answers for a package depends on the package and the scripts.
std::string ExpatKey(const std::filesystem::path& package) {
  // The path goes into the key beside the contents because the answer repeats it after "== ", and
  // the case checks that line.
  return tess_test::AnswerKey()
      .AddFile(ExpatScript())
      .AddFile(std::string(TESS_SOURCE_DIR) + "/tests/support/batch_answers.py")
      .Add(package.string())
      .AddFile(package)
      .Text();
}

// One case per package, so that the cases spread over the test run and a failure names its file. The
// script reads every package in one run; each case reads its package's events.
class XmlExpatCompare : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(XmlExpatCompare, EveryXmlPartReadsLikeExpat) {
  const std::string package = GetParam().string();
  // Static, so that the cases run in one process share the batch.
  static tess_test::BatchAnswers batch("workbook_foundations_expat_events",
                                       "/usr/bin/python3 " + tess_test::ShellQuote(ExpatScript()));
  std::string problem;
  // The second argument lists every package, not just this one, under the same keys the cases ask
  // with; that is how one run of the script serves them all.
  const auto answer = batch.Get(
      ExpatKey(GetParam()),
      [](const std::filesystem::path&) {
        std::vector<tess_test::BatchItem> items;
        for (const std::filesystem::path& p : tess_test::RealPackageFiles())
          items.push_back({ExpatKey(p), {p.string()}});
        return items;
      },
      &problem);
  ASSERT_TRUE(answer) << problem;
  ASSERT_EQ(answer->Exit, 0) << answer->Output;

  std::istringstream in(answer->Output);
  std::string line;
  bool listed = false, noZip = false;
  std::vector<Section> sections;
  // An answer holds "== " and the package path, then either NOZIP or, for each part, "-- " and its
  // name followed by its event lines.
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      listed = line.substr(3) == package;
    } else if (line == "NOZIP") {
      noZip = true;
    } else if (line.rfind("-- ", 0) == 0) {
      sections.push_back(Section{line.substr(3), {}});
    } else if (!sections.empty()) {
      sections.back().lines.push_back(line);
    }
  }
  ASSERT_TRUE(listed) << "the script wrote nothing for " << package;

  TFileReadStream file(package);
  TZippyReader zip(false);
  bool opened = true;
  try {
    zip.Open(&file, false);
  } catch (const std::exception&) {
    opened = false;
  }
  if (noZip) {
    // Not an archive for zipfile: a clean error here too, unless our reader finds a sound archive.
    EXPECT_FALSE(opened);
    return;
  }
  ASSERT_TRUE(opened);
  EXPECT_FALSE(sections.empty()) << "a package without XML parts";
  for (const Section& sec : sections) {
    std::vector<std::string> ours;
    try {
      ours = ReaderEvents(zip.ReadEntryBytes(rtl::Utf8ToUtf16PerByte(sec.part)));
    } catch (const std::exception&) {
      // The events read before the failure are discarded: a part that cannot be read is the single
      // line ERROR, which matches only if the script wrote the same for it.
      ours = {"ERROR"};
    }
    if (ours != sec.lines) {
      // Finds the first event that differs. If one list is the beginning of the other, the index
      // stops at the shorter one's length and that side prints as <end>.
      size_t i = 0;
      while (i < ours.size() && i < sec.lines.size() && ours[i] == sec.lines[i]) ++i;
      ADD_FAILURE() << sec.part << " differs at event " << i << ": ours '"
                    << (i < ours.size() ? ours[i].substr(0, 200) : "<end>") << "' expat '"
                    << (i < sec.lines.size() ? sec.lines[i].substr(0, 200) : "<end>") << "'";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Real, XmlExpatCompare, ::testing::ValuesIn(tess_test::RealPackageFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& caseInfo) {
                           // GoogleTest needs case names that are unique and free of path
                           // characters, so the path is not used as it stands.
                           return tess_test::RealCaseName(caseInfo.param);
                         });

}  // namespace
}  // namespace workbook
