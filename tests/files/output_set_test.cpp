// The files of one command: written all or none, never over a file the command reads or the
// working directory keeps.
#include "files/output_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "files/backup_name.h"
#include "files/path.h"
#include "support/test_support.h"

namespace tarvos {
namespace {

namespace fs = std::filesystem;
using test::namesIn;

// Every file of a folder tree with its contents, to show that nothing changed.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    contents[name] = entry.is_symlink()     ? "<link to " + fs::read_symlink(entry.path()).string() + ">"
                     : entry.is_directory() ? "<folder>"
                                            : test::readTextFile(entry.path().string());
  }
  return contents;
}

// A working folder's kept files as an application names them: the file layer knows none.
const std::vector<std::string> kKeptNames = {"tarvos.dat",     "tarvos.ini",     "tarvos.lock", "tarvos.bin",
                                             "background.bin", "background.pal", "font.bin",    "font.pal"};

ProtectedFiles keptFilesOf(const fs::path& folder) {
  ProtectedFiles kept;
  kept.directory = folder.string();
  kept.files = {{"tarvos.dat", "the settings database "},
                {"tarvos.ini", "the settings file "},
                {"tarvos.lock", "the lock file "}};
  for (std::size_t i = 3; i < kKeptNames.size(); ++i)
    kept.files.push_back({kKeptNames[i], "the asset file "});
  kept.families.push_back({[](std::string_view name) { return isBackupName(name, "tarvos.dat"); },
                           "the copy of the settings database ", nullptr});
  return kept;
}

Status writeSet(OutputSet& set, const std::vector<std::string>& contents) {
  if (Status opened = set.open(); !opened) return opened;
  for (std::size_t i = 0; i < contents.size(); ++i) set.write(i, contents[i]);
  return set.commit();
}

TEST(OutputSet, WritesEveryTargetAndLeavesNothingElse) {
  test::TempDir dir;
  test::writeTextFile(dir.file("a.bin"), "old a");
  OutputSet set;
  set.addTarget(dir.file("a.bin"));
  set.addTarget(dir.file("b.bin"));
  const Status written = writeSet(set, {"new a", "new b"});
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_TRUE(set.replaced(0));
  EXPECT_FALSE(set.replaced(1));
  EXPECT_EQ(contentsOf(dir.path()),
            (std::map<std::string, std::string>{{"a.bin", "new a"}, {"b.bin", "new b"}}));
}

// Many targets in one folder, named by the caller whenever the set needs a name (a set of many
// files holds none): written all, refused when they exist, and a target that is another one of
// them, by whatever spelling and at whatever place in the set, is refused naming the first.
TEST(OutputSet, ManyTargetsNamedByTheCaller) {
  test::TempDir dir;
  const std::string folder = dir.path().string();
  constexpr std::size_t kCount = 300;
  const auto name = [](std::size_t number) { return "game " + std::to_string(number) + ".sfc"; };
  std::size_t asked = 0;
  const auto counted = [&](std::size_t number) {
    ++asked;
    return name(number);
  };
  {
    OutputSet set;
    set.addTarget(dir.file("first.bin"));
    const std::size_t first = set.addTargets(folder, kCount, OutputSet::Rules{}, counted);
    set.addTarget(dir.file("last.bin"));
    ASSERT_EQ(first, 1u);
    ASSERT_EQ(set.size(), kCount + 2);
    EXPECT_EQ(set.path(first + 7), dir.file("game 7.sfc"));
    ASSERT_TRUE(set.open().ok());
    for (std::size_t i = 0; i < set.size(); ++i) set.write(i, "file " + std::to_string(i));
    const Status committed = set.commit();
    ASSERT_TRUE(committed.ok()) << committed.message();
    EXPECT_GT(asked, 2 * kCount) << "each name is made again when it is needed";
  }
  EXPECT_EQ(namesIn(dir.path()).size(), kCount + 2);
  EXPECT_EQ(test::readTextFile(dir.file("game 299.sfc")), "file 300");

  OutputSet again;
  again.addTargets(folder, 2, OutputSet::Rules{}.replacing(false), name);
  EXPECT_EQ(again.check().message(),
            dir.file("game 0.sfc") + ", " + dir.file("game 1.sfc") + " exist already.");

  for (const bool there : {true, false}) {
    SCOPED_TRACE(there ? "files there" : "a folder not made yet");
    const std::string in = there ? folder : dir.file("new");
    OutputSet set;
    set.addTargets(in, kCount, OutputSet::Rules{}.makingFolders(), [&](std::size_t number) {
      return number == 250 ? name(40) : number == 200 ? name(120) : name(number);
    });
    set.addTarget(joinPath(in, ".") + "/" + name(10));
    const Status status = set.check();
    EXPECT_EQ(status.message(), "Can't write to " + joinPath(in, name(120)) + ": it is also written as " +
                                    joinPath(in, name(120)) + ".");
    EXPECT_FALSE(set.open().ok());
  }
  OutputSet spelled;
  spelled.addTargets(folder, kCount, OutputSet::Rules{}, name);
  spelled.addTarget(folder + "/./" + name(10));
  EXPECT_EQ(spelled.check().message(), "Can't write to " + folder + "/./" + name(10) +
                                           ": it is also written as " + dir.file(name(10)) + ".");
  EXPECT_EQ(namesIn(dir.path()).size(), kCount + 2) << "nothing else was written";
}

// A target that is a link the user made keeps the link, also when the set is checked again (as
// a command does once it holds the folder's lock): the file it names is replaced, whether the
// target is a set's one or one of many named by the caller.
TEST(OutputSet, ATargetThatIsALinkKeepsItWhenCheckedAgain) {
#ifdef _WIN32
  GTEST_SKIP() << "making symbolic links on Windows needs a privilege ordinary users lack";
#endif
  test::TempDir dir;
  fs::create_directory(dir.path() / "kept");
  for (const char* name : {"one.dat", "many.dat"}) {
    test::writeTextFile(dir.file("kept") + "/" + name, "old");
    fs::create_symlink(dir.path() / "kept" / name, dir.path() / (std::string("link-") + name));
  }
  OutputSet set;
  set.addTarget(dir.file("link-one.dat"));
  set.addTargets(dir.path().string(), 2, OutputSet::Rules{},
                 [](std::size_t number) { return number == 0 ? "other.dat" : "link-many.dat"; });
  ASSERT_TRUE(set.check().ok());
  ASSERT_TRUE(set.check().ok());
  const Status written = writeSet(set, {"new one", "other", "new many"});
  ASSERT_TRUE(written.ok()) << written.message();
  for (const char* name : {"one.dat", "many.dat"}) {
    EXPECT_TRUE(fs::is_symlink(dir.path() / (std::string("link-") + name))) << name;
    EXPECT_EQ(test::readTextFile(dir.file("kept") + "/" + name),
              std::string("new ") + (name[0] == 'o' ? "one" : "many"));
  }
  EXPECT_EQ(namesIn(dir.path()),
            (std::set<std::string>{"kept", "link-one.dat", "link-many.dat", "other.dat"}));
  EXPECT_EQ(namesIn(dir.path() / "kept"), (std::set<std::string>{"one.dat", "many.dat"}));
}

// A rename that fails after others succeeded puts those back: files that were there get their
// old contents, files that were not are gone again, and no temporary or kept file stays.
TEST(OutputSet, AFailedRenamePutsBackTheTargetsAlreadyInPlace) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system renames a file over the folder this test puts in the way";
#endif
  for (std::size_t failing = 1; failing < 3; ++failing) {
    SCOPED_TRACE("rename " + std::to_string(failing) + " fails");
    test::TempDir dir;
    test::writeTextFile(dir.file("first"), "old first");
    test::writeTextFile(dir.file("third"), "old third");
    const std::vector<std::string> names = {"first", "second", "third"};
    OutputSet set;
    for (const std::string& name : names) set.addTarget(dir.file(name));
    // The target's name becomes a folder with a file in it, which no rename can replace.
    set.setBeforeRename([&](std::size_t index) {
      if (index != failing) return;
      const std::string blocked = dir.file(names[index]);
      fs::remove(blocked);
      fs::create_directory(blocked);
      test::writeTextFile(blocked + "/inside", "x");
    });
    const Status status = writeSet(set, {"new first", "new second", "new third"});
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find(dir.file(names[failing])), std::string::npos) << status.message();
    EXPECT_EQ(status.message().back(), '.');

    std::map<std::string, std::string> expected = {{"first", "old first"}, {"third", "old third"}};
    expected[names[failing]] = "<folder>";
    expected[names[failing] + "/inside"] = "x";
    EXPECT_EQ(contentsOf(dir.path()), expected);
  }
}

TEST(OutputSet, ATargetThatIsAFolderIsRefusedBeforeAnythingIsWritten) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "picture.png");
  test::writeTextFile(dir.file("other.bin"), "old");
  const auto before = contentsOf(dir.path());
  for (const bool force : {false, true}) {
    OutputSet set;
    set.addTarget(dir.file("other.bin"), OutputSet::Rules{}.replacing(force));
    set.addTarget(dir.file("picture.png"), OutputSet::Rules{}.replacing(force));
    const Status status = writeSet(set, {"new", "new"});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Can't write to " + dir.file("picture.png") + ": it is a directory.");
    EXPECT_EQ(contentsOf(dir.path()), before);
  }
}

TEST(OutputSet, ExistingFilesAreReplacedOnlyWhenTheRulesAllow) {
  test::TempDir dir;
  test::writeTextFile(dir.file("a"), "old a");
  test::writeTextFile(dir.file("c"), "old c");
  OutputSet set;
  set.adviseOnExisting("use --force to replace it", "use --force to replace them");
  for (const char* name : {"a", "b", "c"}) set.addTarget(dir.file(name), OutputSet::Rules{}.replacing(false));
  const Status status = writeSet(set, {"1", "2", "3"});
  EXPECT_EQ(status.message(),
            dir.file("a") + ", " + dir.file("c") + " exist already; use --force to replace them.");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a", "c"}));
}

TEST(OutputSet, FoldersItMadeGoAgainWhenTheSetFails) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "blocked");
  const std::string deep = dir.file("new") + "/deeper";
  OutputSet set;
  set.addTarget(deep + "/a.bin", OutputSet::Rules{}.makingFolders());
  set.addTarget(dir.file("blocked"), OutputSet::Rules{}.makingFolders());
  EXPECT_FALSE(writeSet(set, {"a", "b"}).ok());
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"blocked"});

  // A write that fails after the folders were made takes them away too.
  OutputSet later;
  later.addTarget(deep + "/a.bin", OutputSet::Rules{}.makingFolders());
  later.addTarget(deep + "/b.bin", OutputSet::Rules{}.makingFolders());
  later.setBeforeRename([&](std::size_t index) {
    if (index == 1) fs::create_directory(deep + "/b.bin"), test::writeTextFile(deep + "/b.bin/x", "");
  });
  EXPECT_FALSE(writeSet(later, {"a", "b"}).ok());
  EXPECT_EQ(namesIn(dir.path() / "new" / "deeper"), std::set<std::string>{"b.bin"})
      << "a folder that holds someone else's file stays";
}

// What appears at a new folder's name between the check and the making: a folder another
// program made is taken as there (and never removed by this set); a link is refused, never
// followed, and what it names is left as it is.
TEST(OutputSet, AFolderMadeMeanwhileIsNeverRemovedAndALinkThereIsRefused) {
  test::TempDir dir;
  const std::string target = dir.file("new") + "/a.bin";
  {
    OutputSet set;
    set.addTarget(target, OutputSet::Rules{}.makingFolders());
    ASSERT_TRUE(set.check().ok());
    fs::create_directory(dir.path() / "new");  // another program's
    ASSERT_TRUE(set.makeFolders().ok());
    ASSERT_TRUE(set.open().ok());
  }  // dropped without a commit
  EXPECT_TRUE(fs::is_directory(dir.path() / "new")) << "not made by the set, so not removed by it";
  fs::remove(dir.path() / "new");
#ifndef _WIN32
  fs::create_directory(dir.path() / "elsewhere");
  OutputSet set;
  set.addTarget(target, OutputSet::Rules{}.makingFolders());
  ASSERT_TRUE(set.check().ok());
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "new");
  const Status made = set.makeFolders();
  EXPECT_EQ(made.message(), "Can't make the folder " + dir.file("new") + ": it is not a folder.");
  EXPECT_FALSE(set.open().ok());
  EXPECT_TRUE(namesIn(dir.path() / "elsewhere").empty());
#endif
}

// The guard: every kept file of the working directory and every input is refused as a target,
// whether it exists or not, however the target reaches it.
TEST(OutputSet, KeptFilesAndInputsAreRefusedByAnyPath) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no hard links";
#endif
  struct Case {
    std::string kept;  // the file hit, in the working directory (or "rom" for the input)
    bool exists;
    std::string how;  // "same", "spelling", "hard", "symbolic"
  };
  std::vector<std::string> keptNames = {"tarvos.dat.bak", "tarvos.dat.3.bak", "rom"};
  keptNames.insert(keptNames.end(), kKeptNames.begin(), kKeptNames.end());
  std::vector<Case> cases;
  for (const std::string& name : keptNames) {
    for (const bool exists : {false, true}) {
      for (const char* how : {"same", "spelling", "hard", "symbolic"}) {
        if (!exists && std::string(how) == "hard") continue;  // a hard link needs a file
        cases.push_back({name, exists, how});
      }
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept + (c.exists ? " (there)" : " (not there yet)") + " by " + c.how);
#ifdef _WIN32
    if (c.how == "symbolic") continue;  // symbolic links need a privilege on Windows
#endif
    test::TempDir work;
    test::TempDir elsewhere;
    const std::string hit = c.kept == "rom" ? elsewhere.file("game.smc") : work.file(c.kept);
    if (c.exists) test::writeTextFile(hit, "kept contents");
    std::string target;
    if (c.how == "same") {
      target = hit;
    } else if (c.how == "spelling") {
      fs::create_directory(elsewhere.path() / "sub");
      const fs::path name = fs::path(hit).filename();
      target = (fs::path(hit).parent_path() / "." / name).string();
      if (c.kept != "rom")
        target = (elsewhere.path() / "sub" / ".." / ".." / work.path().filename() / name).string();
    } else if (c.how == "hard") {
      target = elsewhere.file("hard.bin");
      fs::create_hard_link(hit, target);
    } else {
      target = elsewhere.file("link.bin");
      fs::create_symlink(hit, target);
    }
    const auto workBefore = contentsOf(work.path());
    const auto elsewhereBefore = contentsOf(elsewhere.path());

    for (const bool force : {false, true}) {
      OutputSet set(keptFilesOf(work.path()));
      set.addInput(elsewhere.file("game.smc"), "the ROM file of the list");
      set.addTarget(elsewhere.file("fine.bin"), OutputSet::Rules{}.replacing(force));
      set.addTarget(target, OutputSet::Rules{}.replacing(force));
      const Status status = writeSet(set, {"new", "new"});
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.message().rfind("Can't write to " + target + ": it is the ", 0), 0u)
          << status.message();
      if (c.kept != "rom") {
        EXPECT_NE(status.message().find(work.file(c.kept) + "."), std::string::npos)
            << "names the file that would have been hit: " << status.message();
      }
      EXPECT_EQ(contentsOf(work.path()), workBefore);
      EXPECT_EQ(contentsOf(elsewhere.path()), elsewhereBefore);
    }
  }
}

TEST(OutputSet, ATargetMayBeTheKeptFileItExistsToWriteButNoOther) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no hard links";
#endif
  test::TempDir work;
  test::writeTextFile(work.file("font.bin"), "old font");
  test::writeTextFile(work.file("tarvos.dat"), "old database");
  {
    OutputSet set(keptFilesOf(work.path()));
    set.addTarget(work.file("font.bin"), OutputSet::Rules{}.keptFile("font.bin"));
    ASSERT_TRUE(writeSet(set, {"new font"}).ok());
    EXPECT_EQ(test::readTextFile(work.file("font.bin")), "new font");
  }
  // A font file that is a second name of the database is the database.
  fs::remove(work.path() / "font.bin");
  fs::create_hard_link(work.path() / "tarvos.dat", work.path() / "font.bin");
  OutputSet set(keptFilesOf(work.path()));
  set.addTarget(work.file("font.bin"), OutputSet::Rules{}.keptFile("font.bin"));
  const Status status = writeSet(set, {"new font"});
  EXPECT_EQ(status.message(), "Can't write to " + work.file("font.bin") + ": it is the settings database " +
                                  work.file("tarvos.dat") + ".");
  EXPECT_EQ(test::readTextFile(work.file("tarvos.dat")), "old database");
}

TEST(OutputSet, TwoTargetsThatAreOneFileAreRefused) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no hard links";
#endif
  test::TempDir dir;
  test::writeTextFile(dir.file("a"), "old");
  fs::create_hard_link(dir.path() / "a", dir.path() / "b");
  OutputSet set;
  set.addTarget(dir.file("a"));
  set.addTarget(dir.file("b"));
  EXPECT_FALSE(writeSet(set, {"1", "2"}).ok());
  EXPECT_EQ(test::readTextFile(dir.file("a")), "old");
}

// A target with the backup rule keeps the file it replaces under the first free backup name,
// never over a backup there; a set that fails keeps none and leaves the old file.
TEST(OutputSet, AReplacedFileIsKeptUnderTheFirstFreeBackupName) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;  // the folder's files
    bool otherTargetFails;
    std::string backup;  // the name kept, empty for none
    std::map<std::string, std::string> after;
  };
  const std::vector<Case> cases = {
      {"nothing to replace", {}, false, "", {{"tarvos.bin", "new"}, {"other", "new other"}}},
      {"first backup",
       {{"tarvos.bin", "old"}},
       false,
       "tarvos.bin.bak",
       {{"tarvos.bin", "new"}, {"tarvos.bin.bak", "old"}, {"other", "new other"}}},
      {"past one backup",
       {{"tarvos.bin", "old"}, {"tarvos.bin.bak", "older"}},
       false,
       "tarvos.bin.1.bak",
       {{"tarvos.bin", "new"},
        {"tarvos.bin.bak", "older"},
        {"tarvos.bin.1.bak", "old"},
        {"other", "new other"}}},
      {"past a gap-free run",
       {{"tarvos.bin", "old"}, {"tarvos.bin.bak", "a"}, {"tarvos.bin.1.bak", "b"}, {"tarvos.bin.3.bak", "d"}},
       false,
       "tarvos.bin.2.bak",
       {{"tarvos.bin", "new"},
        {"tarvos.bin.bak", "a"},
        {"tarvos.bin.1.bak", "b"},
        {"tarvos.bin.2.bak", "old"},
        {"tarvos.bin.3.bak", "d"},
        {"other", "new other"}}},
      {"a failed set keeps none",
       {{"tarvos.bin", "old"}, {"tarvos.bin.bak", "older"}},
       true,
       "",
       {{"tarvos.bin", "old"}, {"tarvos.bin.bak", "older"}, {"other", "<folder>"}, {"other/inside", "x"}}},
  };
  for (const bool alone : {true, false}) {
    for (const Case& c : cases) {
      if (alone && c.otherTargetFails) continue;
      SCOPED_TRACE(std::string(c.name) + (alone ? ", alone" : ", in a set of two"));
      test::TempDir dir;
      for (const auto& [name, text] : c.before) test::writeTextFile(dir.file(name), text);
      OutputSet set;
      const std::size_t kept = set.addTarget(dir.file("tarvos.bin"), OutputSet::Rules{}.keepingBackup());
      std::vector<std::string> contents = {"new"};
      if (!alone) {
        set.addTarget(dir.file("other"));
        contents.push_back("new other");
        set.setBeforeRename([&](std::size_t index) {
          if (index != 1 || !c.otherTargetFails) return;
          fs::create_directory(dir.path() / "other");
          test::writeTextFile(dir.file("other") + "/inside", "x");
        });
      }
      const Status status = writeSet(set, contents);
      EXPECT_EQ(status.ok(), !c.otherTargetFails) << status.message();
      std::map<std::string, std::string> expected = c.after;
      if (alone) expected.erase("other");
      EXPECT_EQ(contentsOf(dir.path()), expected);
      if (status.ok()) {
        EXPECT_EQ(set.backupPath(kept), c.backup.empty() ? "" : dir.file(c.backup));
      }
    }
  }
}

// A folder renamed away after check() and another put under its path: the lock, the read of
// the file being merged and the writes all go to the folder that was checked.
TEST(OutputSet, TheFolderCheckedIsTheOneLockedReadAndWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows refuses to rename a folder the set holds open, so the swap cannot happen "
                  "(Wine lets it happen, but cannot stand for Windows there)";
#endif
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system finds a folder handle by its path again; no other "
                  "program reaches that file system to swap a folder";
#endif
  test::TempDir dir;
  fs::create_directory(dir.path() / "out");
  test::writeTextFile(dir.file("out/tarvos.dat"), "checked");
  OutputSet set;
  const std::size_t database = set.addTarget(dir.file("out/tarvos.dat"));
  ASSERT_TRUE(set.check().ok());
  fs::rename(dir.path() / "out", dir.path() / "moved");
  fs::create_directory(dir.path() / "out");
  test::writeTextFile(dir.file("out/tarvos.dat"), "swapped in");

  const std::unique_ptr<DirectoryLock> lock = set.folderLock(database);
  ASSERT_TRUE(lock);
  ASSERT_TRUE(lock->acquire().ok());
  const FileText current = set.currentContents(database);
  ASSERT_TRUE(current.status.ok()) << current.status.message();
  EXPECT_EQ(current.text, std::optional<std::string>("checked"));
  ASSERT_TRUE(writeSet(set, {"merged"}).ok());

  EXPECT_TRUE(fs::is_regular_file(dir.path() / "moved" / "tarvos.lock"));
  EXPECT_EQ(test::readTextFile(dir.file("moved/tarvos.dat")), "merged");
  EXPECT_EQ(contentsOf(dir.path() / "out"),
            (std::map<std::string, std::string>{{"tarvos.dat", "swapped in"}}));
}

// A folder that is not there yet has no lock; a file that is not there reads as none, and a
// long file is read no further than a comparison needs.
TEST(OutputSet, CurrentContentsOfMissingAndLongFiles) {
  test::TempDir dir;
  OutputSet absent;
  absent.addTarget(dir.file("new/tarvos.dat"), OutputSet::Rules{}.makingFolders());
  ASSERT_TRUE(absent.check().ok());
  EXPECT_FALSE(absent.folderLock(0));
  const FileText none = absent.currentContents(0);
  EXPECT_TRUE(none.status.ok());
  EXPECT_FALSE(none.text);

  test::writeTextFile(dir.file("long.bin"), std::string(200000, 'x'));
  OutputSet set;
  set.addTarget(dir.file("long.bin"));
  ASSERT_TRUE(set.check().ok());
  const FileText head = set.currentContents(0, 10);
  ASSERT_TRUE(head.text);
  EXPECT_GT(head.text->size(), 10u);
  EXPECT_LT(head.text->size(), 200000u);
}

}  // namespace
}  // namespace tarvos
