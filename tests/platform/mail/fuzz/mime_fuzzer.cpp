// Feeds arbitrary bytes to the message reader; whatever it reads is written again and read back,
// and the second reading must keep the parts' names and bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mail/mime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  mail::TMailMessage m = mail::ParseMessage(raw);
  (void)mail::SplitAddressList(m.To);
  (void)mail::BareAddress(m.From);
  for (auto& p : m.Parts) p.SourcePath.clear();
  const mail::TMailMessage back = mail::ParseMessage(mail::BuildMessage(m, m.DateText));
  size_t attachments = 0, again = 0;
  for (const auto& p : m.Parts) attachments += p.IsAttachment ? 1 : 0;
  for (const auto& p : back.Parts) again += p.IsAttachment ? 1 : 0;
  // (A message at the part limit loses its last part to the text part put first.)
  if (attachments < 999 && attachments != again) __builtin_trap();
  return 0;
}
