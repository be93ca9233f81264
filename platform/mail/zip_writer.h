// A zip file of whole files, each deflated under a name of its own.
#pragma once

#include <string>
#include <vector>

namespace mail {

struct TZipSource {
  std::string EntryName;   // the name inside the archive
  std::string SourcePath;  // the file whose bytes it holds
};

// Writes the archive atomically (a failure leaves an existing file as it was). Raises EMailError
// when a source cannot be read or the archive would exceed the 4 GiB limit of the format.
void WriteZipFile(const std::string& path, const std::vector<TZipSource>& sources);

}  // namespace mail
