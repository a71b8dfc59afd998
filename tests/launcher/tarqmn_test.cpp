// The launcher's logic with fake window, dialogs and shell: menu table, visibility, the
// parameter text of every entry, the refused characters, cancelled dialogs and the history.
#include "launcher/tarqmn.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "launcher/experiment.h"
#include "launcher/params.h"

namespace tarq::launcher {
namespace {

// One object plays all three partners of the form: it records what the form shows and starts, and
// answers the dialogs from queues filled by the test. The labels begin with the same text as the
// real window's.
struct Fake : FormView, Dialogs, Shell {
  struct Call {
    std::string params, dir;
    bool operator==(const Call&) const = default;
  };
  std::string label7 = "Not defined", label8 = "Not defined";
  // Only the number of updates is kept; the tests read the visibility itself from the form.
  int menuUpdates = 0;
  bool closed = false;
  // Each opened dialog takes one answer from the front, and nullopt stands for Cancel. An answer
  // left over shows that the dialog was never opened.
  std::deque<std::optional<std::string>> expAnswers, dirAnswers;
  std::vector<std::vector<std::string>> historiesSeen;
  std::vector<Call> calls;

  void ShowExperiment(const std::string& name) override { label7 = name; }
  void ShowDirectory(const std::string& dir) override { label8 = dir; }
  void ShowMenuEntries(const MenuVisibility& /*visibility*/) override { ++menuUpdates; }
  void CloseForm() override { closed = true; }
  std::optional<std::string> OpenExperiment(const std::vector<std::string>& history) override {
    // The list is copied before the answer is given, so it shows the history as it was before this
    // choice.
    historiesSeen.push_back(history);
    return Next(expAnswers);
  }
  std::optional<std::string> OpenDirectory() override { return Next(dirAnswers); }
  void Start(const std::string& params, const std::string& dir) override {
    calls.push_back({params, dir});
  }
  // An empty queue counts as Cancel, so a dialog the test did not expect changes nothing instead
  // of failing here.
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) return std::nullopt;
    auto a = q.front();
    q.pop_front();
    return a;
  }
};

struct Launcher : ::testing::Test {
  // Must stay above form, because members are initialised in this order and form is built from it.
  Fake fake;
  TTARQmn form{fake, fake, fake};
  // The answer is queued first, since the click opens the fake dialog and takes it before
  // returning.
  void Choose(const std::string& file) {
    fake.expAnswers.push_back(file);
    ASSERT_TRUE(form.Click(CommandIdOf("Expname1")));
  }
  // True means that the entry could be clicked, not that a program started: a cancelled dialog or
  // a refused directory also gives true.
  bool Click(const char* item) { return form.Click(CommandIdOf(item)); }
};

// The main menu as the program list gives it: submenu, item, caption, program word (empty for
// Expname, Exit and separators), started with the experiment (F) or a chosen directory (D),
// shown when the window opens.
struct Row {
  const char* submenu;
  const char* item;
  const char* caption;
  // Kept apart from the caption because the two can differ: Glossivan starts "glossiva".
  const char* word;
  char start;
  // Tells whether the row can be seen, so the rows of a hidden submenu are false as well,
  // separators included.
  bool shown;
};
// The order counts: row i is compared with MenuRows()[i] and with CommandId(i), so a new entry
// must go to the same place in both tables.
const Row kExpected[] = {
    {"Setup1", "Expname1", "Exp&name", "", ' ', true},
    {"Setup1", "Kormit1", "&Kormit", "kormit", 'F', false},
    {"Setup1", "N1", "-", "", ' ', true},
    {"Setup1", "Velnor1", "&Velnor", "velnor", 'F', false},
    {"Setup1", "Trevanos1", "&Trevanos", "trevanos", 'F', false},
    {"Setup1", "Gorbelin1", "Gorbelin", "gorbelin", 'F', false},
    {"Setup1", "N2", "-", "", ' ', true},
    {"Setup1", "Paludro1", "Paludro", "paludro", 'D', true},
    {"Setup1", "N10", "-", "", ' ', true},
    {"Setup1", "Exit1", "E&xit", "", ' ', true},
    {"Compute1", "Meridox1", "&Meridox", "meridox", 'F', false},
    {"Compute1", "Solvar1", "&Solvar", "solvar", 'F', false},
    {"Compute1", "N3", "-", "", ' ', false},
    {"Compute1", "Vanturo1", "&Vanturo", "vanturo", 'F', false},
    {"Compute1", "Talmir1", "Tal&mir", "talmir", 'F', false},
    {"Compute1", "N4", "-", "", ' ', false},
    {"Compute1", "Rundo1", "Ru&ndo", "rundo", 'F', false},
    {"Compute1", "Blomvar1", "Bl&omvar", "blomvar", 'F', false},
    {"Results1", "Tessaro1", "&Tessaro", "tessaro", 'F', false},
    {"Results1", "Quenta1", "&Quenta", "quenta", 'F', false},
    {"Results1", "Nadirsol1", "&Nadirsol", "nadirsol", 'F', false},
    {"Results1", "N5", "-", "", ' ', false},
    {"Results1", "Porven1", "&Porven", "porven", 'F', false},
    {"Results1", "Mirto1", "&Mirto", "mirto", 'F', false},
    {"Results1", "N6", "-", "", ' ', false},
    {"Results1", "TARQ2cif1", "TARQ2cif", "tarq2cif", 'F', false},
    {"Results1", "TARQ2pdb1", "TARQ2pdb", "tarq2pdb", 'F', false},
    {"Results1", "Ferrant1", "&Ferrant", "ferrant", 'F', false},
    {"Results1", "Glossivan1", "&Glossivan", "glossiva", 'F', false},
    {"Graphics1", "Dravlin1", "&Dravlin", "dravlin", 'F', false},
    {"Graphics1", "Selkano1", "&Selkano", "selkano", 'F', false},
    {"Graphics1", "Kurno1", "&Kurno", "kurno", 'F', false},
    {"Graphics1", "Hestimar1", "Hestima&r", "hestimar", 'F', false},
    {"Graphics1", "Zolbreck1", "Zolbreck", "zolbreck", 'F', false},
    {"Utilities1", "Parnel1", "&Parnel", "parnel", 'F', false},
    {"Utilities1", "Molkin1", "M&olkin", "molkin", 'D', true},
    {"Utilities1", "Graven1", "&Graven", "graven", 'F', false},
    {"Utilities1", "N7", "-", "", ' ', true},
    {"Utilities1", "Tolvera1", "&Tolvera", "tolvera", 'D', true},
    {"Utilities1", "Simbrak1", "&Simbrak", "simbrak", 'D', true},
    {"Utilities1", "N8", "-", "", ' ', true},
    {"Utilities1", "Bedrox1", "&Bedrox", "bedrox", 'F', false},
    {"Utilities1", "Martusk1", "Ma&rtusk", "martusk", 'F', false},
    {"Utilities1", "Tirvane1", "Tirvane", "tirvane", 'F', false},
    {"Utilities1", "Woskarn1", "Woskarn", "woskarn", 'F', false},
    {"Utilities1", "N9", "-", "", ' ', true},
    {"Utilities1", "Brentalo1", "&Brentalo", "brentalo", 'D', true},
};

TEST(MenuTable, HoldsEveryEntryInOrderWithItsCaption) {
  auto rows = MenuRows();
  // Must stop the test on a difference, because the loop below uses one index for both tables.
  ASSERT_EQ(rows.size(), std::size(kExpected));
  const std::pair<const char*, const char*> submenus[] = {{"Setup1", "&Setup"},
                                                          {"Compute1", "&Compute"},
                                                          {"Results1", "&Results"},
                                                          {"Graphics1", "&Graphics"},
                                                          {"Utilities1", "&Utilities"}};
  ASSERT_EQ(Submenus().size(), std::size(submenus));
  for (std::size_t i = 0; i < std::size(submenus); ++i) {
    EXPECT_STREQ(Submenus()[i].item, submenus[i].first);
    EXPECT_STREQ(Submenus()[i].caption, submenus[i].second);
  }
  std::set<int> ids;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(kExpected[i].item);
    // A row names its submenu by its index in Submenus().
    EXPECT_STREQ(Submenus()[rows[i].submenu].item, kExpected[i].submenu);
    EXPECT_STREQ(rows[i].item, kExpected[i].item);
    EXPECT_STREQ(rows[i].caption, kExpected[i].caption);
    // Separators, and only they, have no click handler.
    EXPECT_EQ(rows[i].click == nullptr, std::string(kExpected[i].caption) == "-");
    EXPECT_EQ(CommandIdOf(rows[i].item), CommandId(i));
    ids.insert(CommandId(i));
  }
  // A command id used twice would make the set smaller than the table.
  EXPECT_EQ(ids.size(), rows.size());
  EXPECT_EQ(CommandIdOf("Nothing1"), -1);
}

TEST(MenuTable, AtStartOnlyTheEntriesWithoutAnExperimentAreShown) {
  MenuVisibility start;
  std::set<std::string> hidden;
  for (const Submenu& s : Submenus())
    if (!start.Shown(s)) hidden.insert(s.item);
  // Two things are checked for each row. Shown also takes the submenu into account, while
  // shownAtStart is the row's own flag. Meridox1, for example, is not shown, yet it is missing
  // from the hidden set because Compute1 hides it. The set thus holds three submenus and ten
  // single rows.
  for (std::size_t i = 0; i < MenuRows().size(); ++i) {
    const MenuRow& r = MenuRows()[i];
    EXPECT_EQ(start.Shown(r), kExpected[i].shown) << r.item;
    if (!r.shownAtStart) hidden.insert(r.item);
  }
  // The thirteen entries that depend on an experiment.
  EXPECT_EQ(hidden, (std::set<std::string>{"Kormit1", "Compute1", "Results1", "Graphics1",
                                           "Parnel1", "Bedrox1", "Martusk1", "Tirvane1", "Woskarn1",
                                           "Graven1", "Velnor1", "Trevanos1", "Gorbelin1"}));
  // The state after an experiment was chosen, in which nothing is hidden.
  MenuVisibility all{true};
  for (const Submenu& s : Submenus()) EXPECT_TRUE(all.Shown(s));
  for (const MenuRow& r : MenuRows()) EXPECT_TRUE(all.Shown(r)) << r.item;
}

TEST_F(Launcher, EveryProgramEntryStartsItsWordWithTheExperimentOrAChosenDirectory) {
  int programs = 0;
  for (const Row& row : kExpected) {
    if (!*row.word) continue;
    SCOPED_TRACE(row.item);
    ++programs;
    // A new form for each row, so that calls holds only what this entry started.
    Fake f;
    TTARQmn t(f, f, f);
    // An experiment is chosen for the directory entries too: it makes the other entries clickable,
    // and it shows that a directory entry passes "noname" even when an experiment is there.
    f.expAnswers.push_back("C:\\DATA\\MYEXP.EXP");
    ASSERT_TRUE(t.Click(CommandIdOf("Expname1")));
    f.dirAnswers.push_back("C:\\X\\dummy");
    ASSERT_TRUE(t.Click(CommandIdOf(row.item)));
    std::string w = row.word;
    std::vector<Fake::Call> expected;
    // The two blanks are right: the name "MYEXP " brings its own and the separator adds another.
    if (row.start == 'F')
      expected = {{w + " MYEXP  C:\\DATA\\", "C:\\DATA\\"}};
    else
      expected = {{w + " noname C:\\X\\", "C:\\X\\"}};
    EXPECT_EQ(f.calls, expected);
    EXPECT_EQ(f.dirAnswers.empty(), row.start == 'D');  // only the five ask for a directory
  }
  // Thirty entries take the experiment and five a directory. The count catches a row whose word
  // was left empty, which the loop would skip.
  EXPECT_EQ(programs, 35);
}

TEST_F(Launcher, ChoosingAnExperimentShowsItsNameAndDirectoryAndTheHiddenEntries) {
  EXPECT_FALSE(Click("Velnor1"));  // hidden: no item to click
  EXPECT_FALSE(Click("Meridox1"));
  // This separator is visible but has no handler, so it refuses the click for another reason than
  // the two hidden entries above.
  EXPECT_FALSE(Click("N1"));
  EXPECT_FALSE(form.Click(kFirstCommandId - 1));
  EXPECT_TRUE(fake.calls.empty());

  Choose("C:\\DATA\\MYEXP.EXP");
  EXPECT_EQ(fake.label7, "MYEXP ");
  EXPECT_EQ(fake.label8, "C:\\DATA\\");
  EXPECT_TRUE(form.Visibility().experimentEntries);
  // One update for one choice; the refused clicks before it caused none.
  EXPECT_EQ(fake.menuUpdates, 1);
  EXPECT_TRUE(Click("Velnor1"));
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].params, "velnor MYEXP  C:\\DATA\\");

  Choose("D:\\OTHER\\B.exp");  // replaces the current experiment
  EXPECT_TRUE(Click("Kormit1"));
  EXPECT_EQ(fake.calls.back(), (Fake::Call{"kormit B  D:\\OTHER\\", "D:\\OTHER\\"}));
}

TEST_F(Launcher, CancelledDialogsChangeNothingAndStartNothing) {
  fake.expAnswers.push_back(std::nullopt);
  // The click itself succeeds, as the entry is visible; only the dialog was cancelled.
  EXPECT_TRUE(Click("Expname1"));
  EXPECT_FALSE(form.Visibility().experimentEntries);
  EXPECT_FALSE(form.Current());
  EXPECT_EQ(fake.menuUpdates, 0);
  EXPECT_FALSE(Click("Velnor1"));

  fake.dirAnswers.push_back(std::nullopt);
  EXPECT_TRUE(Click("Paludro1"));
  EXPECT_EQ(fake.label7, "Not defined");
  EXPECT_EQ(fake.label8, "Not defined");
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Launcher, ADirectoryEntryBeforeAnyExperimentChangesOnlyTheDirectoryLabel) {
  fake.dirAnswers.push_back("C:\\X\\dummy");
  EXPECT_TRUE(Click("Paludro1"));
  EXPECT_EQ(fake.calls, (std::vector<Fake::Call>{{"paludro noname C:\\X\\", "C:\\X\\"}}));
  EXPECT_EQ(fake.label8, "C:\\X\\");
  EXPECT_EQ(fake.label7, "Not defined");
  EXPECT_FALSE(form.Current());

  // After an experiment the directory entry still leaves the experiment as it was.
  Choose("C:\\DATA\\MYEXP.EXP");
  // The dot in the folder name must not be taken for the start of an extension.
  fake.dirAnswers.push_back("E:\\Y.Z\\dummy");
  EXPECT_TRUE(Click("Brentalo1"));
  EXPECT_EQ(fake.calls.back(), (Fake::Call{"brentalo noname E:\\Y.Z\\", "E:\\Y.Z\\"}));
  EXPECT_EQ(fake.label8, "E:\\Y.Z\\");
  // Label 8 now shows E:\Y.Z\, but the start still uses C:\DATA\: the directory comes from the
  // chosen experiment, not from the label.
  EXPECT_TRUE(Click("Velnor1"));
  EXPECT_EQ(fake.calls.back(), (Fake::Call{"velnor MYEXP  C:\\DATA\\", "C:\\DATA\\"}));
}

TEST_F(Launcher, CommandSyntaxInTheNameOrDirectoryStartsNothing) {
  for (char c : std::string("&|<>^%")) {
    SCOPED_TRACE(std::string(1, c));
    Fake f;
    TTARQmn t(f, f, f);
    // The first file has the character in its name, the second in its directory; each round of the
    // loop takes one of them.
    f.expAnswers = {std::string("C:\\DATA\\MY") + c + "EXP.EXP",
                    std::string("C:\\DA") + c + "TA\\MYEXP.EXP"};
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(t.Click(CommandIdOf("Expname1")));
      // A refused start still counts as a click, so only the empty list of calls below shows the
      // refusal.
      EXPECT_TRUE(t.Click(CommandIdOf("Velnor1")));
    }
    f.dirAnswers = {std::string("C:\\A") + c + "B\\dummy"};
    EXPECT_TRUE(t.Click(CommandIdOf("Molkin1")));
    EXPECT_EQ(f.label8, std::string("C:\\A") + c + "B\\");  // shown, but not started
    EXPECT_TRUE(f.calls.empty());
  }
  // A blank is no command syntax: the directory reaches the script as two arguments.
  Choose("C:\\MY DATA\\MYEXP.EXP");
  EXPECT_TRUE(Click("Velnor1"));
  EXPECT_EQ(fake.calls,
            (std::vector<Fake::Call>{{"velnor MYEXP  C:\\MY DATA\\", "C:\\MY DATA\\"}}));
}

// Each list seen is the one before its own choice. The third choice differs from the first only in
// case, so it counts as the same file: it moves to the front in its new spelling and the list
// stays at two.
TEST_F(Launcher, TheHistoryListsChosenFilesNewestFirst) {
  Choose("C:\\A\\ONE.EXP");
  Choose("C:\\B\\TWO.EXP");
  Choose("c:\\a\\one.exp");
  ASSERT_EQ(fake.historiesSeen.size(), 3u);
  EXPECT_TRUE(fake.historiesSeen[0].empty());
  EXPECT_EQ(fake.historiesSeen[1], (std::vector<std::string>{"C:\\A\\ONE.EXP"}));
  EXPECT_EQ(fake.historiesSeen[2], (std::vector<std::string>{"C:\\B\\TWO.EXP", "C:\\A\\ONE.EXP"}));
  EXPECT_EQ(form.ExpHistory().Items(),
            (std::vector<std::string>{"c:\\a\\one.exp", "C:\\B\\TWO.EXP"}));
}

TEST_F(Launcher, ExitClosesTheForm) {
  EXPECT_TRUE(Click("Exit1"));
  EXPECT_TRUE(fake.closed);
}

// The name ends in one blank whether or not there was an extension, and only the last extension
// goes: "A.B.exp" gives "A.B ". The directory keeps its closing backslash or colon and is empty
// when the path has none.
TEST(SplitExperiment, ReplacesTheExtensionOfTheFilePartByOneBlank) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  } cases[] = {
      {"C:\\DATA\\MYEXP.EXP", "MYEXP ", "C:\\DATA\\"},
      {"C:\\DATA.V2\\MYEXP", "MYEXP ", "C:\\DATA.V2\\"},  // a dot in a folder is no extension
      {"C:\\D\\A.B.exp", "A.B ", "C:\\D\\"},
      {"C:\\X\\dummy", "dummy ", "C:\\X\\"},
      {"\\\\server\\share\\E.exp", "E ", "\\\\server\\share\\"},
      {"C:E.EXP", "E ", "C:"},
      {"MYEXP.EXP", "MYEXP ", ""},
      {"C:\\MY DATA\\X Y.EXP", "X Y ", "C:\\MY DATA\\"},
  };
  for (const Case& c : cases) {
    Experiment e = SplitExperiment(c.path);
    EXPECT_EQ(e.name, c.name) << c.path;
    EXPECT_EQ(e.dir, c.dir) << c.path;
  }
}

// The parts are joined by one blank each and nothing is quoted, so a blank inside a directory
// later splits it into two arguments.
TEST(Params, ArgumentsAreBlankSeparatedAndUnquoted) {
  EXPECT_EQ(ParamsFile("velnor", "MYEXP ", "C:\\DATA\\"), "velnor MYEXP  C:\\DATA\\");
  EXPECT_EQ(ParamsNoFile("paludro", "C:\\X\\"), "paludro noname C:\\X\\");
  EXPECT_EQ(ParamsNoFile("molkin", "C:\\MY DATA\\"), "molkin noname C:\\MY DATA\\");
}

// One of the seven characters anywhere in the text is enough. Blanks, brackets, commas and the
// other signs listed below pass, as does an empty text.
TEST(Params, CommandSyntaxCharacters) {
  for (char c : std::string("&|<>^%")) EXPECT_TRUE(HasCmdSyntaxChar(std::string("a") + c)) << c;
  for (const char* ok : {"", "C:\\MY DATA\\", "A(1),B;C=D!\\", "MYEXP "})
    EXPECT_FALSE(HasCmdSyntaxChar(ok)) << ok;
}

// Only the file part is replaced. The blank in "Program Files" adds no quotes, and a path without
// a directory gives the bare batch file name.
TEST(BatchBesideExe, NamesTheBatchFileInTheProgramsDirectory) {
  EXPECT_EQ(BatchBesideExe("C:\\Program Files\\TARQ\\pc-tarq.exe"),
            "C:\\Program Files\\TARQ\\pc-tarq.bat");
  EXPECT_EQ(BatchBesideExe("pc-tarq.exe"), "pc-tarq.bat");
}

}  // namespace
}  // namespace tarq::launcher
