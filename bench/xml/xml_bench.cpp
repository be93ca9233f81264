// Reads every XML part of a large generated workbook with the XML pull reader and reports MB/s of XML
// (bytes_per_second). The workbook (about 100 MB of XML) is made on first use by make_large_xlsx.sh
// with LibreOffice; set BENCH_XML_FILE to use another package.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace {

using namespace workbook;

std::string DataFile() {
  if (const char* env = std::getenv("BENCH_XML_FILE")) return env;
  std::string path = BENCH_XML_DATA;
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string command = std::string("'") + BENCH_XML_SCRIPT + "' '" + path + "'";
    if (std::system(command.c_str()) != 0) std::abort();
  }
  return path;
}

struct Parts {
  std::vector<TBytes> xml;
  int64_t totalBytes = 0;
  TBytes package;
};

const Parts& LoadParts() {
  static Parts parts = [] {
    Parts p;
    TFileReadStream file(DataFile());
    p.package.resize(static_cast<size_t>(file.GetSize()));
    StreamReadFully(file, p.package.data(), static_cast<int64_t>(p.package.size()));
    TReadOnlyMemoryStream s(p.package);
    TPackageReader package(s);
    for (int32_t i = 0; i < package.Zip().Entries().Count(); ++i) {
      std::u16string name = u"/" + package.Zip().Entries()[i].Name;
      std::u16string type = package.GetContentType(name);
      if (type.size() < 3 || type.compare(type.size() - 3, 3, u"xml") != 0) continue;
      p.xml.push_back(package.ReadPartBytes(name));
      p.totalBytes += static_cast<int64_t>(p.xml.back().size());
    }
    return p;
  }();
  return parts;
}

// Tags and attributes of one part, as a loader walks them.
int64_t Walk(TStream& stream) {
  TXmlReader xml(stream);
  int64_t n = 0;
  while (xml.Read()) {
    n += xml.GetAttributeCount();
    if (!xml.IsEndElement() && xml.GetLocalNameChar() == u'c')
      n += static_cast<int64_t>(xml.GetAttribute(u"r").size());
  }
  return n;
}

void BM_XmlReadAllParts(benchmark::State& state) {
  const Parts& parts = LoadParts();
  for (auto _ : state) {
    int64_t n = 0;
    for (const TBytes& part : parts.xml) {
      TReadOnlyMemoryStream s(part);
      n += Walk(s);
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * parts.totalBytes);
}
BENCHMARK(BM_XmlReadAllParts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with the values read as text, the way the sheet loader takes cell values.
void BM_XmlReadValues(benchmark::State& state) {
  const Parts& parts = LoadParts();
  for (auto _ : state) {
    int64_t n = 0;
    for (const TBytes& part : parts.xml) {
      TReadOnlyMemoryStream s(part);
      TXmlReader xml(s);
      while (xml.Read()) {
        if (!xml.IsEndElement() && !xml.IsEmptyElement() &&
            (xml.LocalName() == u"v" || xml.LocalName() == u"t"))
          n += static_cast<int64_t>(xml.ReadElementString().size());
      }
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * parts.totalBytes);
}
BENCHMARK(BM_XmlReadValues)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Inflating the parts from the package and reading them.
void BM_PackageInflateAndRead(benchmark::State& state) {
  const Parts& parts = LoadParts();
  for (auto _ : state) {
    TReadOnlyMemoryStream s(parts.package);
    TPackageReader package(s);
    int64_t n = 0;
    for (int32_t i = 0; i < package.Zip().Entries().Count(); ++i) {
      std::u16string name = u"/" + package.Zip().Entries()[i].Name;
      std::u16string type = package.GetContentType(name);
      if (type.size() < 3 || type.compare(type.size() - 3, 3, u"xml") != 0) continue;
      auto part = package.GetPart(name);
      n += Walk(part->GetStream());
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * parts.totalBytes);
}
BENCHMARK(BM_PackageInflateAndRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Whole parts as bytes, the way kept parts and pictures are taken from the package.
void BM_PackageReadPartBytes(benchmark::State& state) {
  const Parts& parts = LoadParts();
  for (auto _ : state) {
    TReadOnlyMemoryStream s(parts.package);
    TPackageReader package(s);
    int64_t n = 0;
    for (int32_t i = 0; i < package.Zip().Entries().Count(); ++i)
      n += static_cast<int64_t>(package.ReadPartBytes(u"/" + package.Zip().Entries()[i].Name).size());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * parts.totalBytes);
}
BENCHMARK(BM_PackageReadPartBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
