#include "platform/rtl/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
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
  // Read straight into the result: sized from the file, grown only when the file grew meanwhile.
  std::vector<uint8_t> out(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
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
    if (full) out.insert(out.end(), probe, probe + r);
    used += static_cast<size_t>(r);
  }
  ::close(fd);
  out.resize(used);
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

void WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  CheckTargetWritable(path);
  std::string dir = ParentDir(path);
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
    tmp = path + suffix;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) Fail("Cannot create file", path, errno);
  }
  if (fd < 0) Fail("Cannot create file", path, EEXIST);
  try {
    WriteAll(fd, data, size, path);
    // Keep the mode of an existing file.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    if (::fsync(fd) != 0) Fail("Cannot write file", path, errno);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    Fail("Cannot write file", path, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    Fail("Cannot replace file", path, err);
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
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

void WriteTextLines(const std::string& path, const std::vector<std::u16string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += Utf16ToUtf8(l);
    out += "\r\n";
  }
  WriteFileAtomic(path, out.data(), out.size());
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
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // A surrogate pair is one character.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        ++i;
      out.push_back('?');
    }
  }
  WriteFileAtomic(path, out.data(), out.size());
}

}  // namespace rtl
