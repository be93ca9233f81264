// libFuzzer target of the EncryptionInfo descriptor parser of encrypted packages (standard header and
// agile XML): any input ends in the engine's errors (rtl::Exception and below), never in a crash, a
// hang or another exception. No key is derived: the parser alone decides what it accepts.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/errors.h"
#include "workbook/foundations/ole2/package_encryption.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TEncryptionInfo info = ReadEncryptionInfo(TBytes(data, data + size));
    // What the parser accepts stays inside the bounds the key derivations rely on.
    if (info.PasswordKey && (info.PasswordKey->SpinCount < 0 || info.PasswordKey->SpinCount > MaxSpinCount))
      __builtin_trap();
    if (!info.DataKey || !info.Verifier) __builtin_trap();
    info.DataSettings.KeyBits();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
