// Keyed experiment store against SQLite (a WITHOUT ROWID table keyed the same way) on a
// 30,000-record file: the store's load alone, open + full walk on both sides, and with both sides
// open and warm, keyed reads, shortened-key reads and a walk in key order (SQLite's inside one
// transaction per loop), inserts (SQLite both in autocommit with synchronous off, which is what the
// store's write-through matches, and in one transaction). Prints the ratios store / SQLite at the
// end.
//
// SQLite is set up as a user who owns the file would set it up: connection opened without its
// mutex, exclusive locking, WAL, synchronous off, and a cache that holds the whole file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"

namespace fs = std::filesystem;
using namespace tarq;

namespace {

// Full size of both prepared files, and also the number of lookups and prefixes, so a keyed-read
// pass makes 30,000 reads.
constexpr int kRecords = 30000;  // the full file: loads, reads and the walk
// The inserts bring the part file from 20,000 records back to exactly 30,000, so raising this
// alone keeps the end size but shrinks the starting file.
constexpr int kInserts =
    10000;  // inserted into a file of kRecords - kInserts records (capacity 30,000)

// Builds one set of keys from a seeded generator and writes it out in both formats, so the store
// and SQLite hold the same records and are asked the same questions. The prepared files are left
// untouched afterwards; benchmarks work on what copy() returns.
struct Data {
  fs::path dir;
  std::vector<std::string> keys;      // keys of the full file, in the order they stand on disk
  std::vector<std::string> newKeys;   // keys to insert
  std::vector<std::string> lookups;   // full keys to read, in random order
  std::vector<std::string> prefixes;  // shortened keys (6 to 11 characters) of existing records
  static std::string text(int i) {
    return pad("  " + std::to_string(i) + "   1.000000   0.000000   SXCI", 68);
  }

  Data() {
    // The process id in the name keeps two runs at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("tarq_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(42);
    static const char* const names[] = {"  HFIL", "  HNAM", "LAMBDA", "HSCALE",
                                        " NREF ", "PSIA",   "PSIV",   "O-PHI "};
    keys.push_back("     VERSION");
    for (int i = 0; (int)keys.size() < kRecords; ++i) {
      char k[16];
      // Gives 3 + 3 + 4 + 2 = 12 characters, of which %.4s takes the first four of the name. Since
      // 99 and 8 share no factor, each block of 792 values of i meets every number and name pair
      // once, and i / 792 (0 to 37 here) tells the blocks apart, so no key repeats: i = 0 and i =
      // 792 differ only in the last two digits, 00 and 01.
      std::snprintf(k, sizeof k, "HST%3d%.4s%02d", i % 99 + 1, names[i % 8], (i / 792) % 100);
      keys.emplace_back(pad(k, 12));
    }
    std::sort(keys.begin() + 1, keys.end());
    keys.erase(std::unique(keys.begin() + 1, keys.end()), keys.end());
    // Tops the list up to exactly kRecords should the keys above fall short; the write functions
    // index keys up to that count without a check.
    for (int i = 0; (int)keys.size() < kRecords; ++i)
      keys.push_back(pad("CRS" + std::to_string(i % 9 + 1) + "  A" + std::to_string(i), 12));
    // Leaves the version record at index 0, where the write functions give it its own text, and
    // scatters the rest, so that file order is not key order and the part file's first 20,000 keys
    // are a random sample.
    std::shuffle(keys.begin() + 1, keys.end(), rng);
    // The HAP start keeps these apart from the keys already on file and the trailing i keeps them
    // apart from each other, so each insert adds a record. The longest, such as HAP1" + two digits
    // + "N9999", has 11 characters and fits the 12.
    for (int i = 0; i < kInserts; ++i)
      newKeys.push_back(pad("HAP" + std::to_string(i % 9 + 1) + std::to_string(rng() % 90 + 10) +
                                "N" + std::to_string(i),
                            12));
    for (int i = 0; i < kRecords; ++i) {
      // Drawn with replacement, so some keys are read more than once and others not at all. The
      // prefix is cut from the same key, to 6 + (0 to 5) characters, and is therefore sure to
      // match a record.
      const std::string& k = keys[rng() % keys.size()];
      lookups.push_back(k);
      prefixes.push_back(k.substr(0, 6 + rng() % 6));
    }
    writeStore("full.EXP", kRecords);
    writeStore("part.EXP", kRecords - kInserts);
    writeSqlite("full.db", kRecords);
    writeSqlite("part.db", kRecords - kInserts);
  }
  ~Data() { fs::remove_all(dir); }

  // Writes fixed records of 12 key + 68 text + 2 line-end characters, 82 bytes each. Binary mode
  // keeps the line ends as given.
  void writeStore(const std::string& name, int n) const {
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    for (int i = 0; i < n; ++i) {
      const std::string rec = keys[(std::size_t)i] + (i == 0 ? pad("    6", 68) : text(i)) + "\r\n";
      std::fwrite(rec.data(), 1, rec.size(), f);
    }
    std::fclose(f);
  }
  void writeSqlite(const std::string& name, int n) const {
    sqlite3* db = nullptr;
    sqlite3_open((dir / name).c_str(), &db);
    // The journal mode has to be set before BEGIN, as SQLite cannot switch to WAL inside a
    // transaction. The mode is stored in the database file and so carries over to the copies.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE exp(key TEXT PRIMARY KEY, text TEXT) "
                 "WITHOUT ROWID; BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO exp VALUES(?1, ?2)", -1, &ins, nullptr);
    for (int i = 0; i < n; ++i) {
      const std::string t = i == 0 ? pad("    6", 68) : text(i);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the characters at the time of the bind.
      sqlite3_bind_text(ins, 1, keys[(std::size_t)i].data(), 12, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, t.data(), (int)t.size(), SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    // The checkpoint moves everything from the WAL into the main file. copy() takes only the main
    // file, so records still in the WAL would be lacking in the working copy.
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // A fresh working copy of a prepared file.
  std::string copy(const std::string& name) const {
    // The same working path is used again for each copy of a given file, so the previous user must
    // have closed it first.
    const fs::path to = dir / ("work_" + name);
    fs::remove(to);
    // A WAL left from the previous copy must not be paired with the new database file. For store
    // files there is nothing to remove and the calls do nothing.
    fs::remove(to.string() + "-wal");
    fs::remove(to.string() + "-shm");
    fs::copy_file(dir / name, to);
    return to.string();
  }
};

// Built on the first call, which each benchmark makes while its timer is paused, so preparing the
// files is not timed. The directory is removed when the program exits.
const Data& data() {
  static Data d;
  return d;
}

// ---- our store ----

int storeOpen(const std::string& file) {
  int unit = 11, status = 0;
  OPNEXP("SHARED", file, unit, status);
  if (status != 0) std::abort();
  return unit;
}
void storeKeyed(int u) {
  std::string text(68, ' ');
  for (const std::string& k : data().lookups) {
    // READEXP is handed a copy, so the shared list stays the same for later iterations.
    std::string key = k;
    benchmark::DoNotOptimize(READEXP(u, key, text));
  }
}
void storeShort(int u) {
  std::string text(68, ' ');
  for (const std::string& k : data().prefixes) {
    std::string key = k;
    benchmark::DoNotOptimize(READEXP(u, key, text));
  }
}
void storeInsert(int u) {
  int i = 0;
  // The record text is built inside the timed loop, as it is in Sql::insert, so both sides bear
  // that cost.
  for (const std::string& k : data().newKeys) WRITEXP(u, k, Data::text(i++));
}
void storeWalk(int u) {
  std::string key(12, ' '), text(68, ' ');
  int n = 0;
  while (READEXP(u, key, text) == 0) {
    ++n;
    // A blank key asks for the next record rather than a named one; the place in the file is kept
    // by the unit, not by this loop. The key is blanked again before each read.
    key.assign(12, ' ');
  }
  // A walk that found nothing would otherwise pass for a very fast one.
  if (n == 0) std::abort();
}

// ---- SQLite ----

struct Sql {
  // The connection and the statements in stmts belong to this object; callers of prepare() must
  // not finalize what they get.
  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> stmts;
  explicit Sql(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
      std::abort();
    // A negative cache_size counts KiB, so this is 64 MiB, against about 2.4 MB of keys and texts
    // (30,000 x 80 bytes).
    exec(
        "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA "
        "cache_size=-65536;");
  }
  ~Sql() {
    // Statements go first, because sqlite3_close refuses with SQLITE_BUSY and leaves the
    // connection open while any remain.
    for (sqlite3_stmt* s : stmts) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  void exec(const char* sql) const {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
    stmts.push_back(s);
    return s;
  }
  void keyed() {
    // Prepared once per pass, so the timed part holds one compilation for 30,000 reads.
    sqlite3_stmt* get = prepare("SELECT text FROM exp WHERE key = ?1");
    std::string text;
    // One transaction around the loop spares SQLite starting and ending a read transaction for
    // each SELECT.
    exec("BEGIN");
    for (const std::string& k : data().lookups) {
      // SQLITE_STATIC avoids a copy; the key lives in data() and outlasts the statement's use of
      // it.
      sqlite3_bind_text(get, 1, k.data(), 12, SQLITE_STATIC);
      if (sqlite3_step(get) == SQLITE_ROW)
        text.assign(reinterpret_cast<const char*>(sqlite3_column_text(get, 0)), 68);
      // Reset comes after the text is copied out, since it invalidates the column pointer, and
      // before the next bind, which SQLite refuses on a statement still in progress.
      sqlite3_reset(get);
      benchmark::DoNotOptimize(text);
    }
    exec("COMMIT");
  }
  void shortened() {
    // Keys that begin with the prefix sort at or after it and stand together, so the first key
    // found either begins with it or no key does.
    sqlite3_stmt* from = prepare("SELECT key, text FROM exp WHERE key >= ?1 ORDER BY key LIMIT 1");
    std::string text;
    exec("BEGIN");
    for (const std::string& k : data().prefixes) {
      sqlite3_bind_text(from, 1, k.data(), (int)k.size(), SQLITE_STATIC);
      if (sqlite3_step(from) == SQLITE_ROW) {
        const char* key = reinterpret_cast<const char*>(sqlite3_column_text(from, 0));
        // The prefix has at most 11 characters, so the comparison stays inside the 12-character
        // key. The result is the rest of the key followed by the text: for an 8-character prefix,
        // 4 + 68 = 72 characters.
        if (std::equal(k.begin(), k.end(), key))
          text = std::string(key + k.size(), 12 - k.size()) +
                 reinterpret_cast<const char*>(sqlite3_column_text(from, 1));
      }
      sqlite3_reset(from);
      benchmark::DoNotOptimize(text);
    }
    exec("COMMIT");
  }
  void insert(bool oneTransaction) {
    sqlite3_stmt* put = prepare("INSERT OR REPLACE INTO exp VALUES(?1, ?2)");
    // Without BEGIN each INSERT is a transaction of its own, so a pass commits 10,000 times
    // instead of once.
    if (oneTransaction) exec("BEGIN");
    int i = 0;
    for (const std::string& k : data().newKeys) {
      const std::string t = Data::text(i++);
      sqlite3_bind_text(put, 1, k.data(), 12, SQLITE_STATIC);
      // t need only last until the step below is done; the next round binds a new text before
      // stepping again.
      sqlite3_bind_text(put, 2, t.data(), (int)t.size(), SQLITE_STATIC);
      if (sqlite3_step(put) != SQLITE_DONE) std::abort();
      sqlite3_reset(put);
    }
    if (oneTransaction) exec("COMMIT");
  }
  // sqlOp takes member functions without parameters, so each insert mode needs its own wrapper.
  void insertAutocommit() { insert(false); }
  void insertOneTransaction() { insert(true); }
  // Serves both as a measured operation and, in sqlOp, as the untimed pass that fills the cache.
  void walk() {
    sqlite3_stmt* all = prepare("SELECT key, text FROM exp ORDER BY key");
    int n = 0;
    std::string key, text;
    exec("BEGIN");
    while (sqlite3_step(all) == SQLITE_ROW) {
      key.assign(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)), 12);
      text.assign(reinterpret_cast<const char*>(sqlite3_column_text(all, 1)), 68);
      benchmark::DoNotOptimize(text);
      ++n;
    }
    sqlite3_reset(all);
    exec("COMMIT");
    if (n == 0) std::abort();
  }
  // Reads the schema (SQLite opens lazily): what a user's first statement would pay.
  void schema() { prepare("SELECT text FROM exp WHERE key = ?1"); }
};

// ---- benchmarks: each iteration works on a fresh copy ----

void BM_Store_Load(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    const std::string f = data().copy("full.EXP");
    st.ResumeTiming();
    const int u = storeOpen(f);
    CLOSEXP(u, "KEEP");
  }
}
void BM_Sqlite_Open(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    const std::string f = data().copy("full.db");
    st.ResumeTiming();
    // s is destroyed at the end of the iteration with the timer running, so closing is timed, as
    // CLOSEXP is for the store.
    Sql s(f);
    s.schema();
  }
}
void BM_Store_OpenAndWalk(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    const std::string f = data().copy("full.EXP");
    st.ResumeTiming();
    const int u = storeOpen(f);
    storeWalk(u);
    CLOSEXP(u, "KEEP");
  }
}
void BM_Sqlite_OpenAndWalk(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    const std::string f = data().copy("full.db");
    st.ResumeTiming();
    Sql s(f);
    s.walk();
  }
}

// The operation alone, on a file opened (and, for SQLite, read once into its cache) beforehand.
template <void (*Op)(int)>
void storeOp(benchmark::State& st, const char* file) {
  for (auto _ : st) {
    st.PauseTiming();
    const int u = storeOpen(data().copy(file));
    st.ResumeTiming();
    Op(u);
    st.PauseTiming();
    CLOSEXP(u, "KEEP");
    // The timer must be running when the next iteration calls PauseTiming.
    st.ResumeTiming();
  }
}
template <void (Sql::*Op)()>
void sqlOp(benchmark::State& st, const char* file) {
  for (auto _ : st) {
    st.PauseTiming();
    // Allocated on the heap so that delete can fall in the paused section; a local would be
    // destroyed after the timer had resumed. The checkpoint SQLite makes on closing a WAL database
    // is thus left out of the insert times.
    auto* s = new Sql(data().copy(file));
    s->walk();
    st.ResumeTiming();
    (s->*Op)();
    st.PauseTiming();
    delete s;
    st.ResumeTiming();
  }
}

void BM_Store_KeyedReads(benchmark::State& st) { storeOp<storeKeyed>(st, "full.EXP"); }
void BM_Sqlite_KeyedReads(benchmark::State& st) { sqlOp<&Sql::keyed>(st, "full.db"); }
void BM_Store_ShortenedKeyReads(benchmark::State& st) { storeOp<storeShort>(st, "full.EXP"); }
void BM_Sqlite_ShortenedKeyReads(benchmark::State& st) { sqlOp<&Sql::shortened>(st, "full.db"); }
void BM_Store_WalkInKeyOrder(benchmark::State& st) { storeOp<storeWalk>(st, "full.EXP"); }
void BM_Sqlite_WalkInKeyOrder(benchmark::State& st) { sqlOp<&Sql::walk>(st, "full.db"); }
// Starts from the part file, which has room for the new records.
void BM_Store_Inserts(benchmark::State& st) { storeOp<storeInsert>(st, "part.EXP"); }
void BM_Sqlite_InsertsAutocommit(benchmark::State& st) {
  sqlOp<&Sql::insertAutocommit>(st, "part.db");
}
void BM_Sqlite_InsertsOneTransaction(benchmark::State& st) {
  sqlOp<&Sql::insertOneTransaction>(st, "part.db");
}

}  // namespace

// Iterations share no working state, since each starts from a fresh copy, so the order in which
// the benchmarks are interleaved cannot carry inserts from one into another.
BENCHMARK(BM_Store_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_OpenAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_OpenAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_KeyedReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_KeyedReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_ShortenedKeyReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_ShortenedKeyReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_WalkInKeyOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_WalkInKeyOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_Inserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_InsertsAutocommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_InsertsOneTransaction)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  using tarq::bench::Ratio;
  // The names must match the registered functions exactly: a ratio whose benchmark has no result,
  // be it filtered out or misspelt, is left out without a message. A target of 0.5 asks the store
  // to take at most half of SQLite's time; 0 prints the ratio without judging it.
  return tarq::bench::runWithRatios(
      argc, argv,
      {
          {"keyed reads, store / SQLite", "BM_Store_KeyedReads", "BM_Sqlite_KeyedReads", 0.5},
          {"shortened-key reads, store / SQLite", "BM_Store_ShortenedKeyReads",
           "BM_Sqlite_ShortenedKeyReads", 0.5},
          {"walk in key order, store / SQLite", "BM_Store_WalkInKeyOrder",
           "BM_Sqlite_WalkInKeyOrder", 0.5},
          {"inserts, store / SQLite autocommit", "BM_Store_Inserts", "BM_Sqlite_InsertsAutocommit",
           0.5},
          {"inserts, store / SQLite one transaction", "BM_Store_Inserts",
           "BM_Sqlite_InsertsOneTransaction", 0},
          {"open + full walk, store / SQLite", "BM_Store_OpenAndWalk", "BM_Sqlite_OpenAndWalk",
           2.0},
          {"store load / SQLite open", "BM_Store_Load", "BM_Sqlite_Open", 0},
      });
}
