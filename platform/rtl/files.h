// Files: whole-file reads, atomic writes, text files, folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/page_buffer.h"

namespace rtl {

// Paths are UTF-8 with "/" separators. Failures throw EFileError naming the file.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// The same read into a page buffer: a large file costs a few page faults, and its pages can be
// handed back while it is read.
TPageBuffer ReadFilePages(const std::string& path);
// Raises EFileError when an existing file may not be written: it lacks write permission for the user
// (access), or every write bit of its mode is off (so that a read-only file stays so for root too).
void CheckTargetWritable(const std::string& path);

// Who may read a file that a save writes: `Keep` gives an existing file its own mode again and a new
// one the usual mode under the umask; `OwnerOnly` (files that hold secrets) makes it 0600 either way.
enum class TFileAccess { Keep, OwnerOnly };
// An exact mode for the file a save writes, whatever mode the file had: a copy takes its source's.
struct TExactMode {
  unsigned Bits;  // permission bits, 0777 at most
};

// Writes to a temporary file in the same folder, then renames it over the target: a failure leaves
// the old file as it was and no temporary file. A read-only target is refused (CheckTargetWritable)
// before anything is written. The temporary file has the final mode before a byte is written. A
// symbolic link is written through to the file it names; a file with several hard links is rewritten in
// place once its new content is complete beside it, so the links stay. Nothing else beside the target
// is touched: what a killed save left goes at the next start, from its note (SetSaveNoteFolder).
void WriteFileAtomic(const std::string& path, const void* data, size_t size,
                     TFileAccess access = TFileAccess::Keep);
inline void WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                            TFileAccess access = TFileAccess::Keep) {
  WriteFileAtomic(path, bytes.data(), bytes.size(), access);
}
void WriteFileAtomic(const std::string& path, const void* data, size_t size, TExactMode mode);
// Copies a whole file as WriteFileAtomic writes: the copy takes its source's permission bits, so the
// copy of a private file is private too. Raises EFileError when the source cannot be read or changes
// size while it is read.
void CopyFileAtomic(const std::string& source, const std::string& target);
// The same write for content that arrives in pieces (and need not fit in memory): the temporary file is
// made when the writer is, Write appends to it, Commit puts it in the target's place. A writer that goes
// without a Commit, or whose write fails, removes its temporary file and leaves the target as it was.
class TAtomicFileWriter {
 public:
  explicit TAtomicFileWriter(const std::string& path, TFileAccess access = TFileAccess::Keep);
  TAtomicFileWriter(const std::string& path, TExactMode mode);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  void Write(const void* data, size_t size);
  void Commit();
  // Instead of Commit, for content that must never replace a file: once the content is on the disk, it
  // takes the first of the names nameFor(0), nameFor(1), ... nameFor(count - 1) that nothing (not even a
  // dangling link) has yet, and that name is returned; empty when every one is taken (the content is
  // dropped). A name that cannot be made for another reason raises EFileError. The writer's own path
  // only names its temporary file ("PATH.<16 hex digits>.tmp").
  std::string CommitAsNewFile(const std::function<std::string(int)>& nameFor, int count);
  // Bytes written so far.
  uint64_t Size() const { return written_; }
  // The temporary file, for content that only a writer of named files can make (a PDF printer): it
  // writes the whole content there, then Commit puts that in the target's place.
  const std::string& TemporaryPath() const { return tmp_; }

 private:
  void Create(TFileAccess access, int exactMode);
  void Discard() noexcept;
  void DropNote() noexcept;

  std::string path_, target_, tmp_, note_;
  int fd_ = -1;
  bool inPlace_ = false;
  uint64_t written_ = 0;
};
// While a folder is set, every save leaves a note of its temporary file there until the save ends, so
// that a later run can remove what a killed save left beside its target, wherever that was. Empty (the
// default): no notes.
void SetSaveNoteFolder(const std::string& folder);
// Removes the temporary files that killed saves left, as the notes in `folder` name them, and the notes
// of saves that ended: only a file at the noted place, of the noted identity, named as a save names its
// temporary files, and held by no running save goes. Every other file stays.
void RemoveTemporaryFilesOfKilledSaves(const std::string& folder);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path);
bool DeleteFileIfExists(const std::string& path);

// Text files in the system code page (UTF-8 on Linux); lines end in CRLF when written; reading accepts
// CRLF, LF and CR, and skips a UTF-8 byte-order mark.
std::vector<std::u16string> ReadTextLines(const std::string& path);
void WriteTextLines(const std::string& path, const std::vector<std::u16string>& lines,
                    TFileAccess access = TFileAccess::Keep);
// UTF-16LE with the FF FE byte-order mark.
void WriteUtf16LeFile(const std::string& path, std::u16string_view text);
// ASCII: every character above 0x7F becomes "?".
void WriteAsciiFile(const std::string& path, std::u16string_view text);

}  // namespace rtl
