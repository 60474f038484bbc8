#pragma once
// The settings database on disk: one text line per game, fields separated by "|":
//   crc|title|flags|evenMoreSettings|scrollAddress1|scrollAddress2|scrollScale|scrollOffset
// in hexadecimal (crc with 8 digits), optionally followed by the game's patch text, which
// begins with its own "|". Lines end with CR LF; the reader also takes a lone LF.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/directory_lock.h"
#include "files/protected_files.h"
#include "files/status.h"
#include "settings_database.h"

namespace tarvos {

// What reading found besides records: lines that give none (no crc, or crc 0), blank lines
// not counted. Such lines are not written back by a save.
// A line longer than the reader holds (1 MiB) is one that cannot be read. A file may also hold
// more records than a store read from it holds (24 MiB of them): those are not read, and a save
// of the store keeps their lines.
struct DatabaseTextReport {
  std::size_t unreadLines = 0;
  // Titles written in UTF-8 (by an editor that saves UTF-8), read as such into Latin-1.
  std::size_t utf8Titles = 0;
  std::uint64_t firstUnreadLine = 0;  // its number, from 1; 0 when unknown or none
  std::size_t recordsNotRead = 0;
  std::uint64_t firstRecordNotRead = 0;  // the line of the first, from 1
};

// Reads every line into the store; a later line with the same crc replaces an earlier one.
// A missing file is no error (a first run has none); a file that exists but cannot be read is.
// A store that was empty holds no changes afterwards (SettingsDatabase::changes).
Status loadDatabaseFile(SettingsDatabase& database, const std::string& path,
                        DatabaseTextReport* report = nullptr);

// The same, from a file opened already (read from where it stands: its start).
Status loadDatabaseStream(SettingsDatabase& database, std::FILE* file, const std::string& path,
                          DatabaseTextReport* report = nullptr);

// For tests only: a store read from the file holds at most bytes of records (0: the 24 MiB).
void setDatabaseRecordBytesForTests(std::size_t bytes);

// Tells the user that count lines of the file cannot be read and where the whole file will be
// kept, e.g. "2 lines of /w/tarvos.dat cannot be read as games ...".
std::string describeUnreadLines(const std::string& path, std::size_t count, std::uint64_t firstLine = 0);
// Tells the user that records of the file were not read (report.recordsNotRead), from where, and
// what that means for a build.
std::string describeRecordsNotRead(const std::string& path, const DatabaseTextReport& report);
// Both of the above as the report calls for them, one a line; empty when it reports nothing.
std::string describeDatabaseReport(const std::string& path, const DatabaseTextReport& report);

// Tells the user that count titles of the file were read as UTF-8, e.g. "2 titles in
// /w/tarvos.dat are written in UTF-8 ...".
std::string describeUtf8Titles(const std::string& path, std::size_t count);

// Where the next save keeps the file whole before it drops lines that cannot be read: the
// first free name of "<path>.bak", "<path>.1.bak", "<path>.2.bak", ... so that no copy made
// earlier is replaced.
std::string databaseBackupPath(const std::string& path);

// Saves the store into the file, merged with what the file holds at that moment, so that games
// another program added in the meantime stay: every record of the store, and for a crc only
// the file knows, its line as it stands. Lines are sorted by title without regard to case.
// Works under the lock of the file's directory (DirectoryLock), taken here unless held is that
// lock, already taken by the caller for a longer task. When the file holds lines that cannot
// be read, it is copied whole to databaseBackupPath in the same output set (OutputSet). The
// old file stays intact unless the new one was written completely.
// kept: the files of the folder the save must not write over (the application's kept files);
// null: the database file and its copies alone.
Status saveDatabaseFile(const SettingsDatabase& database, const std::string& path,
                        const DirectoryLock* held = nullptr, const ProtectedFiles* kept = nullptr,
                        const InputFiles& inputs = {});

// Saves as saveDatabaseFile does, but only the records the store changed since it was loaded
// (SettingsDatabase::changes): the file, read again under the lock, keeps every other line as
// it stands now, so a record another program replaced meanwhile stays replaced. After a save
// the store holds no changes.
Status saveDatabaseChanges(SettingsDatabase& database, const std::string& path,
                           const DirectoryLock* held = nullptr, const ProtectedFiles* kept = nullptr,
                           const InputFiles& inputs = {});

// Reads the file and saves what update puts into changes, merged into it as saveDatabaseFile
// does, all under the lock of the file's directory: no other program's save comes between
// what update saw and what is written.
using DatabaseUpdate = std::function<void(const SettingsDatabase& current, SettingsDatabase& changes)>;
Status updateDatabaseFile(const std::string& path, const DatabaseUpdate& update,
                          const ProtectedFiles* kept = nullptr, const InputFiles& inputs = {});

// An image's records, gathered in the image's order for mergeIntoDatabaseFile without holding
// them all in memory: beyond a bounded number they are sorted in runs kept in an anonymous
// temporary file. Of the records added with one crc, the first counts. Each has a crc, never 0;
// a record's patch text is not kept (an image's header has none).
class ImportedRecords {
public:
  ImportedRecords();
  ~ImportedRecords();
  ImportedRecords(const ImportedRecords&) = delete;
  ImportedRecords& operator=(const ImportedRecords&) = delete;
  // Fails when the temporary file cannot be written.
  Status add(const GameSettings& record);

  struct Runs;

private:
  friend Status mergeIntoDatabaseFile(const std::string& path, ImportedRecords& records,
                                      const std::function<bool(const GameSettings&, bool)>& take,
                                      const ProtectedFiles* kept, const InputFiles& inputs);
  friend Status mergeIntoDatabaseText(std::FILE* onDisk, const std::string& path, ImportedRecords& records,
                                      const std::function<bool(const GameSettings&, bool)>& take,
                                      const std::function<bool(std::string_view)>& put,
                                      DatabaseTextReport* report);
  std::unique_ptr<Runs> runs_;
};

// Saves records into the file under the lock of its directory, as saveDatabaseFile does, for
// a store too large to hold as a SettingsDatabase (an image's games): once the file is read
// under the lock, take(record, inFile) says of each record, in crc order, whether it is written,
// inFile telling whether the file has a line of its crc; the file's other lines stay as they
// stand. The new text is written as it is merged, never made whole; the file is read as a
// stream, and the records and the file's lines are sorted outside memory where they would not
// fit, so an image or a file of any size takes bounded memory.
using DatabaseRecordChoice = std::function<bool(const GameSettings& record, bool inFile)>;
Status mergeIntoDatabaseFile(const std::string& path, ImportedRecords& records,
                             const DatabaseRecordChoice& take, const ProtectedFiles* kept = nullptr,
                             const InputFiles& inputs = {});

// The text mergeIntoDatabaseFile writes, for a caller that writes the file itself among others
// (extract, which replaces the folder's files all or none): onDisk is the file as it is now,
// read as a stream from where it stands (null: there is none), path names it in messages. The
// text goes to put in pieces; a failure of put gives Status::sinkFailed(). Lines that
// cannot be read are left out (report counts them), with no copy of the file made. The records
// are used up.
using DatabaseTextPut = std::function<bool(std::string_view piece)>;
Status mergeIntoDatabaseText(std::FILE* onDisk, const std::string& path, ImportedRecords& records,
                             const DatabaseRecordChoice& take, const DatabaseTextPut& put,
                             DatabaseTextReport* report = nullptr);

// The parts of the above that work on text, for tests, benchmarks and fuzzing.
DatabaseTextReport readDatabaseText(SettingsDatabase& database, std::string_view text);
std::string formatDatabaseText(const SettingsDatabase& database);
// report, when given, counts the lines of onDisk that the merge drops because they cannot be read.
std::string mergeDatabaseText(const SettingsDatabase& database, std::string_view onDisk,
                              DatabaseTextReport* report = nullptr);

}  // namespace tarvos
