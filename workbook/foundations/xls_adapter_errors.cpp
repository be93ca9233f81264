#include "workbook/foundations/xls_adapter_errors.h"

#include <iterator>
#include <stdexcept>
#include <typeinfo>

#include "platform/rtl/abort.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/zip_entry_error.h"

namespace workbook {

namespace {

const char16_t* const kAdapterMessages[] = {
#define TESS_XLS_ADAPTER_MESSAGE(name, code, text) text,
#include "workbook/foundations/xls_adapter_messages.inc"
#undef TESS_XLS_ADAPTER_MESSAGE
};
static_assert(std::size(kAdapterMessages) == XlsAdapterMessageCount);

}  // namespace

std::u16string FormatXlsAdapterMessage(TXlsAdapterError code, TFormatArgs args) {
  const auto i = static_cast<int32_t>(code);
  if (i < 0 || i >= XlsAdapterMessageCount) return std::u16string();
  std::u16string text = LoadResStringLocked(kAdapterMessages[i]);
  if (args.empty()) return text;
  return StrFormat(text, args);
}

std::u16string FormatXlsAdapterMessage(TXlsAdapterError code, std::initializer_list<TFormatArg> args) {
  return FormatXlsAdapterMessage(code, TFormatArgs(args.begin(), args.size()));
}

void RaiseXlsAdapterError(TXlsAdapterError code, TFormatArgs args) {
  throw EVadiDazXlsAdapterException(FormatXlsAdapterMessage(code, args), static_cast<int32_t>(code));
}

void RaiseXlsAdapterError(TXlsAdapterError code, std::initializer_list<TFormatArg> args) {
  RaiseXlsAdapterError(code, TFormatArgs(args.begin(), args.size()));
}

void RaiseFileReadFailure(std::u16string_view fileName, std::u16string_view partName,
                          std::string_view failure) {
  std::u16string message = FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecords);
  message += u" (";
  if (!fileName.empty()) {
    message += u"file \"";
    message += fileName;
    message += u"\", ";
  }
  if (!partName.empty()) {
    message += u"part \"";
    message += partName;
    message += u"\", ";
  }
  message += rtl::Utf8ToUtf16(failure);
  message += u")";
  throw EVadiDazXlsAdapterException(message, static_cast<int32_t>(TXlsAdapterError::ErrorReadingRecords));
}

namespace {

// The engine's own error met while a file was read, raised again of the same kind and code with the
// file's and the part's names after its text; one whose text names the file already (raised again
// on the way out, or naming it itself) goes on as it is, and so does a kind the read never raises.
[[noreturn]] void RethrowNamingFile(const EVadiDazException& e, std::u16string_view fileName,
                                    std::u16string_view partName) {
  // A fault of one entry of the package names that entry, whatever part was being read.
  std::u16string entryPart;
  const auto* entry = dynamic_cast<const EZipEntryError*>(&e);
  if (entry) {
    entryPart = u"/" + entry->Entry();
    partName = entryPart;
  }
  const std::u16string& text = entry ? entry->Fault() : e.Message();
  const bool named =
      !fileName.empty() && text.find(u"\"" + std::u16string(fileName) + u"\"") != std::u16string::npos;
  if (named || (fileName.empty() && partName.empty())) throw;
  std::u16string message = text + u" (";
  if (!fileName.empty()) {
    message += u"file \"";
    message += fileName;
    message += partName.empty() ? u"\"" : u"\", ";
  }
  if (!partName.empty()) {
    message += u"part \"";
    message += partName;
    message += u"\"";
  }
  message += u")";
  if (const auto* adapter = dynamic_cast<const EVadiDazXlsAdapterException*>(&e)) {
    // A wrong password is no failure of the file: its text is the question's, asked beside the name.
    const int32_t code = adapter->ErrorCode();
    if (code == static_cast<int32_t>(TXlsAdapterError::InvalidPassword) ||
        code == static_cast<int32_t>(TXlsAdapterError::PasswordTooLong))
      throw;
    throw EVadiDazXlsAdapterException(message, code);
  }
  if (const auto* core = dynamic_cast<const EVadiDazCoreException*>(&e))
    throw EVadiDazCoreException(message, core->ErrorCode());
  if (typeid(e) == typeid(EVadiDazException)) throw EVadiDazException(message);
  throw;
}

}  // namespace

void RethrowAsFileReadFailure(std::u16string_view fileName, std::u16string_view partName) {
  try {
    throw;
  } catch (const EVadiDazException& e) {
    RethrowNamingFile(e, fileName, partName);
  } catch (const rtl::EAbort&) {
    throw;
  } catch (const rtl::Exception& e) {
    RaiseFileReadFailure(fileName, partName, e.what());
  } catch (const std::logic_error& e) {
    RaiseFileReadFailure(fileName, partName, e.what());
  }
}

}  // namespace workbook
