// A Save killed while it writes: the child that replaces a large file is traced, stopped at an
// exact system call and killed there, so the verdict never rests on timing. With unnamed
// temporary files the folder then holds the earlier file alone, byte for byte; where the file
// system refuses them, the earlier file is whole too, but the named temporary file stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "store/atomic_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/no_unnamed_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traced_child.h"

namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_bytes;
using test_support::SystemCall;
using test_support::TempDir;
using test_support::TracedChild;

const std::string earlier(3000, 'e');

const std::string& large_content() {
  static const std::string bytes(32 << 20, 'n');
  return bytes;
}

// Whether file holds exactly bytes; read in one call, as a stream iterator is slow on 32 MiB.
bool holds(const fs::path& file, const std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  std::string content(bytes.size() + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<std::size_t>(in.gcount()) == bytes.size() &&
         content.compare(0, bytes.size(), bytes) == 0;
}

// How /proc shows a descriptor of pid: what it is open on, and whether for writing.
std::string shown_file(pid_t pid, int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error).string();
}

bool open_for_writing(pid_t pid, int fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  std::string field;
  while (info >> field) {
    if (field != "flags:") continue;
    std::string octal;
    info >> octal;
    return (std::stoi(octal, nullptr, 8) & O_ACCMODE) != O_RDONLY;
  }
  return false;
}

// The moments at which the child is killed, in the order that it reaches them.
enum class Moment { opened, writing, written, flushed };

struct Row {
  const char* id;
  const char* name;
  Moment moment;
};

const Row moments[] = {
    {"Opened", "as soon as its descriptor is open for writing", Moment::opened},
    {"Writing", "once a MiB of its write is in the file", Moment::writing},
    {"Written", "written, before the flush", Moment::written},
    {"Flushed", "flushed, before it names the file", Moment::flushed},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// A replacement of the target by a traced child, stopped where the test wants it.
class TracedSave : public testing::Test {
 protected:
  void SetUp() override { test_support::write_bytes(target(), earlier); }

  std::string target() const { return dir_.file("server.vqd"); }

  // Starts the child that replaces the target, the kernel refusing it unnamed files on request.
  void start(bool unnamed_files) {
    child_.emplace([this, unnamed_files] {
      if (!unnamed_files) test_support::refuse_unnamed_files();
      store::replace_file(target(), large_content());
      return 0;
    });
  }

  // Runs the child until /proc shows a descriptor of it open for writing in the folder; returns
  // what that descriptor is open on.
  std::string run_to_open_file() {
    const auto opened = child_->run_to([this](const SystemCall& call) {
      return !call.entry && call.number == SYS_openat && call.result >= 0 &&
             shown_file(child_->pid(), static_cast<int>(call.result))
                 .starts_with(dir_.path().string() + "/") &&
             open_for_writing(child_->pid(), static_cast<int>(call.result));
    });
    if (!opened) return "";
    fd_ = static_cast<int>(opened->result);
    return shown_file(child_->pid(), fd_);
  }

  // Runs the child to the entry of call on the new file's descriptor; false when it ends first.
  bool run_to_entry(std::uint64_t number) {
    return child_
        ->run_to([&](const SystemCall& call) {
          return call.entry && call.number == number && call.args[0] == static_cast<std::uint64_t>(fd_);
        })
        .has_value();
  }

  // Returns the size of the new file as its descriptor in /proc shows it.
  std::uintmax_t bytes_in_new_file() const {
    std::error_code error;
    const auto size =
        fs::file_size("/proc/" + std::to_string(child_->pid()) + "/fd/" + std::to_string(fd_), error);
    return error ? 0 : size;
  }

  // Kills the child at moment; false when it ended before.
  bool kill_at(Moment moment) {
    switch (moment) {
      case Moment::opened:
        break;
      case Moment::writing:
        if (!run_to_entry(SYS_write)) return false;
        child_->kill_once([this] { return bytes_in_new_file() >= (1 << 20); });
        return true;
      case Moment::written:
        if (!run_to_entry(SYS_fsync)) return false;
        break;
      case Moment::flushed:
        if (!run_to_entry(SYS_fsync) || !child_->next()) return false;
        break;
    }
    child_->kill();
    return true;
  }

  // The names in the folder besides the target.
  std::vector<std::string> others() {
    std::vector<std::string> names = names_in(dir_.path());
    std::erase(names, "server.vqd");
    return names;
  }

  TempDir dir_{"dastrel-kill"};
  std::optional<TracedChild> child_;
  int fd_ = -1;
};

class KilledSave : public TracedSave, public testing::WithParamInterface<Row> {};

TEST_P(KilledSave, WithAnUnnamedFileLeavesTheEarlierFileAlone) {
  start(true);
  const std::string file = run_to_open_file();
  ASSERT_TRUE(file.ends_with(" (deleted)")) << "not an unnamed file: " << file;
  ASSERT_TRUE(kill_at(GetParam().moment)) << "the child ended before it was killed";
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"server.vqd"});
  EXPECT_EQ(read_bytes(target()), earlier);
}

// The named temporary file cannot promise more: the earlier file is whole, the temporary file
// is left beside it.
TEST_P(KilledSave, WithANamedFileLeavesTheEarlierFileWholeAndTheTemporaryFileBesideIt) {
  start(false);
  const std::string file = run_to_open_file();
  ASSERT_TRUE(fs::path(file).filename().string().starts_with(".server.vqd.")) << "not a named file: " << file;
  ASSERT_TRUE(kill_at(GetParam().moment)) << "the child ended before it was killed";
  EXPECT_EQ(read_bytes(target()), earlier);
  EXPECT_EQ(others(), std::vector<std::string>{fs::path(file).filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledSave, testing::ValuesIn(moments),
                         [](const auto& param_info) { return std::string(param_info.param.id); });

// The trace itself changes nothing: left alone, the traced child replaces the file.
TEST_F(TracedSave, LeftAloneReplacesTheFile) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed file" : "named file");
    start(unnamed);
    ASSERT_FALSE(run_to_open_file().empty());
    EXPECT_EQ(child_->finish(), 0);
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"server.vqd"});
    EXPECT_TRUE(holds(target(), large_content())) << "the new content is not in place";
  }
}

}  // namespace
