// The dBase converter program:  Vantrel FILE.dbf
// Writes FILE.cds beside the dBase file and appends its full path to WkPath.Txt in the program's own
// folder. Exit code 0 on success; 1 with the reason on standard error.
#include <filesystem>
#include <iostream>

#include "tools/dbase_convert.h"

int main(int argc, char* argv[]) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::cerr << "usage: Vantrel FILE.dbf\n";
    return 1;
  }
  try {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path folder = ec ? std::filesystem::current_path() : self.parent_path();
    const std::string result = dbconvert::ConvertDBaseFile(argv[1]);
    dbconvert::AppendLine((folder / "WkPath.Txt").string(), result);
    std::cout << result << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
