#include "platform/rtl/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"

namespace rtl {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw EFileError(what + " \"" + path + "\": " + std::strerror(err));
}

std::string ParentDir(const std::string& path) {
  auto pos = path.find_last_of('/');
  if (pos == std::string::npos) return ".";
  if (pos == 0) return "/";
  return path.substr(0, pos);
}

void WriteAll(int fd, const void* data, size_t size, const std::string& path) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t w = ::write(fd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      throw EFileError("Cannot write \"" + path + "\": " + std::strerror(err));
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
}

// The path a chain of symbolic links ends at (the path itself when it is no link); a link to a file
// that does not exist yet resolves to that file. Bounded, so a loop of links ends (empty result).
std::string ResolveSymbolicLinks(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string next(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), next.data(), next.size());
    if (n <= 0 || static_cast<size_t>(n) >= next.size()) return p;
    next.resize(static_cast<size_t>(n));
    if (next.front() == '/') {
      p = next;
    } else {
      std::string joined = ParentDir(p);
      joined += '/';
      joined += next;
      p = std::move(joined);
    }
  }
  return std::string();
}

// Takes the save's lock on its new temporary file and checks that the file is still there (a clean-up
// of another run may have removed a file of that name between its creation and the lock).
bool LockedAndPresent(int fd, const std::string& tmp) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat byFd {
  }, byName{};
  return ::fstat(fd, &byFd) == 0 && ::stat(tmp.c_str(), &byName) == 0 && byFd.st_ino == byName.st_ino &&
         byFd.st_dev == byName.st_dev;
}

// Writes the new content (the first `size` bytes of the file open as `from`) over the file itself,
// keeping its inode and so all its hard links.
bool RewriteInPlaceFrom(int from, const std::string& target, size_t size) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  uint8_t chunk[65536];
  for (size_t done = 0; ok && done < size;) {
    const ssize_t n = ::pread(from, chunk, std::min(sizeof chunk, size - done), static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    try {
      WriteAll(fd, chunk, static_cast<size_t>(n), target);
    } catch (const EFileError&) {
      ok = false;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// "NAME.<16 hex digits>.tmp": the temporary files that saves of NAME make beside it.
bool IsTemporaryOf(const std::string& entry, const std::string& base) {
  if (entry.size() != base.size() + 1 + 16 + 4 || entry.compare(0, base.size(), base) != 0) return false;
  if (entry[base.size()] != '.' || entry.compare(entry.size() - 4, 4, ".tmp") != 0) return false;
  for (size_t i = base.size() + 1; i < base.size() + 17; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

// A temporary file's name as saves make it: "NAME.<16 hex digits>.tmp" with a NAME of its own.
bool IsTemporaryName(const std::string& entry) {
  return entry.size() > 1 + 16 + 4 && IsTemporaryOf(entry, entry.substr(0, entry.size() - 1 - 16 - 4));
}

// ---- notes of running saves ----
// A note is a file "<16 hex digits>.note" in the note folder holding "DEV INO PATH": the device and
// inode of a save's temporary file and its path.

std::mutex& NoteMutex() {
  static std::mutex m;
  return m;
}
std::string& NoteFolder() {
  static std::string folder;
  return folder;
}

bool IsNoteName(const std::string& entry) {
  if (entry.size() != 16 + 5 || entry.compare(16, 5, ".note") != 0) return false;
  for (size_t i = 0; i < 16; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

std::mt19937_64& SaveRandom() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return rng;
}

// Leaves the note of a save's temporary file open as fd; returns the note's path, empty when no note
// folder is set or the note cannot be written (the save goes on without one).
std::string WriteNote(int fd, const std::string& tmp) {
  std::string folder;
  {
    const std::lock_guard<std::mutex> lock(NoteMutex());
    folder = NoteFolder();
  }
  struct stat st {};
  if (folder.empty() || ::fstat(fd, &st) != 0) return std::string();
  const std::string text = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + tmp;
  for (int attempt = 0; attempt < 4; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.note", static_cast<unsigned long long>(SaveRandom()()));
    std::string note = folder + name;
    const int nfd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (nfd < 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    bool ok = true;
    try {
      WriteAll(nfd, text.data(), text.size(), note);
    } catch (const EFileError&) {
      ok = false;
    }
    ok = ::close(nfd) == 0 && ok;
    if (ok) return note;
    ::unlink(note.c_str());
    return std::string();
  }
  return std::string();
}

// What a note says; false when it is no note a save wrote.
bool ReadNote(const std::string& note, dev_t& dev, ino_t& ino, std::string& path) {
  const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= 3 * PATH_MAX) {
    text.resize(static_cast<size_t>(st.st_size));
    if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) text.clear();
  }
  ::close(fd);
  const size_t a = text.find(' '), b = a == std::string::npos ? a : text.find(' ', a + 1);
  if (b == std::string::npos || b + 1 >= text.size() || text[b + 1] != '/') return false;
  try {
    size_t used = 0;
    const unsigned long long d = std::stoull(text.substr(0, a), &used);
    if (used != a) return false;
    const unsigned long long i = std::stoull(text.substr(a + 1, b - a - 1), &used);
    if (used != b - a - 1) return false;
    dev = static_cast<dev_t>(d);
    ino = static_cast<ino_t>(i);
  } catch (const std::exception&) {
    return false;
  }
  path = text.substr(b + 1);
  return true;
}

// Whether the noted temporary file is gone now (removed here, or never left behind); false while a
// running save holds it.
bool RemoveNotedTemporary(const std::string& note) {
  dev_t dev{};
  ino_t ino{};
  std::string path;
  if (!ReadNote(note, dev, ino, path)) return true;
  const auto slash = path.find_last_of('/');
  if (!IsTemporaryName(path.substr(slash + 1))) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return true;
  struct stat st {};
  bool gone = true;
  const auto same = [&](const struct stat& s) {
    return S_ISREG(s.st_mode) && s.st_dev == dev && s.st_ino == ino;
  };
  if (::fstat(fd, &st) == 0 && same(st)) {
    // A running save holds the lock on its file; the lock of a killed one went with its process.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat byName {};
      if (::lstat(path.c_str(), &byName) == 0 && same(byName)) ::unlink(path.c_str());
    } else {
      gone = false;
    }
  }
  ::close(fd);
  return gone;
}

}  // namespace

void SetSaveNoteFolder(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(NoteMutex());
  NoteFolder() = folder;
  while (NoteFolder().size() > 1 && NoteFolder().back() == '/') NoteFolder().pop_back();
}

void RemoveTemporaryFilesOfKilledSaves(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> notes;
  while (const dirent* e = ::readdir(d)) {
    if (IsNoteName(e->d_name)) notes.push_back(folder + "/" + e->d_name);
  }
  ::closedir(d);
  for (const std::string& note : notes) {
    if (RemoveNotedTemporary(note)) ::unlink(note.c_str());
  }
}

namespace {

// Opens a file for a whole-file read: a regular file, or EFileError naming it. size is its size now.
int OpenForWholeRead(const std::string& path, size_t& size, mode_t* mode = nullptr) {
  // Non-blocking open, so a named pipe cannot stall the program before it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Fail("Cannot open file", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    Fail("Cannot open file", path, err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail("Cannot open file", path, EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    // Devices and pipes have no end to read to.
    ::close(fd);
    throw EFileError("Cannot open file \"" + path + "\": not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (mode) *mode = st.st_mode;
  return fd;
}

// Reads the whole file into a buffer of the expected size, grown (grow(used, more)) only when the file
// grew meanwhile; returns the bytes read.
template <typename Buffer, typename Grow>
size_t ReadWholeFile(const std::string& path, int fd, Buffer& out, Grow grow) {
  size_t used = 0;
  uint8_t probe[4096];
  for (;;) {
    // Once the expected size is filled, a small probe read tells the end from a file that grew.
    const bool full = used == out.size();
    ssize_t r = full ? ::read(fd, probe, sizeof probe) : ::read(fd, out.data() + used, out.size() - used);
    if (r < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      Fail("Cannot read file", path, err);
    }
    if (r == 0) break;
    if (full) grow(used, probe, static_cast<size_t>(r));
    used += static_cast<size_t>(r);
  }
  ::close(fd);
  return used;
}

// A page buffer seen as the read loop wants it.
struct TPageSink {
  TPageBuffer& Buffer;
  size_t size() const { return Buffer.Size(); }
  uint8_t* data() { return Buffer.Data(); }
};

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  size_t size = 0;
  const int fd = OpenForWholeRead(path, size);
  // Read straight into the result: sized from the file, grown only when the file grew meanwhile.
  std::vector<uint8_t> out(size);
  const size_t used = ReadWholeFile(path, fd, out, [&out](size_t, const uint8_t* more, size_t n) {
    out.insert(out.end(), more, more + n);
  });
  out.resize(used);
  return out;
}

TPageBuffer ReadFilePages(const std::string& path) {
  size_t size = 0;
  const int fd = OpenForWholeRead(path, size);
  TPageBuffer out(size);
  TPageSink sink{out};
  const size_t used = ReadWholeFile(path, fd, sink, [&out](size_t done, const uint8_t* more, size_t n) {
    // The file grew while it was read: a buffer twice the size, the bytes so far copied over.
    TPageBuffer larger(std::max<size_t>(2 * (done + n), 4096));
    if (done > 0) std::memcpy(larger.Data(), out.Data(), done);
    std::memcpy(larger.Data() + done, more, n);
    out = std::move(larger);
  });
  out.Shrink(used);
  return out;
}

void CheckTargetWritable(const std::string& path) {
  const auto readOnly = [](const std::string& p, const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(p.c_str(), W_OK) != 0;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) && readOnly(path, st))
      throw EFileError("The file " + path + " is read-only; it was not changed.");
    return;
  }
  const std::string dir = ParentDir(path);
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && readOnly(dir, st))
    throw EFileError("The folder " + dir + " is read-only; " + path + " was not written.");
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path, TFileAccess access) : path_(path) {
  Create(access, -1);
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path, TExactMode mode) : path_(path) {
  Create(TFileAccess::Keep, static_cast<int>(mode.Bits & 0777));
}

void TAtomicFileWriter::Create(TFileAccess access, int exactMode) {
  const std::string& path = path_;
  // A symbolic link is written through: its final target gets the new content, the link stays.
  target_ = ResolveSymbolicLinks(path);
  if (target_.empty()) Fail("Cannot create file", path, ELOOP);
  CheckTargetWritable(target_);
  // The temporary file has the target's mode from its creation on, before a byte is written: the new
  // content is never readable by more users than the old was. A new file gets the usual mode under the
  // umask, or the owner alone for files that hold secrets; an exact mode is given whatever the file had.
  struct stat old {};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  mode_t mode = exists ? (old.st_mode & 07777) : 0666;
  if (access == TFileAccess::OwnerOnly) mode = 0600;
  if (exactMode >= 0) mode = static_cast<mode_t>(exactMode);
  // A file with several hard links is rewritten in place once its full new content is safely beside
  // it, so every link sees the new content.
  inPlace_ = exists && old.st_nlink > 1 && S_ISREG(old.st_mode);
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(SaveRandom()()));
    tmp_ = target_ + suffix;
    fd_ = ::open(tmp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0 && errno != EEXIST) Fail("Cannot create file", path, errno);
    // The lock tells a running save from one that was killed (see RemoveNotedTemporary); a file the
    // start-up clean-up removed before the lock was taken is not used.
    if (fd_ >= 0 && !LockedAndPresent(fd_, tmp_)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) Fail("Cannot create file", path, EEXIST);
  // The umask may have narrowed the mode: the target's own mode, exactly.
  if ((exists || access == TFileAccess::OwnerOnly || exactMode >= 0) && ::fchmod(fd_, mode) != 0) {
    const int err = errno;
    Discard();
    Fail("Cannot create file", path, err);
  }
  note_ = WriteNote(fd_, tmp_);
}

TAtomicFileWriter::~TAtomicFileWriter() { Discard(); }

void TAtomicFileWriter::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(tmp_.c_str());
  }
  DropNote();
}

void TAtomicFileWriter::DropNote() noexcept {
  if (note_.empty()) return;
  ::unlink(note_.c_str());
  note_.clear();
}

void TAtomicFileWriter::Write(const void* data, size_t size) {
  if (fd_ < 0) throw EFileError("Cannot write \"" + path_ + "\": the file is closed");
  try {
    WriteAll(fd_, data, size, path_);
  } catch (...) {
    Discard();
    throw;
  }
  written_ += size;
}

void TAtomicFileWriter::Commit() {
  if (fd_ < 0) throw EFileError("Cannot write \"" + path_ + "\": the file is closed");
  if (::fsync(fd_) != 0) {
    const int err = errno;
    Discard();
    Fail("Cannot write file", path_, err);
  }
  // (The size of the file, not the bytes Write took: a writer of named files may have filled it.)
  struct stat st {};
  if (inPlace_ && ::fstat(fd_, &st) == 0 &&
      RewriteInPlaceFrom(fd_, target_, static_cast<size_t>(st.st_size))) {
    Discard();
    return;
  }
  // (A failed rewrite in place: the complete new content replaces the target as for a single link,
  // which then no longer shares its content with its other links.)
  if (::close(fd_) != 0) {
    const int err = errno;
    fd_ = -1;
    ::unlink(tmp_.c_str());
    DropNote();
    Fail("Cannot write file", path_, err);
  }
  fd_ = -1;
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp_.c_str());
    DropNote();
    Fail("Cannot replace file", path_, err);
  }
  DropNote();
  const int dfd = ::open(ParentDir(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

std::string TAtomicFileWriter::CommitAsNewFile(const std::function<std::string(int)>& nameFor, int count) {
  if (fd_ < 0) throw EFileError("Cannot write \"" + path_ + "\": the file is closed");
  // The content is on the disk before any name shows it.
  if (::fsync(fd_) != 0) {
    const int err = errno;
    Discard();
    Fail("Cannot write file", path_, err);
  }
  std::string stored;
  for (int n = 0; n < count && stored.empty(); ++n) {
    const std::string name = nameFor(n);
    // link() makes the name only where nothing has it, so no file is ever replaced.
    if (::link(tmp_.c_str(), name.c_str()) == 0) {
      stored = name;
    } else if (errno != EEXIST) {
      const int err = errno;
      Discard();
      Fail("Cannot create file", name, err);
    }
  }
  Discard();
  if (stored.empty()) return stored;
  const int dfd = ::open(ParentDir(stored).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return stored;
}

void WriteFileAtomic(const std::string& path, const void* data, size_t size, TFileAccess access) {
  TAtomicFileWriter file(path, access);
  file.Write(data, size);
  file.Commit();
}

void WriteFileAtomic(const std::string& path, const void* data, size_t size, TExactMode mode) {
  TAtomicFileWriter file(path, mode);
  file.Write(data, size);
  file.Commit();
}

void CopyFileAtomic(const std::string& source, const std::string& target) {
  size_t size = 0;
  mode_t mode = 0;
  const int fd = OpenForWholeRead(source, size, &mode);
  std::vector<uint8_t> bytes(size);
  const size_t used = ReadWholeFile(source, fd, bytes, [&bytes](size_t, const uint8_t* more, size_t n) {
    bytes.insert(bytes.end(), more, more + n);
  });
  if (used != size) throw EFileError("The file \"" + source + "\" changed while it was copied.");
  WriteFileAtomic(target, bytes.data(), bytes.size(), TExactMode{static_cast<unsigned>(mode & 0777)});
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto pos = p.find_last_of('/');
  if (pos != std::string::npos && pos > 0) {
    if (!ForceDirectories(p.substr(0, pos))) return false;
  }
  if (::mkdir(p.c_str(), 0777) == 0) return true;
  return errno == EEXIST && DirectoryExists(p);
}

bool DeleteFileIfExists(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<std::u16string> ReadTextLines(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  size_t start = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
  std::vector<std::u16string> lines;
  size_t i = start, lineStart = start;
  const size_t n = bytes.size();
  auto emit = [&](size_t end) {
    lines.push_back(Utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + lineStart, end - lineStart)));
  };
  while (i < n) {
    uint8_t c = bytes[i];
    if (c == '\r' || c == '\n') {
      emit(i);
      if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
      ++i;
      lineStart = i;
    } else {
      ++i;
    }
  }
  if (lineStart < n) emit(n);
  return lines;
}

void WriteTextLines(const std::string& path, const std::vector<std::u16string>& lines, TFileAccess access) {
  std::string out;
  for (const auto& l : lines) {
    out += Utf16ToUtf8(l);
    out += "\r\n";
  }
  WriteFileAtomic(path, out.data(), out.size(), access);
}

void WriteUtf16LeFile(const std::string& path, std::u16string_view text) {
  std::vector<uint8_t> out;
  out.reserve(2 + text.size() * 2);
  out.push_back(0xFF);
  out.push_back(0xFE);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  WriteFileAtomic(path, out);
}

void WriteAsciiFile(const std::string& path, std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = ReadCodePoint(text, i);  // a surrogate pair is one character
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  WriteFileAtomic(path, out.data(), out.size());
}

}  // namespace rtl
