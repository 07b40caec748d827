/*
 * Runs write_text_file against a real file system and judges the outcome by what is left on disk.
 * The put and read helpers use plain streams, so old and new contents are checked independently of
 * the function under test. Each test works in its own directory, where a count of the entries also
 * reveals a leftover temporary.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/files/files.hpp"

namespace fs = std::filesystem;
using brevantis::formats::files::write_text_file;

namespace {

// A fresh directory per test, removed with everything in it.
class WriteTarget : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so it needs a writable buffer, and dir_ can be set only
    // after it succeeds.
    std::string pattern = testing::TempDir() + "/write_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
};

TEST_F(WriteTarget, AWriteThatFailsPartWayKeepsTheOldFileWhole) {
  // A file-size limit makes the write fail after its first bytes (EFBIG),
  // as a full disk would.
  put(path("kept"), "the old text");
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going over the limit raises SIGXFSZ, whose default action ends the process; ignoring it lets
  // the write return EFBIG.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit drops, so it can be raised again. Both settings are restored before the
  // assertions, because a failing ASSERT returns at once.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = write_text_file(path("kept"), std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), path("kept") + ": File too large (os error 27)");
  EXPECT_EQ(read(path("kept")), "the old text");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(WriteTarget, LinksAreFollowedFromTheirOwnDirectory) {
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  put(path("b/real"), "old");
  // The relative target counts from a/, so start leads to a/hop and then to b/real.
  fs::create_symlink("../b/real", dir_ / "a" / "hop");
  fs::create_symlink(dir_ / "a" / "hop", dir_ / "start");
  ASSERT_TRUE(write_text_file(path("start"), "new").has_value());
  EXPECT_EQ(read(path("b/real")), "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "start"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "a" / "hop"));
}

TEST_F(WriteTarget, ALinkLoopIsRefusedAndCreatesNothing) {
  fs::create_symlink("second", dir_ / "first");
  fs::create_symlink("first", dir_ / "second");
  const auto written = write_text_file(path("first"), "text");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), path("first") + ": Too many levels of symbolic links (os error 40)");
  // The two entries are the links themselves.
  EXPECT_EQ(entries(), 2u);
}

TEST_F(WriteTarget, ALongFileNameStillGetsATemporaryBesideIt) {
  // The temporary's name is cut so that it fits where the target's fits.
  const std::string name(250, 'n');
  ASSERT_TRUE(write_text_file(path(name), "text").has_value());
  EXPECT_EQ(read(path(name)), "text");
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
