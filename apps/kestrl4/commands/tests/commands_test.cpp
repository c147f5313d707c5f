// The database commands run as a user runs them: usage and mistakes, apply
// refusing a bad edits file or a dry run without writing a byte, backups
// that never overwrite one another, and restore undoing an apply.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <tuple>

#include "sample/demo.h"
#include "testkit/testkit.h"
#include "tool_run.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;

// Every file under a directory with its bytes, but the lock file that a
// writer leaves (empty once it has let go), which holds no data.
std::map<std::string, Bytes> Tree(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename() == "KESTRL4.LCK" && fs::file_size(entry.path()) == 0) continue;
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = testkit::ReadHostFile(entry.path());
  }
  return files;
}

// The merge rows of similar's edits, those to review written as comments,
// taken as a user who accepts every one of them would.
std::string AcceptEvery(const std::string& edits) {
  std::string rows;
  std::size_t start = 0;
  while (start < edits.size()) {
    const std::size_t end = edits.find('\n', start);
    const std::string line = edits.substr(start, end - start);
    if (line.rfind("merge,", 0) == 0) rows += line + "\n";
    if (line.rfind("# merge,", 0) == 0) rows += line.substr(2) + "\n";
    start = end == std::string::npos ? edits.size() : end + 1;
  }
  return rows;
}

class Commands : public ToolRun {
 protected:
  // environment: assignments for the run, or "env -u NAME" and the like.
  int Run(const std::string& arguments, const std::string& environment = "") {
    return Capture(environment + (environment.empty() ? "" : " ") + std::string(KESTRL4_TOOL) + " " + arguments);
  }
  void Edits(const std::string& text) { std::ofstream(fs::path(temp_.path()) / "edits.csv") << text; }
  std::string EditsFile() const { return (fs::path(temp_.path()) / "edits.csv").string(); }
};

TEST_F(Commands, EachCommandHasUsageAndMistakesEndWithStatusTwo) {
  ASSERT_EQ(Run("--help"), 0);
  for (const char* command : {"list", "check", "similar", "uses", "review", "apply", "backup", "restore"}) {
    EXPECT_NE(out_.find(std::string("  ") + command + " "), std::string::npos) << command;
  }
  for (const char* command : {"demo", "list", "check", "similar", "uses", "review", "apply", "backup", "restore"}) {
    ASSERT_EQ(Run(std::string(command) + " --help"), 0) << command;
    EXPECT_EQ(out_.rfind(std::string("Usage: kestrl4 ") + command + " DIR", 0), 0u) << out_;
    // apply gives its statuses where it says what ends with each.
    EXPECT_NE(out_.find("\nExit status: 0 "), std::string::npos)
        << command;
  }
  const std::pair<std::string, std::string> mistakes[] = {
      {"list", "the argument DIR is missing"},
      {"list D --format xml", "--format takes one of text, csv, json, not 'xml'"},
      {"list D --order size", "--order takes one of key, count, number"},
      {"check D E", "unexpected argument 'E'"},
      {"similar D --bogus", "unknown option '--bogus'"},
      {"apply D", "the argument EDITS is missing"},
      {"apply D E --variant c", "--variant takes one of a, b"},
      {"restore", "the argument DIR is missing"},
      {"restore D E --latest", "give BACKUP or --latest, not both"},
      {"restore D E F", "unexpected argument 'F'"},
      {"review", "the argument DIR is missing"},
      {"review D --variant x", "--variant takes one of a, b"},
  };
  for (const auto& [arguments, message] : mistakes) {
    EXPECT_EQ(Run(arguments), 2) << arguments;
    EXPECT_NE(err_.find(message), std::string::npos) << arguments << ": " << err_;
  }
}

TEST_F(Commands, ReadOnlyCommandsWriteNothing) {
  const auto before = Tree(db_);
  ASSERT_EQ(Run("list " + db_.string()), 0) << err_;
  EXPECT_NE(out_.find("Number  Stored"), std::string::npos);
  // The sample has names that show the same text and names nothing uses:
  // warnings and notes of the data, which leave the structure sound.
  EXPECT_EQ(Run("check " + db_.string() + " --format json"), 0) << out_;
  EXPECT_NE(out_.find("\"same-text\""), std::string::npos);
  EXPECT_NE(out_.find("\"severity\": \"warning\""), std::string::npos);
  EXPECT_NE(out_.find("\"unused\""), std::string::npos);
  ASSERT_EQ(Run("similar " + db_.string() + " --format edits"), 0) << err_;
  EXPECT_NE(out_.find("\n# merge,"), std::string::npos);  // rows of other spellings left to the user's review
  EXPECT_NE(out_.find("\nmerge,#"), std::string::npos);   // names that show one text, merged in two edits
  EXPECT_EQ(Tree(db_), before);
  EXPECT_EQ(Run("check " + (fs::path(temp_.path()) / "nowhere").string()), 1);
  // The review needs a terminal; without one it says so and leaves
  // everything as it was, the review file too.
  EXPECT_EQ(Run("review " + db_.string()), 2);
  EXPECT_NE(err_.find("kestrl4: review: standard input and output must be a terminal"), std::string::npos) << err_;
  EXPECT_EQ(Tree(db_), before);
}

TEST_F(Commands, ABadLineChangesNothingAndIsReportedByNumber) {
  const auto before = Tree(db_);
  Edits("# fixes\nedit,Isle of Man,Isle Of Man\nfrob,Smith,\ndelete,No Such Name,\nedit,Isle of Man,A text far too long\n");
  EXPECT_EQ(Run("apply " + db_.string() + " " + EditsFile()), 2);
  EXPECT_NE(err_.find("line 3: 'frob' is no action"), std::string::npos) << err_;
  EXPECT_NE(err_.find("line 5: 'A text far too long' has 19 characters"), std::string::npos) << err_;
  EXPECT_NE(err_.find("line 4: no name is 'No Such Name'"), std::string::npos) << err_;  // names in the same report
  EXPECT_NE(err_.find("has 4 problems; nothing was written"), std::string::npos) << err_;
  // The syntax is right, but a name is not there.
  Edits("edit,Isle of Man,Isle Of Man\ndelete,No Such Name,\n");
  EXPECT_EQ(Run("apply " + db_.string() + " " + EditsFile() + " --variant b"), 2);
  EXPECT_NE(err_.find("line 2: no name is 'No Such Name'"), std::string::npos) << err_;
  EXPECT_EQ(Tree(db_), before);
}

TEST_F(Commands, ADryRunReportsEachOutcomeAndWritesNothing) {
  const auto before = Tree(db_);
  for (const char* variant : {"a", "b"}) {
    // Among names of equal key the programs sort differently, so the rows
    // are made for the program that takes them.
    ASSERT_EQ(Run("similar " + db_.string() + " --format edits --variant " + variant), 0);
    Edits(AcceptEvery(out_) + "delete,#7,\n");
    ASSERT_EQ(Run("apply " + db_.string() + " " + EditsFile() + " --dry-run --variant " + variant), 0) << err_;
    EXPECT_NE(out_.find("merge into"), std::string::npos) << out_;
    EXPECT_NE(out_.find("(#7): "), std::string::npos) << out_;
    EXPECT_EQ(Tree(db_), before) << variant;  // no work file, no backup, no byte changed
  }
}

TEST_F(Commands, ApplyBacksUpChecksAndRestoreUndoesIt) {
  const auto before = Tree(db_);
  ASSERT_EQ(Run("similar " + db_.string() + " --format edits"), 0);
  Edits(AcceptEvery(out_));
  ASSERT_EQ(Run("apply " + db_.string() + " " + EditsFile()), 0) << err_ << out_;
  EXPECT_NE(out_.find("Check after writing: every name slot in range, the tree sound"), std::string::npos) << out_;
  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(db_)) {
    if (entry.is_directory()) backups.push_back(entry.path());
  }
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(std::regex_match(backups[0].filename().string(), std::regex("kestrl4-backup-[0-9]{8}-[0-9]{6}")));
  EXPECT_NE(out_.find(backups[0].string()), std::string::npos);
  for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    EXPECT_EQ(testkit::ReadHostFile((backups[0] / name).string()), before.at(name)) << name;
  }
  EXPECT_NE(testkit::ReadHostFile((db_ / "NAME2.DAT").string()), before.at("NAME2.DAT"));
  EXPECT_TRUE(fs::exists(db_ / "NAME2.OLD"));  // as KESTRL4A leaves it
  EXPECT_EQ(Run("check " + db_.string()), 0);  // only warnings and notes of the data remain
  EXPECT_EQ(out_.find("slot-range"), std::string::npos);
  EXPECT_EQ(out_.find("order"), std::string::npos);

  const auto edited = Tree(db_);
  ASSERT_EQ(Run("restore " + db_.string() + " " + backups[0].filename().string()), 0) << err_;
  for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    EXPECT_EQ(testkit::ReadHostFile((db_ / name).string()), before.at(name)) << name;
  }
  // The state before the restore was backed up first, in a folder of its own.
  int folders = 0;
  for (const auto& entry : fs::directory_iterator(db_)) {
    if (!entry.is_directory() || entry.path() == backups[0]) continue;
    ++folders;
    EXPECT_EQ(testkit::ReadHostFile((entry.path() / "NAME2.DAT").string()), edited.at("NAME2.DAT"));
  }
  EXPECT_EQ(folders, 1);
  // A second backup in the same second gets a folder of its own.
  ASSERT_EQ(Run("backup " + db_.string()), 0);
  ASSERT_EQ(Run("backup " + db_.string()), 0);
  int all = 0;
  for (const auto& entry : fs::directory_iterator(db_)) all += entry.is_directory();
  EXPECT_EQ(all, 4);
}

// A name count set to 0 over a file that still holds its names: check
// names the fault, and apply, like the programs, writes nothing at all.
TEST_F(Commands, NamesBeyondTheNameCountAreReportedAndRefused) {
  {
    Bytes names = testkit::ReadHostFile((db_ / "NAME2.DAT").string());
    std::copy_n("         0", 10, names.begin() + 1);
    std::ofstream(db_ / "NAME2.DAT", std::ios::binary).write(reinterpret_cast<const char*>(names.data()),
                                                             static_cast<std::streamsize>(names.size()));
  }
  const auto before = Tree(db_);
  EXPECT_EQ(Run("check " + db_.string()), 1);
  const std::string finding = "uncounted-names  NAME2.DAT       1  120 names beyond the header's count of 0";
  EXPECT_NE(out_.find(finding), std::string::npos) << out_;
  Edits("delete,#7,\n");
  EXPECT_EQ(Run("apply " + db_.string() + " " + EditsFile()), 2);
  EXPECT_EQ(err_, "kestrl4: NAME2.DAT holds 120 names past the 0 its header counts; the programs refuse it, and so "
                  "does apply: nothing was written\n");
  EXPECT_EQ(Tree(db_), before);  // not even a backup
}

// Who may use a file: its mode, owner and group.
std::tuple<mode_t, uid_t, gid_t> Permissions(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

// A database shared by a group stays shared: the name file apply writes
// anew and the files restore puts back keep the mode, owner and group of
// the files they replace (owner and group only where the test may set them).
TEST_F(Commands, ApplyAndRestoreKeepWhoMayUseTheFiles) {
  const bool root = ::geteuid() == 0;
  const auto share = [&](mode_t mode) {
    for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
      const fs::path path = db_ / name;
      if (root) {
        ASSERT_EQ(::chown(path.c_str(), 1, 100), 0);
      }
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
  };
  share(0640);
  const auto shared = Permissions(db_ / "NAME2.DAT");
  Edits("delete,#7,\n");
  ASSERT_EQ(Run("apply " + db_.string() + " " + EditsFile()), 0) << err_;
  EXPECT_EQ(Permissions(db_ / "NAME2.DAT"), shared);
  EXPECT_EQ(Permissions(db_ / "NAME2.OLD"), shared);

  share(0664);
  const auto now = Permissions(db_ / "NAME2.DAT");
  ASSERT_EQ(Run("restore " + db_.string() + " --latest"), 0) << err_;
  for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) EXPECT_EQ(Permissions(db_ / name), now) << name;
}

TEST_F(Commands, ADosDirectoryIsFoundThroughItsDriveAndMessagesShowHostPaths) {
  const std::string drive = "KESTRL4_DRIVE_Q=" + temp_.path();
  ASSERT_EQ(Run("list " + db_.string()), 0);
  const std::string byHost = out_;
  // As the programs take it: the drive's host directory, then each part
  // found without regard to case.
  ASSERT_EQ(Run("list 'q:\\DB'", drive), 0) << err_;
  EXPECT_EQ(out_, byHost);
  ASSERT_EQ(Run("list 'Q:\\db\\'", drive), 0) << err_;
  EXPECT_EQ(out_, byHost);
  ASSERT_EQ(Run("backup 'Q:\\DB'", drive), 0) << err_;
  EXPECT_TRUE(std::regex_match(out_, std::regex("Backed up the database to " + db_.string() +
                                                "/kestrl4-backup-[0-9]{8}-[0-9]{6}/\n")))
      << out_;

  EXPECT_EQ(Run("list 'Q:\\DB'", "env -u KESTRL4_DRIVE_Q"), 2);
  EXPECT_EQ(err_, "kestrl4: cannot find the directory Q:\\DB: drive Q: has no host directory (set KESTRL4_DRIVE_Q)\n");

  // Whichever way the directory is given, the message names the host path.
  const std::string missing = "kestrl4: error: no database in " + temp_.path() + "/NOWHERE: there is no such directory\n";
  const std::pair<std::string, std::string> failures[] = {
      {"list 'Q:\\NOWHERE'", missing},
      {"check 'Q:\\NOWHERE'", missing},
      {"similar " + temp_.path() + "\\\\NOWHERE", missing},
      {"backup 'Q:\\NOWHERE'", missing},
  };
  for (const auto& [arguments, message] : failures) {
    EXPECT_NE(Run(arguments, drive), 0) << arguments;
    EXPECT_EQ(err_, message) << arguments;
  }
}

// The backup folders of the database directory, by name.
std::vector<fs::path> Backups(const fs::path& db) { return Folders(db); }

TEST_F(Commands, ApplyKeepsItsEditsWithItsBackupAndRestoreListsThemAndTakesTheNewest) {
  const auto before = Tree(db_);
  ASSERT_EQ(Run("restore " + db_.string()), 0) << err_;
  EXPECT_EQ(out_, "No backups in " + db_.string() + ".\n");
  EXPECT_EQ(Run("restore " + db_.string() + " --latest"), 1);
  EXPECT_EQ(err_, "kestrl4: error: cannot restore from " + db_.string() + ": it holds no backup folder\n");
  EXPECT_EQ(Run("restore " + (fs::path(temp_.path()) / "nowhere").string()), 1);

  ASSERT_EQ(Run("backup " + db_.string()), 0);
  ASSERT_EQ(Run("similar " + db_.string() + " --format edits"), 0);
  const std::string edits = "# reviewed\n" + AcceptEvery(out_) + "delete,#7,\n";
  const int rows = static_cast<int>(std::count(edits.begin(), edits.end(), '\n')) - 1;
  ASSERT_GT(rows, 2);
  Edits(edits);
  ASSERT_EQ(Run("apply " + db_.string() + " " + EditsFile()), 0) << err_;
  const std::vector<fs::path> made = Backups(db_);  // the plain backup, then apply's
  ASSERT_EQ(made.size(), 2u);
  EXPECT_FALSE(fs::exists(made[0] / "edits.csv"));
  EXPECT_EQ(testkit::ReadHostFile((made[1] / "edits.csv").string()), testkit::ReadHostFile(EditsFile()));
  const auto edited = Tree(db_);

  ASSERT_EQ(Run("restore " + db_.string()), 0) << err_;
  const std::regex listing("Backups in " + db_.string() + ", newest first:\n" +
                           "  " + made[1].filename().string() +
                           "  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  made by apply before " +
                           std::to_string(rows) + " edits\n" +
                           "  " + made[0].filename().string() + " *  [0-9-]{10} [0-9:]{8}\n" +
                           "Restore one with 'kestrl4 restore DIR BACKUP', the newest with --latest.\n");
  EXPECT_TRUE(std::regex_match(out_, listing)) << out_;

  // The newest is the state before apply; restoring it backs up the edited
  // state, which is then the newest in its turn.
  ASSERT_EQ(Run("restore " + db_.string() + " --latest"), 0) << err_;
  EXPECT_NE(out_.find("Restored NAME2.DAT, INDIV2.DAT and MARR2.DAT from " + made[1].string() + "/\n"),
            std::string::npos) << out_;
  for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    EXPECT_EQ(testkit::ReadHostFile((db_ / name).string()), before.at(name)) << name;
  }
  ASSERT_EQ(Run("restore " + db_.string() + " --latest"), 0) << err_;
  for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    EXPECT_EQ(testkit::ReadHostFile((db_ / name).string()), edited.at(name)) << name;
  }
}

TEST_F(Commands, BackupsAreListedNewestFirstByTheTimeInTheirNames) {
  // Folders under backups' names, each a copy of one real backup (its
  // manifest too), or of some of its files.
  ASSERT_EQ(Run("backup " + db_.string()), 0) << err_;
  const fs::path made = Backups(db_).at(0);
  const auto put = [&](const std::string& folder, std::vector<std::string> files) {
    fs::create_directory(db_ / folder);
    for (const std::string& file : files) fs::copy_file(made / file, db_ / folder / file);
  };
  const std::vector<std::string> all = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT", "kestrl4-backup.txt"};
  put("kestrl4-backup-20240101-120000", all);
  put("kestrl4-backup-20240101-120000-2", all);
  put("kestrl4-backup-20240101-120000-10", all);
  put("kestrl4-backup-20231231-235959", all);
  put("kestrl4-backup-20240101-115959", {"NAME2.DAT", "kestrl4-backup.txt"});
  put("kestrl4-backup-20240101-115958", {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"});
  // Not backups: other names, and a file with a backup's name.
  for (const char* other : {"kestrl4-backup-2024", "kestrl4-backup-20240101-1200001", "kestrl4-backup-20240101-120000-x",
                            "kestrl4-backup-20240101-120000-", "notes"}) {
    put(other, all);
  }
  fs::remove_all(made);
  testkit::WriteHostFile((db_ / "kestrl4-backup-20250101-000000").string(), {});
  ASSERT_EQ(Run("restore " + db_.string()), 0) << err_;
  EXPECT_EQ(out_, "Backups in " + db_.string() + ", newest first:\n"
                  "  kestrl4-backup-20240101-120000-10  2024-01-01 12:00:00\n"
                  "  kestrl4-backup-20240101-120000-2   2024-01-01 12:00:00\n"
                  "  kestrl4-backup-20240101-120000     2024-01-01 12:00:00\n"
                  "  kestrl4-backup-20240101-115959     2024-01-01 11:59:59  cannot be restored: "
                  "INDIV2.DAT is missing\n"
                  "  kestrl4-backup-20240101-115958     2024-01-01 11:59:58  cannot be restored: it has no manifest "
                  "(a backup cut short, or one an older kestrl4 made)\n"
                  "  kestrl4-backup-20231231-235959     2023-12-31 23:59:59\n"
                  "Restore one with 'kestrl4 restore DIR BACKUP', the newest with --latest.\n");
  ASSERT_EQ(Run("restore " + db_.string() + " --latest"), 0) << err_;
  EXPECT_NE(out_.find("from " + (db_ / "kestrl4-backup-20240101-120000-10").string() + "/\n"), std::string::npos);
}

}  // namespace
}  // namespace k4
