// Saves through WriteFileAtomic: modes, links, killed and failing saves. Failures are real ones: a
// child process runs the save under a file-size limit, so the write stops part-way (the limit's signal
// kills the child like a crash, or, ignored, makes the write fail).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"

namespace rtl {
namespace {

namespace fs = std::filesystem;

struct TTempDir {
  std::string Path;
  TTempDir() {
    char tmpl[] = "/tmp/tess_atomic_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    Path = d ? d : "/tmp";
  }
  ~TTempDir() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(AtomicWrite, ModeOfTheTargetOrOfANewFile) {
  struct TCase {
    const char* Name;
    int OldMode;  // -1: no file yet
    TFileAccess Access;
    mode_t Want;
  };
  const mode_t umaskNow = ::umask(022);
  const TCase cases[] = {
      {"new file, usual mode under the umask", -1, TFileAccess::Keep, 0644},
      {"new file holding secrets", -1, TFileAccess::OwnerOnly, 0600},
      {"0600 file stays 0600", 0600, TFileAccess::Keep, 0600},
      {"0640 file stays 0640", 0640, TFileAccess::Keep, 0640},
      {"0666 file keeps bits the umask would take", 0666, TFileAccess::Keep, 0666},
      {"0644 file holding secrets becomes 0600", 0644, TFileAccess::OwnerOnly, 0600},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string p = dir.Path + "/t.cds";
    if (c.OldMode >= 0) {
      WriteFileAtomic(p, std::vector<uint8_t>{1});
      ASSERT_EQ(::chmod(p.c_str(), static_cast<mode_t>(c.OldMode)), 0);
    }
    WriteFileAtomic(p, std::vector<uint8_t>{2, 3}, c.Access);
    EXPECT_EQ(ModeOf(p), c.Want);
    EXPECT_EQ(ReadFileBytes(p), (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(Entries(dir.Path), std::vector<std::string>{"t.cds"});
  }
  ::umask(umaskNow);
}

// A copy (a backup) is readable by the users who may read its source, not by those the umask or an older
// copy would let in.
TEST(AtomicWrite, ACopyTakesItsSourcesMode) {
  struct TCase {
    const char* Name;
    mode_t Umask, Source;
    int OldCopy;  // -1: no copy yet
  };
  const TCase cases[] = {
      {"a private file, no copy yet", 022, 0600, -1},
      {"a private file over an older, wider copy", 022, 0600, 0644},
      {"a shared file over an older, private copy", 022, 0644, 0600},
      {"bits the umask would take", 077, 0640, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const mode_t umaskNow = ::umask(c.Umask);
    TTempDir dir;
    const std::string source = dir.Path + "/cust.cds", copy = dir.Path + "/cust@1.CDS";
    WriteFileAtomic(source, std::vector<uint8_t>{1, 2, 3});
    ASSERT_EQ(::chmod(source.c_str(), c.Source), 0);
    if (c.OldCopy >= 0) {
      WriteFileAtomic(copy, std::vector<uint8_t>{9});
      ASSERT_EQ(::chmod(copy.c_str(), static_cast<mode_t>(c.OldCopy)), 0);
    }
    CopyFileAtomic(source, copy);
    ::umask(umaskNow);
    EXPECT_EQ(ModeOf(copy), c.Source);
    EXPECT_EQ(ReadFileBytes(copy), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Entries(dir.Path), (std::vector<std::string>{"cust.cds", "cust@1.CDS"}));
  }
  TTempDir dir;
  EXPECT_THROW(CopyFileAtomic(dir.Path + "/missing.cds", dir.Path + "/copy.cds"), EFileError);
  EXPECT_TRUE(Entries(dir.Path).empty());
}

TEST(AtomicWrite, WritesThroughSymbolicLinks) {
  TTempDir dir;
  fs::create_directories(dir.Path + "/real");
  const std::string real = dir.Path + "/real/real.cds";
  WriteFileAtomic(real, std::vector<uint8_t>{1});
  ::chmod(real.c_str(), 0600);
  // A relative link to a link to the file, and a link to a file that does not exist yet.
  fs::create_symlink("real/real.cds", dir.Path + "/first.cds");
  fs::create_symlink("first.cds", dir.Path + "/link.cds");
  fs::create_symlink("real/later.cds", dir.Path + "/dangling.cds");

  WriteFileAtomic(dir.Path + "/link.cds", std::vector<uint8_t>{7, 8});
  EXPECT_TRUE(fs::is_symlink(dir.Path + "/link.cds"));
  EXPECT_TRUE(fs::is_symlink(dir.Path + "/first.cds"));
  EXPECT_EQ(ReadFileBytes(real), (std::vector<uint8_t>{7, 8}));
  EXPECT_EQ(ModeOf(real), 0600u);

  WriteFileAtomic(dir.Path + "/dangling.cds", std::vector<uint8_t>{9});
  EXPECT_TRUE(fs::is_symlink(dir.Path + "/dangling.cds"));
  EXPECT_EQ(ReadFileBytes(dir.Path + "/real/later.cds"), std::vector<uint8_t>{9});
  EXPECT_EQ(Entries(dir.Path + "/real"), (std::vector<std::string>{"later.cds", "real.cds"}));

  // A loop of links is refused, and changes nothing.
  fs::create_symlink("loop2", dir.Path + "/loop1");
  fs::create_symlink("loop1", dir.Path + "/loop2");
  EXPECT_THROW(WriteFileAtomic(dir.Path + "/loop1", std::vector<uint8_t>{1}), EFileError);
  EXPECT_TRUE(fs::is_symlink(dir.Path + "/loop1"));
}

TEST(AtomicWrite, KeepsHardLinks) {
  TTempDir dir;
  const std::string a = dir.Path + "/a.cds", b = dir.Path + "/b.cds";
  WriteFileAtomic(a, std::vector<uint8_t>{1, 2, 3, 4});
  fs::create_hard_link(a, b);
  WriteFileAtomic(b, std::vector<uint8_t>{5, 6});
  EXPECT_EQ(ReadFileBytes(a), (std::vector<uint8_t>{5, 6}));
  EXPECT_EQ(fs::hard_link_count(a), 2u);
  EXPECT_EQ(Entries(dir.Path), (std::vector<std::string>{"a.cds", "b.cds"}));
}

// Runs a save of `size` bytes to `path` in a child process whose files may not grow past 4096 bytes.
// Returns the child's wait status; with `ignoreSignal` the write fails instead of killing the child,
// and the child exits 3 when the save threw a file error.
int SaveUnderSizeLimit(const std::string& path, size_t size, bool ignoreSignal) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit lim {
      4096, 4096
    };
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
    try {
      WriteFileAtomic(path, std::vector<uint8_t>(size, 0x5A));
    } catch (const EFileError&) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Reading and saving a file touch nothing beside it: a killed save's temporary file, and a file of the
// user's named like one, stay until the start-up clean-up finds a note of a save for them.
TEST(AtomicWrite, KilledSaveLeavesTargetWholeAndReadsAndSavesTouchNothingBesideIt) {
  TTempDir dir;
  const std::string p = dir.Path + "/t.cds";
  WriteFileAtomic(p, std::vector<uint8_t>{1, 2, 3});
  ::chmod(p.c_str(), 0600);
  const int status = SaveUnderSizeLimit(p, 100000, false);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // The killed save's temporary file holds part of the new content, readable by the owner alone.
  std::vector<std::string> names = Entries(dir.Path);
  ASSERT_EQ(names.size(), 2u);
  const std::string killed = names[0] == "t.cds" ? names[1] : names[0];
  const std::string tmp = dir.Path + "/" + killed;
  EXPECT_EQ(fs::file_size(tmp), 4096u);
  EXPECT_EQ(ModeOf(tmp), 0600u);
  EXPECT_EQ(fs::file_size(p), 3u);
  // A file of the user's with a temporary file's name of t.cds, unlocked and noted by no save.
  const std::string users = dir.Path + "/t.cds.0123456789abcdef.tmp";
  WriteFileAtomic(users, std::vector<uint8_t>{7});
  const std::vector<std::string> all = Entries(dir.Path);
  ASSERT_EQ(all.size(), 3u);

  EXPECT_EQ(ReadFileBytes(p), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadFilePages(p).Size(), 3u);
  EXPECT_EQ(Entries(dir.Path), all);
  WriteFileAtomic(p, std::vector<uint8_t>{4});
  CopyFileAtomic(p, dir.Path + "/copy.cds");
  EXPECT_EQ(ReadFileBytes(p), std::vector<uint8_t>{4});
  EXPECT_TRUE(fs::exists(tmp));
  EXPECT_EQ(ReadFileBytes(users), std::vector<uint8_t>{7});
  EXPECT_EQ(Entries(dir.Path).size(), 4u);
}

// A save leaves a note of its temporary file while it runs; the next run removes what a killed save left
// from its note, in whatever folder the save wrote, and nothing that is not exactly that file.
TEST(AtomicWrite, TheTemporaryFileOfAKilledSaveIsRemovedFromItsNote) {
  TTempDir dir;
  const std::string notes = dir.Path + "/Temp/Saves", data = dir.Path + "/data";
  fs::create_directories(notes);
  fs::create_directories(data);
  const std::string p = data + "/t.cds";
  WriteFileAtomic(p, std::vector<uint8_t>{1, 2, 3});
  SetSaveNoteFolder(notes);
  // A save that ends leaves no note.
  WriteFileAtomic(p, std::vector<uint8_t>{1, 2, 3});
  EXPECT_TRUE(Entries(notes).empty());

  ASSERT_TRUE(WIFSIGNALED(SaveUnderSizeLimit(p, 100000, false)));
  ASSERT_TRUE(WIFSIGNALED(SaveUnderSizeLimit(data + "/u.cds", 100000, false)));
  ASSERT_EQ(Entries(data).size(), 3u);
  ASSERT_EQ(Entries(notes).size(), 2u);
  // A file of the user's with a temporary file's name is no save's; nor is the file the user put where
  // a killed save's temporary file was.
  const std::string users = data + "/v.cds.0123456789abcdef.tmp";
  WriteFileAtomic(users, std::vector<uint8_t>{7});
  std::string replaced;
  for (const std::string& name : Entries(data))
    if (name.compare(0, 6, "u.cds.") == 0) replaced = data + "/" + name;
  ASSERT_FALSE(replaced.empty());
  WriteFileAtomic(data + "/mine", std::vector<uint8_t>{8});
  fs::rename(data + "/mine", replaced);
  // A note that names a file of another kind is passed over too.
  const std::string other = notes + "/00000000000000ff.note";
  WriteFileAtomic(other, std::string("1 2 " + p).data(), 4 + p.size());
  // A save still running keeps its file and its note.
  TAtomicFileWriter running(data + "/w.cds");
  running.Write("x", 1);

  RemoveTemporaryFilesOfKilledSaves(notes);
  // Only the killed save's file of t.cds went.
  const std::vector<std::string> left = Entries(data);
  EXPECT_EQ(left.size(), 4u);
  EXPECT_EQ(std::count_if(left.begin(), left.end(),
                          [](const std::string& n) { return n.compare(0, 6, "t.cds.") == 0; }),
            0);
  EXPECT_TRUE(fs::exists(users));
  EXPECT_EQ(ReadFileBytes(replaced), std::vector<uint8_t>{8});
  EXPECT_TRUE(fs::exists(running.TemporaryPath()));
  EXPECT_EQ(ReadFileBytes(p), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Entries(notes).size(), 1u);
  running.Commit();
  EXPECT_TRUE(Entries(notes).empty());
  SetSaveNoteFolder(std::string());
}

// The lock of a save that runs in another process keeps its temporary file through the clean-up; once
// that process ended without finishing the save, the next clean-up removes the file and its note.
TEST(AtomicWrite, ASaveRunningInAnotherProcessKeepsItsTemporaryFile) {
  TTempDir dir;
  const std::string notes = dir.Path + "/notes", p = dir.Path + "/t.cds";
  fs::create_directories(notes);
  WriteFileAtomic(p, std::vector<uint8_t>{1});
  int started[2], release[2];
  ASSERT_EQ(::pipe(started), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    SetSaveNoteFolder(notes);
    TAtomicFileWriter save(p);
    save.Write("xy", 2);
    char c = 0;
    if (::write(started[1], &c, 1) != 1 || ::read(release[0], &c, 1) != 1) ::_exit(1);
    ::_exit(0);  // ended half-way: no destructor runs
  }
  char c = 0;
  ASSERT_EQ(::read(started[0], &c, 1), 1);
  ASSERT_EQ(Entries(notes).size(), 1u);
  ASSERT_EQ(Entries(dir.Path).size(), 3u);
  RemoveTemporaryFilesOfKilledSaves(notes);
  EXPECT_EQ(Entries(notes).size(), 1u);
  EXPECT_EQ(Entries(dir.Path).size(), 3u);
  EXPECT_EQ(::write(release[1], &c, 1), 1);
  ::waitpid(pid, nullptr, 0);
  for (int fd : {started[0], started[1], release[0], release[1]}) ::close(fd);
  RemoveTemporaryFilesOfKilledSaves(notes);
  EXPECT_TRUE(Entries(notes).empty());
  EXPECT_EQ(Entries(dir.Path), (std::vector<std::string>{"notes", "t.cds"}));
  EXPECT_EQ(ReadFileBytes(p), std::vector<uint8_t>{1});
}

// A note that names a file of the user's by its real device and inode takes nothing when the file's
// name is not one a save gives its temporary files, whatever the name looks like otherwise.
TEST(AtomicWrite, ANoteOfAUsersFileWhoseNameIsNoTemporaryNameLeavesIt) {
  TTempDir dir;
  const std::string notes = dir.Path + "/notes";
  fs::create_directories(notes);
  const char* const names[] = {"a.xls",
                               "a.xls.tmp",
                               "a.xls.0123456789abcde.tmp",
                               "a.xls.0123456789abcdefg.tmp",
                               "a.xls.0123456789abcdeg.tmp",
                               ".0123456789abcdef.tmp",
                               "a.xls.0123456789abcdef.TMP"};
  int n = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string users = dir.Path + "/" + name;
    WriteFileAtomic(users, std::vector<uint8_t>{9});
    struct stat st {};
    ASSERT_EQ(::stat(users.c_str(), &st), 0);
    char note[64];
    std::snprintf(note, sizeof note, "/%016x.note", ++n);
    const std::string text = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + users;
    WriteFileAtomic(notes + note, text.data(), text.size());
    RemoveTemporaryFilesOfKilledSaves(notes);
    EXPECT_EQ(ReadFileBytes(users), std::vector<uint8_t>{9});
    // The note itself goes: it names no temporary file of a save.
    EXPECT_TRUE(Entries(notes).empty());
  }
}

// A file put in place from its temporary file never replaces one: it takes the first free name, and
// what it leaves behind is that file alone.
TEST(AtomicWrite, ANewFileTakesTheFirstFreeNameAndLeavesNoTemporaryOrNote) {
  TTempDir dir;
  const std::string notes = dir.Path + "/notes", data = dir.Path + "/data";
  fs::create_directories(notes);
  fs::create_directories(data);
  SetSaveNoteFolder(notes);
  WriteFileAtomic(data + "/r.txt", std::vector<uint8_t>{1});
  fs::create_symlink(data + "/nowhere", data + "/r (1).txt");
  const auto nameFor = [&data](int n) {
    return data + (n == 0 ? std::string("/r.txt") : "/r (" + std::to_string(n) + ").txt");
  };
  {
    TAtomicFileWriter file(data + "/.recv", TFileAccess::OwnerOnly);
    file.Write("new", 3);
    EXPECT_EQ(Entries(notes).size(), 1u);
    EXPECT_EQ(file.CommitAsNewFile(nameFor, 5), data + "/r (2).txt");
  }
  EXPECT_EQ(ReadFileBytes(data + "/r (2).txt"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(ModeOf(data + "/r (2).txt"), 0600u);
  EXPECT_EQ(ReadFileBytes(data + "/r.txt"), std::vector<uint8_t>{1});
  EXPECT_EQ(Entries(data), (std::vector<std::string>{"r (1).txt", "r (2).txt", "r.txt"}));
  EXPECT_TRUE(Entries(notes).empty());
  // Every name taken: nothing is stored, nothing is left.
  {
    TAtomicFileWriter file(data + "/.recv");
    file.Write("x", 1);
    EXPECT_EQ(file.CommitAsNewFile(nameFor, 3), std::string());
  }
  EXPECT_EQ(Entries(data).size(), 3u);
  EXPECT_TRUE(Entries(notes).empty());
  SetSaveNoteFolder(std::string());
}

TEST(AtomicWrite, FailureAfterPartialWriteLeavesTargetAndNoTemporary) {
  TTempDir dir;
  const std::string p = dir.Path + "/t.cds";
  WriteFileAtomic(p, std::vector<uint8_t>{1, 2, 3});
  const int status = SaveUnderSizeLimit(p, 100000, true);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadFileBytes(p), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Entries(dir.Path), std::vector<std::string>{"t.cds"});
  // Within the limit the same save goes through.
  const int fine = SaveUnderSizeLimit(p, 4000, true);
  ASSERT_TRUE(WIFEXITED(fine));
  EXPECT_EQ(WEXITSTATUS(fine), 0);
  EXPECT_EQ(ReadFileBytes(p).size(), 4000u);
}

}  // namespace
}  // namespace rtl
