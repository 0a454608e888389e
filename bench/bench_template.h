// Templates for the store benchmarks: a realistic template text of a given size, texts that are
// almost wholly one large token, and a program directory on a memory file system that holds a
// text encrypted as need/zero.vqd.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// Returns a template text of at least size bytes: a root PrsP with many children that carry a few
// attributes (non-ASCII and escapable characters among them), white-space text, and now and then
// a comment, a CDATA section or an inner PrsP entry. The text ends with the root's end tag.
std::string template_text(std::size_t size);

// The shapes of a template that is one large token inside the root PrsP.
enum class Token { attribute_value, comment, text, cdata_section, attributes };

// Returns a template text of about size bytes (within a few dozen) that is one token of
// that kind: one attribute value, one comment, one text run or one CDATA section, each of lines
// with non-ASCII characters (and references where the token allows them), or one start tag of
// size / 64 attributes of 64 bytes each. The text ends with the root's end tag.
std::string one_token_text(Token token, std::size_t size);

// Returns the token's name, as the benchmark labels show it.
std::string_view token_name(Token token);

// A fresh program directory holding need/zero.vqd, removed with everything in it. It lies under
// /dev/shm when there is one, so that the flushes of a Save measure memory, not a disk.
class ProgramDir {
 public:
  // Encrypts text under the configured key into need/zero.vqd. Throws std::runtime_error or
  // store::StoreError when the directory or the file cannot be made.
  explicit ProgramDir(const std::string& text);
  ProgramDir(const ProgramDir&) = delete;
  ProgramDir& operator=(const ProgramDir&) = delete;
  ~ProgramDir();

  const std::string& path() const { return path_; }
  // The size of need/zero.vqd in bytes.
  std::size_t template_size() const { return template_size_; }

 private:
  std::string path_;
  std::size_t template_size_ = 0;
};

}  // namespace bench
