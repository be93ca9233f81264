// Files: whole-file reads, atomic writes, text files, folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// Paths are UTF-8 with "/" separators. Failures throw EFileError naming the file.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Raises EFileError when an existing file may not be written: it lacks write permission for the user
// (access), or every write bit of its mode is off (so that a read-only file stays so for root too).
void CheckTargetWritable(const std::string& path);
// Writes to a temporary file in the same folder, then renames it over the target: a failure leaves
// the old file as it was. A read-only target is refused (CheckTargetWritable) before anything is written.
void WriteFileAtomic(const std::string& path, const void* data, size_t size);
inline void WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFileAtomic(path, bytes.data(), bytes.size());
}

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path);
bool DeleteFileIfExists(const std::string& path);

// Text files in the system code page (UTF-8 on Linux); lines end in CRLF when written; reading accepts
// CRLF, LF and CR, and skips a UTF-8 byte-order mark.
std::vector<std::u16string> ReadTextLines(const std::string& path);
void WriteTextLines(const std::string& path, const std::vector<std::u16string>& lines);
// UTF-16LE with the FF FE byte-order mark.
void WriteUtf16LeFile(const std::string& path, std::u16string_view text);
// ASCII: every character above 0x7F becomes "?".
void WriteAsciiFile(const std::string& path, std::u16string_view text);

}  // namespace rtl
