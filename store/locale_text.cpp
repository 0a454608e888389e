// Text in the locale's codeset, converted to UTF-8 with iconv. A UTF-8 locale, and the C or POSIX
// locale whose codeset is plain ASCII, read the file as UTF-8, checked strictly.
#include "store/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <utf8.h>

#include "store/error.h"
#include "store/read_file.h"

namespace store {
namespace {

bool reads_as_utf8(std::string_view codeset) {
  return codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" ||
         codeset == "ASCII" || codeset == "US-ASCII";
}

[[noreturn]] void fail_at(const std::string& path, std::string_view codeset, std::size_t offset) {
  throw StoreError(path + ": not valid " + std::string(codeset) + " at byte " + std::to_string(offset));
}

std::string checked_utf8(std::string bytes, const std::string& path) {
  const auto invalid = utf8::find_invalid(bytes.begin(), bytes.end());
  if (invalid != bytes.end()) fail_at(path, "UTF-8", static_cast<std::size_t>(invalid - bytes.begin()));
  return bytes;
}

class Converter {
 public:
  Converter(const std::string& codeset, const std::string& path)
      : handle_(iconv_open("UTF-8", codeset.c_str())) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw StoreError(path + ": cannot convert from " + codeset + " to UTF-8: " + std::strerror(errno));
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { iconv_close(handle_); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

std::string converted(std::string bytes, const std::string& codeset, const std::string& path) {
  const Converter converter(codeset, path);
  std::string out(bytes.size() + bytes.size() / 2 + 16, '\0');
  char* in = bytes.data();
  std::size_t in_left = bytes.size();
  std::size_t used = 0;
  for (;;) {
    char* out_next = out.data() + used;
    std::size_t out_left = out.size() - used;
    // Once the input is used up, one more call lets a stateful codeset end its shift state.
    const bool ending = in_left == 0;
    const std::size_t done = ending ? iconv(converter.get(), nullptr, nullptr, &out_next, &out_left)
                                    : iconv(converter.get(), &in, &in_left, &out_next, &out_left);
    const int error = errno;
    used = static_cast<std::size_t>(out_next - out.data());
    if (done != static_cast<std::size_t>(-1)) {
      if (ending) break;
    } else if (error == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      // EILSEQ: a sequence the codeset does not allow; EINVAL: the file ends inside one.
      fail_at(path, codeset, static_cast<std::size_t>(in - bytes.data()));
    }
  }
  out.resize(used);
  return out;
}

}  // namespace

std::string read_locale_text(const std::string& path) {
  std::string bytes = read_file(path);
  const std::string codeset = nl_langinfo(CODESET);
  if (reads_as_utf8(codeset)) return checked_utf8(std::move(bytes), path);
  return converted(std::move(bytes), codeset, path);
}

}  // namespace store
