// The tool's writers on real files where a user could lose work: backups
// that are whole or refused, restore that keeps links and takes DIR's own
// backup, the edits file read once and within bounds, messages printed whole,
// one writer at a time, and a disk that fills up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/files.h"
#include "sample/demo.h"
#include "testkit/testkit.h"
#include "tool_run.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;

constexpr const char* kDatabase[] = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};

// Reads just the three data files, so comparing two results ignores backup folders, NAME2.OLD and
// the lock file, which may come and go beside them.
std::map<std::string, Bytes> DatabaseIn(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const char* name : kDatabase) files[name] = testkit::ReadHostFile((dir / name).string());
  return files;
}

class Safety : public ToolRun {
 protected:
  // A shell command line: the tool is $K; standard output and error are
  // kept; the exit status is the command's.
  int Shell(const std::string& line) {
    // K is exported because the tmpfs test uses it in a shell started by unshare. The parentheses
    // make a pipeline or a list with cd one command.
    return Capture("K='" + std::string(KESTRL4_TOOL) + "'; export K; (" + line + ")");
  }
  int Run(const std::string& arguments) { return Shell("\"$K\" " + arguments); }
  // Each call overwrites the same edits.csv and returns its path, ready to be put into a command
  // line.
  std::string Edits(const std::string& text) {
    const std::string path = (fs::path(temp_.path()) / "edits.csv").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(Safety, ABackupCutShortOrChangedIsListedAsSuchAndNeverRestored) {
  ASSERT_EQ(Run("backup " + db_.string()), 0) << err_;
  const fs::path good = Folders(db_).at(0);
  // Makes the database differ from the backup, so that a restore that went ahead would show.
  // Without --no-backup there would be a second good folder and the count below would be off.
  ASSERT_EQ(Run("apply " + db_.string() + " " + Edits("delete,#7,\n") + " --no-backup"), 0) << err_;
  const auto edited = DatabaseIn(db_);
  // What a kill, a full disk or a power cut leaves of a backup, and a file
  // changed since.
  const auto cut = [](const fs::path& file, std::size_t size) { fs::resize_file(file, size); };
  // Each case damages a fresh copy of the good backup in one way and gives the start of the reason
  // that both the listing and the refusal must show.
  const struct {
    const char* label;
    std::function<void(const fs::path&)> damage;
    const char* problem;
  } cases[] = {
      {"no manifest", [](const fs::path& f) { fs::remove(f / "kestrl4-backup.txt"); }, "it has no manifest"},
      {"manifest cut short", [&](const fs::path& f) { cut(f / "kestrl4-backup.txt", 40); },
       "its manifest is cut short"},
      {"empty manifest", [&](const fs::path& f) { cut(f / "kestrl4-backup.txt", 0); },
       "its manifest is not one kestrl4 wrote"},
      {"MARR2.DAT cut", [&](const fs::path& f) { cut(f / "MARR2.DAT", 146 * 28); }, "MARR2.DAT holds 4088 bytes"},
      {"files of 0 bytes",
       [&](const fs::path& f) {
         // All three files are emptied, yet the reason expected is that of NAME2.DAT, the first of
         // them.
         for (const char* n : kDatabase) cut(f / n, 0);
       },
       "NAME2.DAT holds 0 bytes"},
      {"INDIV2.DAT missing", [](const fs::path& f) { fs::remove(f / "INDIV2.DAT"); }, "INDIV2.DAT is missing"},
      {"a byte changed",
       [](const fs::path& f) {
         Bytes b = testkit::ReadHostFile((f / "INDIV2.DAT").string());
         // One flipped bit leaves the size as it was, so only a check of the contents can notice
         // it.
         b[200] ^= 1;
         testkit::WriteHostFile((f / "INDIV2.DAT").string(), b);
       },
       "INDIV2.DAT is not as it was backed up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = db_ / "kestrl4-backup-20200101-000000";
    // The last case's folder has to go first: damage must not add up, and fs::copy fails on files
    // that already exist.
    fs::remove_all(folder);
    fs::copy(good, folder);
    c.damage(folder);
    // Listing succeeds even though a backup is unusable; only naming that backup for a restore
    // ends with status 1.
    ASSERT_EQ(Run("restore " + db_.string()), 0) << err_;
    EXPECT_NE(
        out_.find("kestrl4-backup-20200101-000000  2020-01-01 00:00:00  cannot be restored: " + std::string(c.problem)),
        std::string::npos)
        << out_;
    EXPECT_EQ(Run("restore " + db_.string() + " kestrl4-backup-20200101-000000"), 1);
    EXPECT_NE(err_.find("cannot restore from " + folder.string() + ": " + c.problem), std::string::npos) << err_;
    EXPECT_NE(err_.find("nothing was changed"), std::string::npos) << err_;
    EXPECT_EQ(DatabaseIn(db_), edited);
    // The two folders are the good backup and its damaged copy.
    EXPECT_EQ(Folders(db_).size(), 2u);  // no backup of the current state either: nothing was begun
  }
}

TEST_F(Safety, RestoreTakesTheBackupOfTheDatabaseDirectoryNotAFolderOfTheWorkingOne) {
  const auto before = DatabaseIn(db_);
  ASSERT_EQ(Run("backup " + db_.string()), 0) << err_;
  const std::string name = Folders(db_).at(0).filename().string();
  // Another database's backup of the same name in the working directory.
  const fs::path work = fs::path(temp_.path()) / "work";
  fs::create_directories(work / "other");
  DemoOptions options;
  // A database of another size, so that restoring from the wrong folder cannot pass the comparison
  // below.
  options.names = 30;
  WriteDemoDatabase(MakeDemoDatabase(options), (work / "other").string());
  ASSERT_EQ(Run("backup " + (work / "other").string()), 0) << err_;
  // Now the bare name fits two folders: one in the database directory and one in the directory the
  // tool is started from.
  fs::rename(Folders(work / "other").at(0), work / name);
  ASSERT_EQ(Run("apply " + db_.string() + " " + Edits("delete,#7,\n") + " --no-backup"), 0) << err_;
  ASSERT_EQ(Shell("cd " + work.string() + " && \"$K\" restore " + db_.string() + " " + name), 0) << err_;
  EXPECT_EQ(DatabaseIn(db_), before);
  EXPECT_NE(out_.find("from " + (db_ / name).string() + "/"), std::string::npos) << out_;
}

TEST_F(Safety, RestoreAndApplyWriteThroughSymbolicLinksAndKeepThem) {
  // The three files live elsewhere; the database directory holds links.
  const fs::path real = fs::path(temp_.path()) / "real";
  fs::create_directory(real);
  for (const char* name : kDatabase) {
    fs::rename(db_ / name, real / name);
    fs::create_symlink(real / name, db_ / name);
  }
  // Read from the real directory, not through the links. A writer that put a plain file in place
  // of a link would leave the old bytes here, and the comparisons below would fail.
  const auto before = DatabaseIn(real);
  ASSERT_EQ(Run("apply " + db_.string() + " " + Edits("edit,#1,Zed\ndelete,#7,\n")), 0) << err_;
  const auto edited = DatabaseIn(real);
  EXPECT_NE(edited, before);
  ASSERT_EQ(Run("restore " + db_.string() + " --latest"), 0) << err_;
  for (const char* name : kDatabase) {
    EXPECT_TRUE(fs::is_symlink(db_ / name)) << name;
    EXPECT_EQ(fs::read_symlink(db_ / name), real / name) << name;
  }
  EXPECT_EQ(DatabaseIn(real), before);
}

TEST_F(Safety, EditsFromAPipeAreReadOnceAndKeptWithTheBackup) {
  // A pipe gives its bytes only once, so a second read for the backup's copy would find nothing.
  // The shell passes \n on as it stands and printf turns it into a line end.
  ASSERT_EQ(Shell("printf 'delete,#7,\\nedit,#1,Zed\\n' | \"$K\" apply " + db_.string() + " /dev/stdin"), 0) << err_;
  EXPECT_EQ(testkit::ToText(testkit::ReadHostFile((Folders(db_).at(0) / "edits.csv").string())),
            "delete,#7,\nedit,#1,Zed\n");
}

TEST_F(Safety, AnEditsFileWithoutEndIsRefusedAtItsLimit) {
  const auto before = DatabaseIn(db_);
  // This input never ends, so only the size limit can stop the read.
  EXPECT_EQ(Run("apply " + db_.string() + " /dev/zero"), 2);
  EXPECT_EQ(err_,
            "kestrl4: /dev/zero is longer than 64 MiB, more than any edits file holds; nothing was read "
            "from the database\n");
  EXPECT_EQ(DatabaseIn(db_), before);
  EXPECT_TRUE(Folders(db_).empty());
}

TEST_F(Safety, AControlByteInAMessageIsShownAndTheRestIsPrinted) {
  // The length is given because the text holds a zero byte, at which a plain C string would end
  // after 'a'. The 25 bytes run to the end of "bogus,x,y", so the last line has no newline.
  EXPECT_EQ(Run("apply " + db_.string() + " " + Edits(std::string("edit,#1,a\0b\x1b[2J\nbogus,x,y\n", 25))), 2);
  EXPECT_NE(err_.find("'a\\x00b\\x1B[2J' holds a character that code page 437 lacks"), std::string::npos) << err_;
  EXPECT_NE(err_.find("line 2: 'bogus' is no action"), std::string::npos) << err_;
}

TEST_F(Safety, ASecondWriterIsRefusedBeforeItReadsAndReadersAreWarned) {
  // Two pipes keep the processes in step: the child writes to ready once it holds the lock, and
  // the parent writes to release when the child may end.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  // The child holds the lock while it waits on release. It leaves by _exit, so that it does not
  // run on into the rest of the test program.
  if (holder == 0) {
    auto files = MakeHostFileServices();
    files->LockDatabase(db_.string() + "/", "KESTRL4A");
    char c = 'r';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  // Waits until the lock is held; without this the first apply could run before it and succeed.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const auto before = DatabaseIn(db_);
  // The message must name the program given to LockDatabase and the child's own process number.
  const std::regex busy(".*being changed by KESTRL4A \\(process " + std::to_string(holder) +
                        "\\) since [0-9-]+ [0-9:]+.*\n");
  EXPECT_EQ(Run("apply " + db_.string() + " " + Edits("delete,#7,\n")), 1);
  EXPECT_TRUE(std::regex_search(err_, busy)) << err_;
  // A backup only reads the database, so it may run beside a writer. It also gives the restore
  // that follows a folder to take, which leaves the lock as the reason for the refusal.
  EXPECT_EQ(Run("backup " + db_.string()), 0) << err_;
  EXPECT_EQ(Run("restore " + db_.string() + " --latest"), 1);
  EXPECT_TRUE(std::regex_search(err_, busy)) << err_;
  EXPECT_EQ(DatabaseIn(db_), before);
  // Readers finish with status 0 and only warn. uses needs a name as well, quoted because the
  // shell would take a bare # as the start of a comment.
  for (const char* reader : {"list", "check", "similar", "uses"}) {
    const std::string arguments =
        std::string(reader) + " " + db_.string() + (std::string(reader) == "uses" ? " '#1'" : "");
    EXPECT_EQ(Run(arguments), 0) << reader << ": " << err_;
    EXPECT_NE(err_.find("warning: the database is being changed by KESTRL4A"), std::string::npos) << reader;
  }
  EXPECT_EQ(::write(release[1], &c, 1), 1);
  int status = 0;
  // The child must be gone, and its lock with it, before the next apply; otherwise that apply
  // could still be refused.
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_EQ(Run("apply " + db_.string() + " " + Edits("delete,#7,\n")), 0) << err_;
  EXPECT_EQ(Run("list " + db_.string()), 0);
  // The warning disappears with the writer.
  EXPECT_EQ(err_, "");
}

// A real full disk: the database on a small tmpfs, mounted in a namespace
// of its own (unshare), at sizes from too small for the backup to enough
// for the whole run.
TEST_F(Safety, OnAFullTmpfsApplySaysSoAndLeavesTheDatabaseWholeAndNoFalseBackup) {
  const auto before = DatabaseIn(db_);
  const std::string edits = Edits("edit,#1,Zed\ndelete,#7,\nedit,#2,Abcdefghijklmnop\n");
  // An empty edits file for a second apply, which runs after the first whether that succeeded or
  // not, and before check looks at the database.
  const std::string none = (fs::path(temp_.path()) / "none.csv").string();
  std::ofstream(none) << "";
  int sizes = 0, full = 0;
  // Nineteen sizes, 16 to 160 KiB in steps of 8.
  for (int kib = 16; kib <= 160; kib += 8) {
    const fs::path mount = fs::path(temp_.path()) / "mnt", kept = fs::path(temp_.path()) / "kept";
    fs::remove_all(kept);
    fs::create_directories(mount);
    fs::create_directories(kept);
    // The mount vanishes with its namespace, so outputs, statuses and the database itself are
    // copied to kept, which lies outside it. The steps after the first apply are joined by
    // semicolons and run even if it fails; its status goes to a file, as the script's own status
    // is that of the last cp. Statuses 98 and 99 tell a failed copy from a failed mount.
    const std::string script =
        "mount -t tmpfs -o size=" + std::to_string(kib) + "k none " + mount.string() + " || exit 99; " + "cp -r " +
        db_.string() + " " + mount.string() + "/db || exit 98; " + "\"$K\" apply " + mount.string() + "/db " + edits +
        " >" + kept.string() + "/apply.out 2>" + kept.string() + "/apply.err; echo $? >" + kept.string() +
        "/apply.status; " + "\"$K\" apply " + mount.string() + "/db " + none + " --no-backup >/dev/null 2>" +
        kept.string() + "/next.err; " + "\"$K\" check " + mount.string() + "/db >/dev/null 2>&1; echo $? >" +
        kept.string() + "/check.status; " + "\"$K\" restore " + mount.string() + "/db >" + kept.string() + "/list; " +
        "cp -r " + mount.string() + "/db " + kept.string() + "/db";
    // The single quotes leave $K and $? to the inner shell, so the script itself must hold no
    // single quote.
    const int status = Shell("unshare -rm sh -c '" + script + "'");
    if (status == 98) continue;  // too small for the database itself
    // 99 is a refused mount and 127 a missing command. Any other failure skips the test only while
    // no size has worked; later it fails at the assertion below.
    if (status == 99 || status == 127 || (status != 0 && sizes == 0)) {
      GTEST_SKIP() << "no tmpfs can be mounted here (unshare -rm, then mount -t tmpfs): " << err_;
    }
    ASSERT_EQ(status, 0) << err_;
    ++sizes;
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const auto text = [&](const char* name) { return testkit::ToText(testkit::ReadHostFile((kept / name).string())); };
    const std::string applyErr = text("apply.err");
    // echo ends the status with a newline, hence "0\n".
    if (text("apply.status") != "0\n") {
      ++full;
      // Refused for want of room before anything is written, or the
      // system's own reason.
      EXPECT_TRUE(applyErr.find("No space left on device") != std::string::npos ||
                  applyErr.find("not enough free space") != std::string::npos)
          << applyErr;
      EXPECT_EQ(applyErr.find("Input/output error"), std::string::npos) << applyErr;
    }
    // Holds at every size, whether apply finished or ran out of room.
    EXPECT_EQ(text("check.status"), "0\n") << text("next.err");
    // A backup listed as restorable holds the database as it was.
    for (const fs::path& folder : Folders(kept / "db")) {
      const std::string name = folder.filename().string();
      const std::string list = text("list");
      const std::size_t line = list.find(name);
      ASSERT_NE(line, std::string::npos) << list;
      // Looks only at this folder's own line of the listing. A backup cut short is allowed as long
      // as that line says it cannot be restored.
      if (list.substr(line, list.find('\n', line) - line).find("cannot be restored") != std::string::npos) continue;
      EXPECT_EQ(DatabaseIn(folder), before) << name;
    }
  }
  // The sizes must reach both outcomes: at least one too small for apply and at least one where it
  // finishes. Otherwise the loop would pass without having tested one of them.
  EXPECT_GT(full, 0) << "no size was too small: the test misses the full disk";
  EXPECT_LT(full, sizes) << "no size was large enough: the test misses a whole run";
  std::printf("apply on a tmpfs of %d sizes, %d of them too small\n", sizes, full);
}

}  // namespace
}  // namespace k4
