// Keyed-record engine: load, lookups, walks, writes and deletes, checked against the file's bytes
// and against a plain model that scans the sorted index from its first position.
#include "suite/store/isam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "tests/suite/runtime/test_platform.h"
#include "tests/suite/store/store_fixture.h"

using namespace tarq;

namespace {

class Isam : public tarq::test::StoreDir {
 protected:
  // Opens a file as a keyed file on unit and registers it.
  static void attach(int unit, const std::string& p) {
    ASSERT_EQ(openUnit(unit, p, {OpenStatus::Unknown, Access::Direct, true, 82}), 0);
    STARTISAM(unit);
  }
  static void writeFile(const std::string& p, const std::vector<std::string>& keys) {
    std::ofstream out(p, std::ios::binary);
    for (const std::string& k : keys) out << record(k, "text of " + k);
  }
  static std::pair<int, std::string> read(int unit, std::string key) {
    std::string text;
    const int r = ISMRD(unit, key, text);
    return {r, r == 0 ? key + "|" + text : std::string()};
  }
  static void spit(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string next(int unit) {
    std::string key(12, ' '), text;
    return ISMRD(unit, key, text) == 0 ? key : "<end>";
  }
};

}  // namespace

TEST_F(Isam, LoadsSixRecordFileAndAppendsAfterIt) {
  const std::string p = fixture("SIX.EXP");
  const std::string before = slurp(p);
  attach(11, p);
  EXPECT_EQ(isamCounts(11).count, 4);
  EXPECT_EQ(isamCounts(11).physical, 6);
  ISMWRT(11, "HST  1  HFIL", "  DATA.DAT");
  const std::string after = slurp(p);
  ASSERT_EQ(after.size(), 7u * 82u);
  EXPECT_EQ(after.substr(0, 492), before);  // an insert never touches existing records
  EXPECT_EQ(after.substr(492), record("HST  1  HFIL", "  DATA.DAT"));
  EXPECT_EQ(isamCounts(11).physical, 7);
  EXPECT_EQ(read(11, "HST  1  HFIL").first, 0);
}

TEST_F(Isam, ShortenedKeyFindsFirstInKeyOrder) {
  attach(11, fixture("SIX.EXP"));
  std::string key = "HST  1", text;
  EXPECT_EQ(ISMRD(11, key, text), 0);
  EXPECT_EQ(key, "HST  1");  // a keyed read leaves the key alone
  ASSERT_EQ(text.size(), 68u);
  EXPECT_EQ(text.substr(0, 11), " NREF   120");  // the key's rest, then the text
  EXPECT_EQ(read(11, "HST  1H").second, "HST  1H|SCALE   1.000000" + std::string(52, ' '));
  EXPECT_EQ(read(11, "HST  2").first, 1);
  EXPECT_EQ(read(11, "~~~~~~~~~~~~").first, 1);  // deleted records never match
}

TEST_F(Isam, NextRecordWalkStopsAndStaysAtTheEnd) {
  attach(11, fixture("SIX.EXP"));
  EXPECT_EQ(next(11), "     VERSION");  // from the start
  EXPECT_EQ(read(11, "     VERSION").first, 0);
  EXPECT_EQ(next(11), "HST  1 NREF ");
  EXPECT_EQ(next(11), "HST  1HSCALE");
  EXPECT_EQ(next(11), "ZZZZZZZZZZZZ");
  EXPECT_EQ(next(11), "<end>");
  EXPECT_EQ(next(11), "<end>");
  ISMWRT(11, "AAAA", "new");  // before the cursor: the walk still stays at the end
  EXPECT_EQ(next(11), "<end>");
  EXPECT_EQ(read(11, "HST  1HSCALE").first, 0);  // a keyed read places the cursor again
  EXPECT_EQ(next(11), "ZZZZZZZZZZZZ");
  EXPECT_EQ(read(11, "NOPE").first, 1);  // a miss puts the cursor at the end
  EXPECT_EQ(next(11), "<end>");
}

TEST_F(Isam, DeleteDuringRun) {
  const std::string p = fixture("SIX.EXP");
  attach(11, p);
  ISMDEL(11, "HST  1 NREF");
  EXPECT_EQ(slurp(p).substr(2 * 82, 82), record("~~~~~~~~~~~~"));
  EXPECT_EQ(isamCounts(11).count, 4);
  EXPECT_EQ(read(11, "HST  1 NREF ").first, 1);
  EXPECT_EQ(read(11, "HST  1").second.substr(0, 12), "HST  1|HSCAL");  // the shortened key skips it
  read(11, "     VERSION");
  EXPECT_EQ(next(11), "HST  1HSCALE");
  ISMDEL(11, "MISSING");               // nothing happens
  ISMWRT(11, "HST  1 NREF ", "  99");  // the same key again is a new record
  EXPECT_EQ(isamCounts(11).physical, 7);
  EXPECT_EQ(slurp(p).substr(6 * 82), record("HST  1 NREF ", "  99"));
  ISMWRT(11, "HST  1 NREF ", "  98");  // an existing key is rewritten in place
  EXPECT_EQ(isamCounts(11).physical, 7);
  EXPECT_EQ(slurp(p).size(), 7u * 82u);
  EXPECT_EQ(slurp(p).substr(6 * 82), record("HST  1 NREF ", "  98"));
}

TEST_F(Isam, BlankKeyCountsAsDeletedAndEmptyFileWorks) {
  attach(11, fixture("BLANKKEY.EXP"));
  EXPECT_EQ(isamCounts(11).count, 2);
  EXPECT_EQ(isamCounts(11).physical, 3);
  const std::string empty = path("EMPTY.EXP");
  attach(12, empty);
  EXPECT_EQ(isamCounts(12).count, 0);
  EXPECT_EQ(read(12, "A").first, 1);
  EXPECT_EQ(next(12), "<end>");
  ISMWRT(12, "KEY", "text");
  EXPECT_EQ(slurp(empty), record("KEY", "text"));
}

TEST_F(Isam, DamagedFilesStopTheLoadUnchanged) {
  const std::string six =
      record("A") + record("B") + record("C") + record("D") + record("E") + record("F");
  struct Case {
    const char* name;
    std::string bytes;
    std::string what;
  };
  const std::string fourShort = six.substr(0, 3 * 82) + six.substr(3 * 82 + 1);
  const std::string lfOnly = record("A").substr(0, 80) + "\n" + record("B").substr(0, 80) + "\n";
  for (const Case& c :
       {Case{"cut short", six.substr(0, 2 * 82 + 50), "record 3 is not 82 bytes long"},
        Case{"byte missing in record 4", fourShort, "record 4 does not end in CR LF"},
        Case{"long line appended", six + std::string(10000, 'x') + "\r\n",
             "record 7 does not end in CR LF"},
        Case{"line feeds only", lfOnly, "record 1 does not end in CR LF"},
        Case{"key twice", record("A") + record("B", "one") + record("C") + record("B", "two"),
             "the key \"B           \" occurs twice"}}) {
    const std::string p = path("BAD.EXP");
    spit(p, c.bytes);
    ASSERT_EQ(openUnit(11, p, {OpenStatus::Old, Access::Direct, true, 82}), 0);
    EXPECT_EXIT(
        {
          bindTerminal(nullptr, stderr);
          STARTISAM(11);
        },
        testing::ExitedWithCode(1),
        "^ \\*\\*\\* ERROR \\*\\*\\* The file " + tarq::test::regexLiteral(p) +
            " is damaged: " + c.what +
            "\n \\*\\*\\* Nothing was changed.\nSTOP Halt in STARTISAM statement executed\n$")
        << c.name;
    EXPECT_EQ(slurp(p), c.bytes) << c.name;
    closeUnit(11);
  }
  // Deleted records may share their marker, and a blank key counts as deleted.
  spit(path("OK.EXP"), record("A") + record(std::string(ISAM_DELETED)) +
                           record(std::string(ISAM_DELETED)) + record("") + record(""));
  attach(11, path("OK.EXP"));
  EXPECT_EQ(isamCounts(11).physical, 5);
}

TEST_F(Isam, FourthRegistrationStops) {
  for (int u = 11; u <= 13; ++u) attach(u, path("F" + std::to_string(u)));
  ASSERT_EQ(openUnit(14, path("F14"), {OpenStatus::Unknown, Access::Direct, true, 82}), 0);
  testing::internal::CaptureStdout();
  EXPECT_EXIT(STARTISAM(14), testing::ExitedWithCode(1),
              "STOP Halt in STARTISAM statement executed");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(isamRelease(12));
  STARTISAM(14);
  EXPECT_TRUE(ISMOPN(14));
  EXPECT_FALSE(ISMOPN(12));
}

TEST_F(Isam, FourthRegistrationMessage) {
  EXPECT_EXIT(
      {
        for (int u = 11; u <= 14; ++u) {
          openUnit(u, path("F" + std::to_string(u)),
                   {OpenStatus::Unknown, Access::Direct, true, 82});
          STARTISAM(u);
        }
      },
      testing::ExitedWithCode(1), "");
  // The message goes to the terminal: run the same in a child whose stdout is a file.
  const std::string out = path("out.txt");
  EXPECT_EXIT(
      {
        bindTerminal(nullptr, std::fopen(out.c_str(), "wb"));
        for (int u = 11; u <= 14; ++u) {
          openUnit(u, path("F" + std::to_string(u)),
                   {OpenStatus::Unknown, Access::Direct, true, 82});
          STARTISAM(u);
        }
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(slurp(out), " *** ERROR *** No more ISAM style files can be opened\n");
}

TEST_F(Isam, CapacityStopsBeforeWriting) {
  const std::string p = path("FULL.EXP");
  {
    std::ofstream f(p, std::ios::binary);
    char key[16];
    for (int i = 0; i < ISAM_MAXREC; ++i) {
      std::snprintf(key, sizeof key, "K%011d", i);
      f << record(key);
    }
  }
  const std::string before = slurp(p);
  attach(11, p);
  EXPECT_EQ(isamCounts(11).count, ISAM_MAXREC);
  ISMWRT(11, "K00000000005", "replaced in place");  // a replacement still works
  EXPECT_EXIT(ISMWRT(11, "NEW KEY", "x"), testing::ExitedWithCode(1), "Halt in ISMWRT");
  EXPECT_EQ(slurp(p).size(), before.size());
  // 30,001 whole records: the capacity is named, the file is not called damaged, nothing changes.
  std::ofstream(p, std::ios::binary | std::ios::app) << record("ONE MORE");
  const std::string longer = slurp(p);
  isamRelease(11);
  EXPECT_EXIT(
      {
        bindTerminal(nullptr, stderr);
        STARTISAM(11);
      },
      testing::ExitedWithCode(1),
      "^ \\*\\*\\* ERROR \\*\\*\\* The keyed file .*holds more than 30000 records\n"
      "STOP Halt in STARTISAM statement executed\n$");
  EXPECT_EQ(slurp(p), longer);
}

TEST_F(Isam, SortOrderAndEqualKeys) {
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 1000; ++i) {
    std::string k(12, ' ');
    for (char& c : k) c = static_cast<char>(" AB~\x7f\xe9"[rng() % 6]);
    keys.push_back(k);
  }
  std::string flat;
  for (const auto& k : keys) flat += k;
  std::vector<int> index(keys.size());
  SRTCHR(flat, index, static_cast<int>(keys.size()), 12);
  std::vector<std::string> sorted;
  for (int i : index) sorted.push_back(keys[static_cast<std::size_t>(i - 1)]);
  std::vector<std::string> want = keys;
  std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return (unsigned char)x < (unsigned char)y;
    });
  });
  EXPECT_EQ(sorted, want);  // unsigned byte order

  // Equal keys are never swapped: the index keeps their physical order.
  const std::string flatDup =
      pad("C", 12) + pad("B", 12) + pad("C", 12) + pad("B", 12) + pad("A", 12);
  std::vector<int> dupIndex(5);
  SRTCHR(flatDup, dupIndex, 5, 12);
  EXPECT_EQ(dupIndex, (std::vector<int>{5, 2, 4, 1, 3}));
}

TEST_F(Isam, WalkSeesEachRecordOnceWhileRenaming) {
  // A walk that deletes the record it stands on and writes it under a new key, as a file upgrade
  // does, must neither revisit records nor loop.
  const std::string p = path("WALK.EXP");
  writeFile(p, {"B1", "B3", "B5", "B7"});
  attach(11, p);
  std::vector<std::string> seen;
  std::string key(12, ' '), text;
  while (ISMRD(11, key, text) == 0 && seen.size() < 20) {
    seen.push_back(key);
    ISMWRT(11, "A" + key.substr(1), text);  // lower key: lands before the cursor
    ISMWRT(11, "B" + std::to_string(key[1] - '0' + 1),
           text);  // just above: lands after it ("B10" before)
    key.assign(12, ' ');
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"B1          ", "B2          ", "B3          ",
                                            "B4          ", "B5          ", "B6          ",
                                            "B7          ", "B8          ", "B9          "}));
}

namespace {

// The engine as a plain scan of the sorted index from position 1, step by step as documented.
struct ScanModel {
  std::vector<std::string> slots;  // key of physical record k at k-1
  std::vector<std::string> recs;   // the 80 record columns
  std::vector<int> index;          // positions 1..count at 0..count-1
  int count = 0, cursor = 0;

  void load(const std::vector<std::string>& records) {
    for (const auto& r : records) {
      std::string k = r.substr(0, 12);
      if (k == std::string(12, ' ')) k = std::string(ISAM_DELETED);
      slots.push_back(k);
      recs.push_back(r.substr(0, 80));
    }
    count = static_cast<int>(slots.size());
    std::string flat;
    for (const auto& k : slots) flat += k;
    index.assign(slots.size(), 0);
    SRTCHR(flat, index, count, 12);
    while (count > 0 &&
           slots[static_cast<std::size_t>(index[static_cast<std::size_t>(count - 1)] - 1)] ==
               ISAM_DELETED)
      --count;
    index.resize(static_cast<std::size_t>(count));
  }
  const std::string& at(int pos) const {
    return slots[static_cast<std::size_t>(index[static_cast<std::size_t>(pos - 1)] - 1)];
  }
  int rd(std::string& key, std::string& text) {
    text.assign(68, ' ');
    const std::size_t k = key.size();
    if (k == 12 && key == std::string(12, ' ')) {
      if (cursor < count) {
        ++cursor;
        while (at(cursor) == ISAM_DELETED && cursor < count) ++cursor;
        if (at(cursor) != ISAM_DELETED) {
          const std::string& r =
              recs[static_cast<std::size_t>(index[static_cast<std::size_t>(cursor - 1)] - 1)];
          key = r.substr(0, 12);
          text = r.substr(12, 68);
          return 0;
        }
      }
      return 1;
    }
    for (int pos = 1; pos <= count; ++pos)
      if (at(pos).compare(0, k, key) == 0) {
        cursor = pos;
        text = recs[static_cast<std::size_t>(index[static_cast<std::size_t>(pos - 1)] - 1)].substr(
            k, 68);
        return 0;
      }
    cursor = count;
    return 1;
  }
  int findEqual(const std::string& key12) const {
    for (int pos = 1; pos <= count; ++pos)
      if (at(pos) == key12) return pos;
    return 0;
  }
  void wrt(const std::string& key, const std::string& text) {
    const std::string k = pad(key, 12);
    int slot;
    if (int found = findEqual(k)) {
      slot = index[static_cast<std::size_t>(found - 1)];
    } else {
      slots.push_back(k);
      recs.emplace_back();
      slot = static_cast<int>(slots.size());
      ++count;
      index.push_back(0);
      int pos = count - 1;
      while (pos > 0 && k < at(pos)) {
        index[static_cast<std::size_t>(pos)] = index[static_cast<std::size_t>(pos - 1)];
        --pos;
      }
      index[static_cast<std::size_t>(pos)] = slot;
      if (pos + 1 <= cursor) ++cursor;  // the cursor stays on the record last found
    }
    recs[static_cast<std::size_t>(slot - 1)] = k + pad(text, 68);
  }
  void del(const std::string& key) {
    if (int pos = findEqual(pad(key, 12))) {
      const int slot = index[static_cast<std::size_t>(pos - 1)];
      slots[static_cast<std::size_t>(slot - 1)] = std::string(ISAM_DELETED);
      recs[static_cast<std::size_t>(slot - 1)] = pad(ISAM_DELETED, 80);
    }
  }
};

}  // namespace

TEST_F(Isam, MatchesScanModelOnRandomOperations) {
  std::mt19937 rng(12345);
  auto randomKey = [&](std::size_t len) {  // few distinct keys, so inserts land beside deletes
    std::string k;
    for (std::size_t i = 0; i < len; ++i) k.push_back(i < 3 ? " AB"[rng() % 3] : ' ');
    return k;
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> initial;
    std::set<std::string> used;  // a file holds each key once
    for (int i = 0; i < 40; ++i) {
      std::string k = rng() % 6 == 0 ? std::string(ISAM_DELETED) : randomKey(12);
      if (!used.insert(k).second) k = std::string(ISAM_DELETED);
      initial.push_back(record(k, "r" + std::to_string(i)).substr(0, 80));
    }
    const std::string p = path("R" + std::to_string(round));
    {
      std::ofstream f(p, std::ios::binary);
      for (const auto& r : initial) f << r << "\r\n";
    }
    ScanModel model;
    model.load(initial);
    attach(11, p);
    for (int op = 0; op < 400; ++op) {
      const unsigned what = rng() % 10;
      if (what < 3) {
        std::string k1 = what == 0 ? std::string(12, ' ') : randomKey(1 + rng() % 12), k2 = k1, t1,
                    t2;
        const int r1 = ISMRD(11, k1, t1), r2 = model.rd(k2, t2);
        ASSERT_EQ(r1, r2) << round << "/" << op;
        ASSERT_EQ(k1, k2);
        ASSERT_EQ(t1, t2);
      } else if (what < 6) {
        const std::string k = randomKey(12), t = "w" + std::to_string(op);
        ISMWRT(11, k, t);
        model.wrt(k, t);
      } else if (what < 8) {
        const std::string k = randomKey(12);
        ISMDEL(11, k);
        model.del(k);
      } else {
        std::string k(12, ' '), t;  // next-record reads interleaved with writes
        const int r1 = ISMRD(11, k, t);
        std::string k2(12, ' '), t2;
        ASSERT_EQ(r1, model.rd(k2, t2));
        ASSERT_EQ(k, k2);
      }
      ASSERT_EQ(isamCounts(11).cursor >= 0, true);
    }
    std::string want;
    for (const auto& r : model.recs) want += r + "\r\n";
    EXPECT_EQ(slurp(p), want);
    isamRelease(11);
    closeUnit(11);
  }
}

TEST_F(Isam, LoadGivesTheShellSortOrder) {
  // A large file of random keys over the whole byte range that matters (blank, letters, the
  // marker's tilde, bytes above it), with deleted and blank-key records: the load's sort must give
  // exactly the order of the Shell sort, seen through a full walk, the counts and shortened-key
  // reads.
  std::mt19937 rng(2024);
  std::vector<std::string> initial;
  std::set<std::string> used;
  for (int i = 0; i < 5000; ++i) {
    std::string k(12, ' ');  // few distinct beginnings, so that every byte decides somewhere
    do {
      for (std::size_t j = 0; j < k.size(); ++j)
        k[j] = static_cast<char>(" AHSTZ0~\x7f\xe9"[rng() % (j % 4 == 3 ? 10 : 2)]);
    } while (used.contains(k));  // live keys all differ
    used.insert(k);
    if (rng() % 9 == 0) k = std::string(ISAM_DELETED);
    if (rng() % 13 == 0) k = std::string(12, ' ');
    initial.push_back(record(k, "r" + std::to_string(i)).substr(0, 80));
  }
  const std::string p = path("ONCE.EXP");
  {
    std::ofstream f(p, std::ios::binary);
    for (const auto& r : initial) f << r << "\r\n";
  }
  ScanModel model;
  model.load(initial);
  attach(11, p);
  EXPECT_EQ(isamCounts(11).count, model.count);
  EXPECT_EQ(isamCounts(11).physical, 5000);
  for (int step = 0;; ++step) {
    std::string k1(12, ' '), k2(12, ' '), t1, t2;
    const int r1 = ISMRD(11, k1, t1), r2 = model.rd(k2, t2);
    ASSERT_EQ(r1, r2) << step;
    ASSERT_EQ(k1 + t1, k2 + t2) << step;
    if (r1 != 0) break;
  }
  for (const char* prefix : {"A", " A", "A A", "~", "\x7f", "\xe9"}) {
    std::string k1 = prefix, k2 = prefix, t1, t2;
    ASSERT_EQ(ISMRD(11, k1, t1), model.rd(k2, t2));
    EXPECT_EQ(t1, t2) << prefix;
  }
  isamRelease(11);
  closeUnit(11);
}
