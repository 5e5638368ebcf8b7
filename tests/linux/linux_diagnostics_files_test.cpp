/*
 * Checks the file operations behind a diagnostics report against real files, and the facts read
 * from the running system. Each file test works in its own temporary folder: it lays out files,
 * calls the adapter, then looks at the contents, permission bits and names left behind. The zip
 * test reads the archive back with libzip, so it checks what another program would unpack. Failed
 * operations return an error whose text is checked where it matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/linux/linux_diagnostics_files.hpp"
#include "platform/linux/linux_system_facts.hpp"
#include "tests/file_text.hpp"

namespace tilewick {
namespace {

namespace fs = std::filesystem;

class LinuxDiagnosticsFilesTest : public ::testing::Test {
 protected:
  // Gives an absolute path in the test's folder; an empty name gives the folder itself with a
  // trailing slash.
  std::string path(const std::string& name) { return dir.path().toStdString() + "/" + name; }
  // Parent folders are not made here, so a test has to create them first.
  void put(const std::string& name, const std::string& bytes) { std::ofstream(path(name)) << bytes; }
  std::string read(const std::string& name) {
    return testing::fileText(path(name));
  }

  QTemporaryDir dir;
  // These user folders are plain text and need not exist: diagnosticsFolder() is built from them,
  // while the other calls get full paths.
  LinuxDiagnosticsFiles files{UserFolders{"/home/u", "/home/u/.config", "/home/u/.local/state"}};
};

TEST_F(LinuxDiagnosticsFilesTest, ListsVisibleRegularFilesWithTheirDates) {
  put("a.json", "1");
  put(".hidden", "2");
  fs::create_directory(path("folder"));
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(path("a.json"), old);
  const auto listed = files.regularFiles(dir.path().toStdString());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].path, path("a.json"));
  // File times and system times use different clocks. A 48 hour old file must still come out
  // between 47 and 49 hours old, which a missing conversion between the clocks would break.
  const auto age = std::chrono::system_clock::now() - listed[0].modified;
  EXPECT_GT(age, std::chrono::hours(47));
  EXPECT_LT(age, std::chrono::hours(49));
  // A folder that isn't there gives an empty list, not an error.
  EXPECT_TRUE(files.regularFiles(path("missing")).empty());
  EXPECT_EQ(files.diagnosticsFolder(), "/home/u/.local/state/Tilewick/Diagnostics");
}

TEST_F(LinuxDiagnosticsFilesTest, FoldersAreMadePrivateAndWritesAreWhole) {
  ASSERT_TRUE(files.createFolders(path("a/b/c")));
  struct stat st {};
  ASSERT_EQ(stat(path("a/b").c_str(), &st), 0);
  // The folder checked is an intermediate one, so the private mode must apply to the parents made
  // on the way and not just to the last folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(files.createFolders(path("a/b/c")));  // already there

  ASSERT_TRUE(files.writeAtomically(path("a/out.txt"), "first"));
  ASSERT_TRUE(files.writeAtomically(path("a/out.txt"), "second"));
  EXPECT_EQ(read("a/out.txt"), "second");
  EXPECT_EQ(files.regularFiles(path("a")).size(), 1u);  // no temporary file left
  // Writing does not create a missing parent folder; the system's own message is passed on to the
  // caller.
  const auto failed = files.writeAtomically(path("nowhere/out.txt"), "x");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("No such file or directory"), std::string::npos);

  // A regular file in the middle of the path can't hold a folder, so creation has to fail.
  put("file", "x");
  EXPECT_FALSE(files.createFolders(path("file/sub")));
}

TEST_F(LinuxDiagnosticsFilesTest, CopiesAndMovesNeverReplace) {
  put("from", "new");
  put("taken", "mine");
  EXPECT_FALSE(files.copyFile(path("from"), path("taken")));
  EXPECT_FALSE(files.moveWithoutReplacing(path("from"), path("taken")));
  EXPECT_EQ(read("taken"), "mine");
  // The refused move must leave its source in place, or the data would be lost.
  EXPECT_TRUE(files.exists(path("from")));

  ASSERT_TRUE(files.copyFile(path("from"), path("copy")));
  EXPECT_EQ(read("copy"), "new");
  ASSERT_TRUE(files.moveWithoutReplacing(path("from"), path("moved")));
  EXPECT_EQ(read("moved"), "new");
  EXPECT_FALSE(files.exists(path("from")));

  // Only a regular file of bounded size is copied: a pipe would block for ever.
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  put("huge", "x");
  // The limit is 16 x 1,048,576 = 16,777,216 bytes; this is one byte more. Resizing sets the
  // length without writing that much data.
  std::filesystem::resize_file(path("huge"), (16 << 20) + 1);
  for (const char* name : {"pipe", "huge"}) {
    SCOPED_TRACE(name);
    const auto refused = files.copyFile(path(name), path(std::string(name) + "-copy"));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not a regular file of at most 16 MB"), std::string::npos) << refused.error();
    // A refusal must not leave an empty or partial destination behind.
    EXPECT_FALSE(files.exists(path(std::string(name) + "-copy")));
  }

  ASSERT_TRUE(files.createFolders(path("tree/sub")));
  put("tree/sub/f", "x");
  EXPECT_TRUE(files.removeTree(path("tree")));
  EXPECT_FALSE(files.exists(path("tree")));
  // Removing something that is already gone counts as a failure, unlike creating a folder that
  // already exists.
  EXPECT_FALSE(files.removeFile(path("tree")));
}

TEST_F(LinuxDiagnosticsFilesTest, ZipHoldsTheFolderUnderItsOwnName) {
  ASSERT_TRUE(files.createFolders(path("Report 1/crash-reports")));
  put("Report 1/summary.txt", "Summary ✓");
  put("Report 1/crash-reports/a.json", "{}");
  put("Report 1/config.json", "{}");
  put("Report 1/log.txt", "lines");
  ASSERT_TRUE(files.makeZip(path("Report 1"), path("r.zip")));
  EXPECT_FALSE(files.makeZip(path("Report 1"), path("r.zip")));  // never over an existing file
  // It holds the config and the log: the user's alone whatever the umask, with nothing left beside it.
  struct stat archiveInfo {};
  ASSERT_EQ(::stat(path("r.zip").c_str(), &archiveInfo), 0);
  EXPECT_EQ(archiveInfo.st_mode & 0777, 0600u);
  EXPECT_EQ(files.regularFiles(path("")).size(), 1u);
  // Counts hidden names too, which regularFiles() leaves out, so a temporary file starting with a
  // dot would show up here.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("")), std::filesystem::directory_iterator()), 2)
      << "r.zip and Report 1";

  int error = 0;
  zip_t* archive = zip_open(path("r.zip").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  std::map<std::string, std::string> entries;
  std::map<std::string, unsigned> modes;  // as unzip gives them
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &system, &attributes);
    // For entries made on Unix the upper 16 bits hold the file mode. The mask drops the file type
    // and keeps the permissions: 0100600 becomes 0600. Entries from another system give 0 and so
    // fail the comparison below.
    modes[st.name] = system == ZIP_OPSYS_UNIX ? (attributes >> 16) & 07777 : 0;
    std::string bytes(st.size, '\0');
    if (zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
      zip_fread(f, bytes.data(), st.size);
      zip_fclose(f);
    }
    entries[st.name] = bytes;
  }
  zip_close(archive);
  // Folders are entries of their own, with a trailing slash and no data. The shared "Report 1/"
  // prefix makes unpacking create one folder.
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"Report 1/", ""},
                                                         {"Report 1/crash-reports/", ""},
                                                         {"Report 1/crash-reports/a.json", "{}"},
                                                         {"Report 1/config.json", "{}"},
                                                         {"Report 1/log.txt", "lines"},
                                                         {"Report 1/summary.txt", "Summary ✓"}}));
  // Nothing world-writable; what can hold window titles is the user's alone.
  EXPECT_EQ(modes, (std::map<std::string, unsigned>{{"Report 1/", 0755},
                                                    {"Report 1/crash-reports/", 0755},
                                                    {"Report 1/crash-reports/a.json", 0644},
                                                    {"Report 1/config.json", 0600},
                                                    {"Report 1/log.txt", 0600},
                                                    {"Report 1/summary.txt", 0644}}));
}

TEST(LinuxSystemFactsTest, PrettyNameAndLiveFacts) {
  EXPECT_EQ(osReleasePrettyName("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(osReleasePrettyName("PRETTY_NAME=Arch"), "Arch");
  // NAME is also the end of PRETTY_NAME, so the key has to match as a whole, and without it the
  // result is empty.
  EXPECT_EQ(osReleasePrettyName("NAME=x"), "");
  LinuxSystemFacts facts;
  EXPECT_GE(facts.processorCount(), 1);
  EXPECT_GT(facts.physicalMemoryBytes(), 0u);
  EXPECT_GT(facts.peakResidentBytes(), 0u);
  // Depends on the name of the test executable: renaming that target means changing this text.
  EXPECT_NE(facts.executablePath().find("linux_tests"), std::string::npos);
  EXPECT_NE(facts.systemVersion().find("kernel "), std::string::npos);
}

}  // namespace
}  // namespace tilewick
