// libFuzzer target of the FILEPASS body parser and the .xls decryption engines: the first two bytes
// give the body's length, the rest of the input is decoded at a stream position taken from the input.
// Any input ends in the engine's errors, never in a crash, a hang or another exception.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/rtl/errors.h"
#include "workbook/foundations/ole2/xls_encryption.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t bodySize = std::min<size_t>(static_cast<size_t>(data[0] | (data[1] << 8)), size - 4);
  const int64_t position = static_cast<int64_t>(data[2] | (data[3] << 8)) * 7;
  const uint8_t* body = data + 4;
  try {
    const TFilePassInfo info = ReadFilePass(body, bodySize, (data[0] & 1) != 0 && bodySize < 6);
    std::unique_ptr<TEncryptionEngine> engine = CreateFilePassEngine(info, u"");
    engine->CheckPassword(u"");
    engine->CheckPassword(u"secret");
    const TBytes rest(body + bodySize, data + size);
    engine->DecodeBytes(rest, position, 0, static_cast<int32_t>(rest.size()),
                        static_cast<int32_t>(rest.size()));
    engine->DecodeBytes(rest, position / 3, 1, static_cast<int32_t>(rest.size()), 5);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
