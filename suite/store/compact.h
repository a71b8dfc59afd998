// Experiment file compaction and repair: COPYEXP, CNVEXP, OPNDAF, and the file helpers FILREN,
// INTHEX and the backup naming they share.
//
// Files kept beside an experiment NAME.EXP (NAME is the stored experiment name, never found by
// searching ".EXP" inside a longer file name):
//   NAME.NEW          COPYEXP's work copy; it exists only while a compaction runs. A work copy
//                     left over from an interrupted run is removed, never merged.
//   NAME.O01..NAME.OFF, then NAME.O00
//                     backups: the next number is one above the highest that exists (probed
//                     from OFF down to O00); its digits are the last two of INTHEX. A backup
//                     name that is taken is never overwritten: the next free one is taken,
//                     counting on from it, and only when all 256 are taken is the compaction
//                     given up.
//   NAME.CRP          the file as it was before CNVEXP converted it; never overwritten (CNVEXP
//                     refuses to run while it exists).
// Compaction never leaves NAME.EXP missing: the bytes of the old file, read through the file the
// run holds, are kept under the backup name first, then the work copy is put in place of NAME.EXP
// as a creation puts its new file in place (replaceHeldExperiment).
//
// Record layouts of a keyed file, decided from its bytes (never from its size alone):
//   Own82  size a multiple of 82 and every 82-byte record ends in CR LF (bytes 81-82);
//   Raw80  size a multiple of 80 and no line feed anywhere in the file: 80-byte records;
//   Lines  anything else: text lines (LF or CR LF), each cut or blank-padded to 80 characters.
// A converted record is the 80 characters followed by CR LF.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

enum class FileLayout { Own82, Raw80, Lines };

// The layout of the file at path: 0, or the errno of the failed open or read. A file the run holds
// under that name is read only while the name stands for it: EEXIST when it stands for another.
int fileLayout(std::string_view path, FileLayout& layout);

// Compacts the registered experiment file open on unit: its live records, in key order from the
// first, go into NAME.NEW, which then replaces NAME.EXP. disposition "KEEP" keeps the old file as
// the next backup, "DELETE" drops it. On return unit is the experiment file, reopened in mode
// "SHARED" (the compacted one, or the original when the backup name was taken). A copy without
// the last-record sentinel stops the run (the original untouched).
void COPYEXP(int unit, std::string_view disposition);

// Keeps NAME.EXP as NAME.CRP and puts NAME.EXP converted to 82-byte records from the 80-byte or
// line layout in its place, reading only the file that the run holds under the name NAME.EXP
// (when it holds one): where the name stands for another, that file is left as it is and the run
// stops (stopIfReplaced). NAME.CRP is written from the bytes read, once the work file is made, and
// the converted file is placed by replaceHeldExperiment. status: 0 done, else an errno (EEXIST when
// NAME.CRP exists already: nothing is changed). When the converted file cannot be written, NAME.EXP
// stays as it was and NAME.CRP goes again.
void CNVEXP(std::string_view name, int& status);

// Opens a keyed file for reading on a free channel from unit: a file of the own layout directly,
// a foreign one through a converted scratch copy that disappears when it is closed.
// status: 0 opened (unit is its channel), else the errno of the failed query or open.
void OPNDAF(int& unit, std::string_view fileName, int& status);

// Renames a file without ever replacing an existing one: 0, EEXIST when newName is taken, or
// another errno.
int FILREN(std::string_view oldName, std::string_view newName);

// The number's four upper-case hexadecimal digits ("00FF" for 255); numbers beyond 0..65535
// give the digits of their low 16 bits.
std::string INTHEX(int number);

// fileName without a trailing ".EXP" (any case): the experiment name of an experiment file.
std::string_view withoutExp(std::string_view fileName);

// The next backup name of the experiment NAME: NAME.O01 ... NAME.OFF, NAME.O00.
std::string nextBackupName(std::string_view name);
// The 256 backup names of NAME in the order a backup takes them: the next one first, then counting
// on from it (past NAME.OFF to NAME.O00), so that a name taken by another file gives way to the
// next free one.
std::vector<std::string> backupNames(std::string_view name);
// Keeps a backup of NAME by make(backup name), which makes it under a name it never takes from
// another file (EEXIST), in the order of backupNames: 0 with the name used, make's own failure
// (backup: the name it failed at), or EEXIST with backup empty when all 256 names are taken.
int keepBackup(std::string_view name, const std::function<int(const std::string&)>& make,
               std::string& backup);
// "all 256 backup names NAME.O00 to NAME.OFF are taken"
std::string allBackupNamesTaken(std::string_view name);

// Keeps bytes read through a file the run holds (never a copy made by the file's name) as a new
// file under the next free backup name of NAME, with its folder entry on the disk: 0 with backup
// the name used; else the failure, backup the name it failed at (empty when all 256 are taken),
// and stays telling that a copy that failed could not be removed again.
int keepBytes(std::string_view name, std::string_view bytes, std::string& backup, bool& stays);
// The name under which bytes that keepBytes kept as backup are now: backup while it still holds
// them; else (another program renamed a file over it, or removed it) the next free backup name
// they are written under once more; empty when they could not be kept there either.
std::string stillKept(std::string_view name, std::string_view bytes, const std::string& backup);
// The whole records of the experiment file open on unit, read through that channel (the file the
// run holds): 0, or the errno of the failed read.
int heldRecords(int unit, std::string& bytes);

// What a new experiment that replaces the one the run holds is, for the messages: "The converted
// copy", the line that says the file was left as it was (" *** It was not converted."), and the
// stop text.
struct ReplaceTexts {
  std::string lead;  // how its error lines begin: " *** " or " *** ERROR - "
  std::string copy;
  std::string notDone;
  std::string stopText;
};
// Puts a new experiment in place of the one the run holds under file (the experiment NAME), the
// way a creation puts its new file in place: the work file NAME.NEW is made exclusively and held,
// fill(its channel) writes the new records into it through that channel alone, it reaches the
// disk, and placeNewFile puts it in place (the swap of the two names and a look at what came out,
// or the held file moved to a free backup name) while the run still holds the old file, whose
// bytes the caller has kept already; the old file's other name then goes. The run's lock is on
// the new file afterwards; every channel on the old file must be closed first. A placing that is
// refused leaves file as it was; a file found under a name at any step is left as it is (or kept
// under a free backup name) and named, and the run stops with status 1. When the run holds no
// lock, it takes one on file first. 0 once the new file is in place; fill's own failure (an errno
// value), after which the work file goes and file stays as it was. undo, when given, runs before
// the run stops with file as it was.
int replaceHeldExperiment(std::string_view name, const std::string& file,
                          const std::function<int(int)>& fill, const ReplaceTexts& texts,
                          const std::function<void()>& undo = {});

}  // namespace tarq
