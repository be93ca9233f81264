// Feeds arbitrary bytes to the INI reader and the text-line reader (through a file, as they read),
// then reads every section and key in every form. Whatever loads must also write and read back the
// same sections.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Memory-backed where there is such a folder: every save syncs its file.
  static const std::string path = (rtl::DirectoryExists("/dev/shm") ? "/dev/shm" : "/tmp") +
                                  std::string("/tess_ini_fuzz_") + std::to_string(getpid()) + ".ini";
  try {
    rtl::WriteFileAtomic(path, data, size);
    (void)rtl::ReadTextLines(path);
    size_t sections = 0;
    {
      rtl::TIniFile ini(path);
      for (const auto& s : ini.ReadSections()) {
        ++sections;
        for (const auto& k : ini.ReadSection(s)) {
          (void)ini.ReadString(s, k, u"");
          (void)ini.ReadInteger(s, k, 0);
          (void)ini.ReadBool(s, k, false);
        }
      }
      ini.UpdateFile();
    }
    rtl::TIniFile again(path);
    if (again.ReadSections().size() != sections) __builtin_trap();
  } catch (const rtl::Exception&) {
    __builtin_trap();  // the readers never throw on content
  }
  return 0;
}
