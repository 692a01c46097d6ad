// The sysop's roster editor, scripted on the headless console: what the sysop sees at
// each question and what is on the roster afterwards.
#include "game/editor.h"

#include <gtest/gtest.h>

#include <fstream>

#include <set>

#include "platform/text_screen.h"
#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/scripted_random.h"
#include "support/test_session.h"

namespace grapplon::testing {
namespace {

using platform::textAttribute;
using platform::TextScreen;

// A keyboard that types one batch of keys each time the editor waits, and keeps a copy
// of the screen as it was when the editor started waiting.
class BatchKeyboard final : public platform::ConsoleFrontEnd {
 public:
  // Each string is one batch, handed over whole at one wait, so a batch may end in the middle of
  // an answer.
  explicit BatchKeyboard(std::vector<std::string> batches) : batches_(std::move(batches)) {}
  // Only the first screen after a batch is kept, since waiting_ blocks further copies until
  // collectKeys hands over the next batch. The tests rely on this: shots[n] is what the sysop saw
  // just before batch n was typed.
  void present(const TextScreen& screen) override {
    if (waiting_) return;
    shots.push_back(screen);
    waiting_ = true;
  }
  // Gives nothing until a screen has been copied, so keys can't run ahead of their shot. Once the
  // batches are used up it gives nothing more, so a script has to end with the keys that quit the
  // editor.
  void collectKeys(std::deque<platform::Key>& keys) override {
    if (!waiting_ || next_ >= batches_.size()) return;
    // The cast keeps a byte above 127 from turning negative where char is signed.
    for (char c : batches_[next_++]) keys.push_back(platform::characterKey(static_cast<unsigned char>(c)));
    waiting_ = false;
  }
  std::vector<TextScreen> shots;

 private:
  std::vector<std::string> batches_;
  size_t next_ = 0;
  bool waiting_ = false;
};

// Rows and columns count from 1. Trailing blanks are cut, so an empty row gives "" and a space
// after a prompt does not show; tests that care about that space check the cursor column instead.
std::string rowText(const TextScreen& screen, int row) {
  std::string s;
  for (int c = 1; c <= platform::kScreenCols; ++c) s.push_back(static_cast<char>(screen.cell(row, c).ch));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() { s.clock.setLimit(3600); }
  // Runs the editor with the sysop typing `batches`; the editor must end by itself.
  BatchKeyboard& run(std::vector<std::string> batches) {
    auto keyboard = std::make_unique<BatchKeyboard>(std::move(batches));
    // Taken before the move, because the console owns the keyboard afterwards. The reference is
    // good only while the console keeps this front end, so read the shots before calling run
    // again.
    BatchKeyboard& ref = *keyboard;
    s.console.setFrontEnd(std::move(keyboard));
    game::runEditor(s.ctx, rng);
    return ref;
  }
  // Looks at rows 1 to 10 only. Row 11 is left to the caller, because it is blank or holds a
  // message depending on what the last command did.
  void expectMenu(const TextScreen& screen) {
    EXPECT_EQ(rowText(screen, 1), "");
    EXPECT_EQ(rowText(screen, 2), std::string(36, ' ') + "EDITOR");
    EXPECT_EQ(screen.cell(2, 37).attr, textAttribute(14, 0));
    EXPECT_EQ(rowText(screen, 3) + rowText(screen, 4), "");
    EXPECT_EQ(rowText(screen, 5), "MAKE SURE ALL NODES ARE DOWN BEFORE USING EDITOR!");
    EXPECT_EQ(screen.cell(5, 1).attr, textAttribute(12, 0));
    EXPECT_EQ(rowText(screen, 6) + rowText(screen, 7), "");
    EXPECT_EQ(rowText(screen, 8), "[1] Delete a User");
    EXPECT_EQ(rowText(screen, 9), "[2] Add an AI Virtual Wrestler");
    EXPECT_EQ(rowText(screen, 10), "[3] Quit");
    for (int row = 8; row <= 10; ++row) EXPECT_EQ(screen.cell(row, 1).attr, textAttribute(15, 0));
  }
  std::filesystem::path rosterPath() const { return s.dir / "player.dat"; }

  TestSession s;
  // The fixed seed makes the draws the same on every run.
  platform::MersenneRandom rng{1234};
};

// Leading spaces are skipped but a leading tab is not, and anything after the word, even one
// space, makes the tail something else.
TEST(EditorCommand, OnlyTheWordAloneInAnyCase) {
  const struct {
    const char* tail;
    bool editor;
  } cases[] = {{"EDITOR", true},    {"editor", true},    {"  Editor", true}, {"EDITOR ", false},
               {"EDITOR X", false}, {"DOOR.CFG", false}, {"", false},        {"EDIT", false},
               {"\tEDITOR", false}, {"EDITORS", false}};
  for (const auto& c : cases) EXPECT_EQ(game::isEditorCommand(c.tail), c.editor) << '"' << c.tail << '"';
}

TEST_F(EditorTest, MenuThenQuitLeavesAWhiteOnBlackBlankScreen) {
  BatchKeyboard& keys = run({"3\r"});
  ASSERT_EQ(keys.shots.size(), 1u);
  expectMenu(keys.shots[0]);
  EXPECT_EQ(keys.shots[0].cursorRow(), 11);
  EXPECT_EQ(keys.shots[0].cursorCol(), 1);

  // The final screen is read from the console itself, because the keyboard copies a screen only
  // for a wait and none follows the quit.
  const TextScreen& screen = s.console.screen();
  for (int row = 1; row <= platform::kScreenRows; ++row)
    for (int col = 1; col <= platform::kScreenCols; ++col)
      ASSERT_EQ(screen.cell(row, col), (platform::Cell{' ', 0x07})) << row << "," << col;
  EXPECT_EQ(screen.attribute(), 0x07);
  EXPECT_EQ(s.line.sent(), "");  // the editor talks to no caller
}

TEST_F(EditorTest, AnyOtherAnswerShowsTheMenuAgain) {
  // The backspace in the third batch turns 3 into 4, and the blanks before the 3 in the fourth
  // keep it from counting as Quit. Only the last batch ends the editor, so five batches give five
  // menus.
  BatchKeyboard& keys = run({"4\r", "\r", "3\b4\r", "  3\r", "3\r"});
  ASSERT_EQ(keys.shots.size(), 5u);
  for (const TextScreen& shot : keys.shots) {
    expectMenu(shot);
    EXPECT_EQ(rowText(shot, 11), "");
  }
}

TEST_F(EditorTest, DeleteDropsTheOwnersRecordsHoweverStoredAndEmptyOnes) {
  // The first argument is the owner, which is what the delete matches. Three records belong to Bob
  // Jones in different cases; the one whose owner starts with a blank counts as empty and goes
  // too, though nobody named it.
  writeRoster(rosterPath(),
              {wrestler("Alice", "A"), wrestler("Bob Jones", "B1"), wrestler(" Ghost", "G"),
               wrestler("BOB JONES", "B2"), wrestler("Carol", "C"), wrestler("bOb JoNeS", "B3")});
  // The sysop mistypes and corrects the name.
  BatchKeyboard& keys = run({"1\r", "bob jonx", "\bes\r", "3\r"});
  ASSERT_EQ(keys.shots.size(), 4u);
  EXPECT_EQ(rowText(keys.shots[1], 1), "Enter REAL Name of Wrestler to Delete:");
  EXPECT_EQ(keys.shots[1].cell(1, 1).attr, textAttribute(10, 0));
  // The prompt has 38 characters and a space follows it, so typing starts in column 40.
  EXPECT_EQ(keys.shots[1].cursorCol(), 40);
  // The second batch has no ENTER, so this shot catches the answer half typed. The next batch rubs
  // out the x and completes "bob jones".
  EXPECT_EQ(rowText(keys.shots[2], 1), "Enter REAL Name of Wrestler to Delete: bob jonx");
  expectMenu(keys.shots[3]);

  EXPECT_EQ(fileBytes(rosterPath()), rosterBytes({wrestler("Alice", "A"), wrestler("Carol", "C")}));
  EXPECT_FALSE(std::filesystem::exists(s.dir / "player.$$$"));
}

TEST_F(EditorTest, DeletingANameThatOwnsNothingKeepsTheRecords) {
  writeRoster(rosterPath(), {wrestler("Alice", "A"), wrestler("Bob", "B")});
  const std::string before = fileBytes(rosterPath());
  run({"1\r", "nobody\r", "3\r"});
  EXPECT_EQ(fileBytes(rosterPath()), before);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "player.$$$"));
}

TEST_F(EditorTest, AnAddedWrestlerIsAppendedWithFreshCountsAndCutTexts) {
  std::vector<roster::WrestlerRecord> five;
  for (int i = 1; i <= 5; ++i) five.push_back(wrestler("Owner" + std::to_string(i), "W" + std::to_string(i)));
  writeRoster(rosterPath(), five);
  const std::string name = "The Incredibly Long Named Masked Marvel of the North Pole Ice";  // 61
  const std::string crowd = "You people are all going home crying tonight";                  // 45
  BatchKeyboard& keys = run({"2\r", name + "\r", crowd + "\r", "Bow down\r", "3\r"});
  ASSERT_EQ(keys.shots.size(), 5u);
  EXPECT_EQ(rowText(keys.shots[1], 1), "Enter Wrestlers' Name :");
  EXPECT_EQ(keys.shots[1].cell(1, 1).attr, textAttribute(10, 0));
  // The long name runs on into row 2; an empty line follows it.
  EXPECT_EQ(rowText(keys.shots[2], 1) + rowText(keys.shots[2], 2), "Enter Wrestlers' Name : " + name);
  // The prompt's 24 characters and the name's 61 make 85, more than one row holds.
  EXPECT_EQ(rowText(keys.shots[2], 3), "");
  EXPECT_EQ(rowText(keys.shots[2], 4), "Enter Phrase to Shout to Audience:");
  EXPECT_EQ(rowText(keys.shots[3], 6), "Enter Phrase to Shout to Opponent:");

  roster::PlayerFile f = roster::PlayerFile::open(rosterPath());
  ASSERT_EQ(f.recordCount(), 6);
  const std::string bytes = fileBytes(rosterPath());
  // Records are 180 bytes long, so the five old ones fill the first 900 bytes and must not change.
  EXPECT_EQ(bytes.substr(0, 5 * 180), rosterBytes(five));
  const std::string added = bytes.substr(5 * 180);
  // The typed name is stored twice: cut to 30 characters as the owner here, and to 50 as the
  // wrestler's name next. The findOwner call below passes all 61 characters and must still match
  // the cut owner.
  EXPECT_EQ(added.substr(0, 30), name.substr(0, 30));
  EXPECT_EQ(added.substr(30, 50), name.substr(0, 50));
  // Three counts of four characters each, left-aligned and padded with blanks.
  EXPECT_EQ(added.substr(80, 12), "0   0   0   ");
  EXPECT_EQ(added.substr(96, 30), crowd.substr(0, 30));
  std::string opponent = "Bow down";
  opponent.resize(30, ' ');
  EXPECT_EQ(added.substr(126, 30), opponent);
  // The new wrestler's owner is its own name: the sysop deletes it by that name.
  EXPECT_EQ(f.findOwner(name), 6);
}

TEST_F(EditorTest, DrawsComeInOrderAndReachBothEndsOfTheirRanges) {
  auto addWith = [&](ScriptedRandom& r) {
    // The answers to all three questions are queued beforehand, since no keyboard is attached in
    // this test.
    s.console.pushKeys("name\rcrowd\ropponent\r");
    ASSERT_TRUE(game::addComputerWrestler(s.ctx, r));
  };
  // Object, alignment, ten moves, object turn, rest turn.
  ScriptedRandom low, high, order;
  // One add uses 14 draws: 1 + 1 + 10 + 1 + 1. A draw v from a range of n gives 1 + floor(v * n),
  // so 0.0 gives 1 and a value just under 1 gives n.
  low.addRepeated(14, 0.0);
  high.addRepeated(14, 0.9999999999);
  // 0.5 * 6 = 3 gives object 4, and 0.3 * 2 = 0.6 gives alignment 1.
  order.add({0.5, 0.3});
  // The 0.05 puts each draw mid-way through its tenth, so rounding can't tip it into a neighbour:
  // m = 3 draws 0.25, and 2.5 gives move 3.
  for (int m = 1; m <= 10; ++m) order.add((m - 1) / 10.0 + 0.05);
  // 32.5 and 79.5 out of 80 give turns 33 and 80. A distinct value in each place would show up
  // draws taken in another order.
  order.add({32.5 / 80, 79.5 / 80});
  addWith(low);
  addWith(high);
  addWith(order);

  roster::PlayerFile f = roster::PlayerFile::open(rosterPath());
  const auto a = f.readRecord(1), b = f.readRecord(2), c = f.readRecord(3);
  EXPECT_EQ(std::vector<int>({a.illegalObject, a.alignment, a.objectTurn, a.restTurn}),
            std::vector<int>({1, 1, 1, 1}));
  EXPECT_EQ(a.scriptMoves, (std::array<int16_t, 10>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<int>({b.illegalObject, b.alignment, b.objectTurn, b.restTurn}),
            std::vector<int>({6, 2, 80, 80}));
  EXPECT_EQ(b.scriptMoves, (std::array<int16_t, 10>{10, 10, 10, 10, 10, 10, 10, 10, 10, 10}));
  EXPECT_EQ(std::vector<int>({c.illegalObject, c.alignment, c.objectTurn, c.restTurn}),
            std::vector<int>({4, 1, 33, 80}));
  EXPECT_EQ(c.scriptMoves, (std::array<int16_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(EditorTest, ManySeededAddsStayInRange) {
  std::set<int> objects, moves;
  for (int i = 0; i < 300; ++i) {
    s.console.pushKeys("n\rc\ro\r");
    ASSERT_TRUE(game::addComputerWrestler(s.ctx, rng));
  }
  roster::PlayerFile f = roster::PlayerFile::open(rosterPath());
  // Stops the test here if an add was lost, before the loop reads a record that isn't there.
  ASSERT_EQ(f.recordCount(), 300);
  for (int n = 1; n <= 300; ++n) {
    const auto r = f.readRecord(n);
    ASSERT_GE(r.illegalObject, 1);
    ASSERT_LE(r.illegalObject, 6);
    ASSERT_GE(r.alignment, 1);
    ASSERT_LE(r.alignment, 2);
    ASSERT_GE(r.objectTurn, 1);
    ASSERT_LE(r.objectTurn, 80);
    ASSERT_GE(r.restTurn, 1);
    ASSERT_LE(r.restTurn, 80);
    for (int16_t m : r.scriptMoves) {
      ASSERT_GE(m, 1);
      ASSERT_LE(m, 10);
      moves.insert(m);
    }
    objects.insert(r.illegalObject);
  }
  EXPECT_EQ(objects.size(), 6u);  // every object turns up in 300 draws
  EXPECT_EQ(moves.size(), 10u);
}

TEST_F(EditorTest, ARosterInUseByAnotherNodeIsLeftAloneAndTheSysopTold) {
  writeRoster(rosterPath(), {wrestler("Alice", "A"), wrestler("Bob", "B")});
  const std::string before = fileBytes(rosterPath());
  // Must stay alive through run, because this open roster is what makes it count as in use.
  roster::PlayerFile node = roster::PlayerFile::open(rosterPath());  // a node in a match

  BatchKeyboard& keys = run({"1\r", "alice\r", "2\r", "n\r", "c\r", "o\r", "3\r"});
  ASSERT_EQ(keys.shots.size(), 7u);
  // Shot 2 follows the refused delete and shot 6 the refused add. The sysop still answers every
  // question first; the refusal shows on the next menu.
  for (size_t shot : {2u, 6u}) {
    expectMenu(keys.shots[shot]);
    EXPECT_EQ(rowText(keys.shots[shot], 11), game::kRosterInUse);
    EXPECT_EQ(keys.shots[shot].cell(11, 1).attr, textAttribute(12, 0));
    // The message takes row 11, so the answer is typed one row lower than on a plain menu.
    EXPECT_EQ(keys.shots[shot].cursorRow(), 12);
  }
  EXPECT_EQ(fileBytes(rosterPath()), before);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "player.$$$"));
  EXPECT_EQ(node.recordCount(), 2);
}

// A roster that a crash left ending in part of a record: the delete keeps every whole
// record but the owner's, drops the torn bytes, and says so on the menu.
TEST_F(EditorTest, DeleteDropsATornLastRecordAndSaysSo) {
  const std::string whole = rosterBytes({wrestler("Alice", "A"), wrestler("Bob", "B"), wrestler("Cy", "C")});
  // The temporary stream closes at the end of this statement, so all 640 bytes are written before
  // the editor opens the file.
  std::ofstream(rosterPath(), std::ios::binary) << whole + std::string(100, 'x');
  BatchKeyboard& keys = run({"1\r", "bob\r", "3\r"});
  ASSERT_EQ(keys.shots.size(), 3u);
  expectMenu(keys.shots[2]);
  EXPECT_EQ(rowText(keys.shots[2], 11), "A torn last record (100 bytes) was dropped from the roster.");
  // Alice is at offset 0 and Cy at 360; Bob's 180 bytes between them and the 100 after offset 540
  // are gone.
  EXPECT_EQ(fileBytes(rosterPath()), whole.substr(0, 180) + whole.substr(360, 180));
}

}  // namespace
}  // namespace grapplon::testing
