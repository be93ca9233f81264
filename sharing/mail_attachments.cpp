#include "sharing/mail_attachments.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/mail/zip_writer.h"
#include "platform/rtl/files.h"
#include "platform/rtl/safe_file_name.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/streams.h"

namespace sharing {

namespace {

constexpr int kMaxEntries = 10000;

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// A symbolic link standing where a file of the folder is to be written: the write would land wherever
// it points.
bool IsLink(const QString& path) { return QFileInfo(path).isSymLink(); }

}  // namespace

QString SaveAttachment(const mail::TMailPart& part, const QString& folder) {
  const std::string path = rtl::SafePathInFolder(Utf8(folder), part.FileName);
  if (path.empty())
    throw std::runtime_error("The attachment name \"" + part.FileName + "\" cannot be used as a file name.");
  if (IsLink(QString::fromStdString(path)))
    throw std::runtime_error("The attachment " + path + " was not saved: a link stands in its place.");
  rtl::WriteFileAtomic(path, part.Data);
  return QString::fromStdString(path);
}

TZipExtraction ExtractZip(const QString& zipPath, const QString& folder, uint64_t limit) {
  TZipExtraction out;
  std::unique_ptr<workbook::TStream> zipFile;  // declared first: outlives the reader that reads it
  workbook::TZippyReader zip(true);
  try {
    zipFile = std::make_unique<workbook::TFileReadStream>(Utf8(zipPath));
    zip.Open(zipFile.get(), false);
  } catch (const std::exception& e) {
    throw std::runtime_error("The zip file " + Utf8(zipPath) + " cannot be read: " + e.what());
  }
  const QString root = QDir(folder).absolutePath();
  const int count = zip.Entries().Count();
  if (count > kMaxEntries)
    throw std::runtime_error("The zip file " + Utf8(zipPath) + " holds too many entries.");
  uint64_t unpacked = 0;
  const auto stop = [&](const QString& entry) {
    out.Stopped = QStringLiteral(
                      "The zip file %1 would unpack to more than %2 MB; %3 and the entries after it "
                      "were not unpacked.")
                      .arg(zipPath)
                      .arg(limit >> 20)
                      .arg(entry);
  };
  for (int i = 0; i < count; ++i) {
    const workbook::TZipFileInfo& entry = zip.Entries()[i];
    const std::string name = rtl::Utf16ToUtf8(entry.Name);
    const QString qname = QString::fromStdString(name);
    if (!rtl::RelativeNameStaysInside(name)) {
      out.Refused << qname;
      continue;
    }
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + qname);
    if (!target.startsWith(root + QLatin1Char('/'))) {
      out.Refused << qname;
      continue;
    }
    if (name.back() == '/') {
      QDir().mkpath(target);
      continue;
    }
    // The size the archive declares is known before a byte is inflated.
    if (entry.UncompressedSize < 0 || static_cast<uint64_t>(entry.UncompressedSize) > limit - unpacked) {
      stop(qname);
      break;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    // A link planted in the folder is never followed out of it, nor written through.
    const QFileInfo parent(QFileInfo(target).absolutePath());
    if (!parent.canonicalFilePath().startsWith(QDir(root).canonicalPath()) || IsLink(target)) {
      out.Refused << qname;
      continue;
    }
    try {
      // Inflated a piece at a time straight into the file; the file takes the entry's place only when
      // the whole entry has arrived. The entry's stream delivers the declared size and no more: data
      // that goes on past it (or ends short of it) is a damaged entry, raised before the file is in place.
      rtl::TAtomicFileWriter file(Utf8(target));
      const std::unique_ptr<workbook::TStream> stream = zip.OpenEntryStream(entry);
      std::vector<uint8_t> chunk(65536);
      for (int64_t n; (n = stream->Read(chunk.data(), static_cast<int64_t>(chunk.size()))) > 0;) {
        unpacked += static_cast<uint64_t>(n);
        file.Write(chunk.data(), static_cast<size_t>(n));
      }
      file.Commit();
    } catch (const std::exception& e) {
      throw std::runtime_error("The zip entry " + name + " cannot be extracted: " + e.what());
    }
    out.Entries << qname;
  }
  return out;
}

void ZipFiles(const QString& zipPath, const QStringList& files) {
  std::vector<mail::TZipSource> sources;
  std::set<std::u16string> used;
  for (const QString& f : files) {
    const std::u16string base = rtl::SafeBaseName(
        std::u16string_view(reinterpret_cast<const char16_t*>(QFileInfo(f).fileName().utf16()),
                            static_cast<size_t>(QFileInfo(f).fileName().size())));
    std::u16string name = base.empty() ? u"file" : base;
    for (int n = 2; used.count(name); ++n) name = rtl::NumberedFileName(base, n);
    used.insert(name);
    sources.push_back({rtl::Utf16ToUtf8(name), Utf8(f)});
  }
  try {
    mail::WriteZipFile(Utf8(zipPath), sources);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace sharing
