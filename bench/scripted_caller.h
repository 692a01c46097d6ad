// A caller who plays the door by reading what it sends: answers each question it knows,
// creates a wrestler, wrestles a number of matches against opponents picked at random
// from the list by their numbers (fighting, or now and then forfeiting), looks at the
// scoreboard now and then, and quits. Every question answered is kept with a label
// naming where in the session it came, so a fault run can hang up at any one of them.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace grapplon::bench {

struct CallerPlan {
  std::string wrestlerName = "Soak Wrestler";
  int matches = 1;
  uint32_t seed = 1;
  double forfeitChance = 0.25;     // at the first move of a match
  double scoreboardChance = 0.3;   // "Y" at the scoreboard question
  std::string hangUpAt;            // a label: hang up instead of answering it
  bool readInstructions = false;   // "1" at the first main menu
  std::string hangUpOnText;        // hang up as soon as this text arrives (not a question)
};

// A match whose result the caller saw: the opponent's record number and who won. Of a
// match the caller may have ended without seeing it, `won` is a guess unless `known`.
struct MatchResult {
  int opponent;
  bool won;
  bool known = true;
};

struct Answered {
  std::string label;
  size_t offset;  // where in the received bytes the question ended
};

class ScriptedCaller {
 public:
  explicit ScriptedCaller(CallerPlan plan);
  // Looks at everything received so far (a growing buffer); returns what to type now.
  std::string next(const std::string& received);
  bool finished() const { return finished_; }   // the farewell came
  bool hangUpNow() const { return hangUpNow_; }  // the plan's hang-up point came
  // A question came that the caller does not know, or the door reported an error.
  bool lost() const { return lost_; }
  const std::vector<Answered>& answered() const { return answered_; }
  int matchesPlayed() const { return played_; }
  int matchesWon() const { return wins_; }      // by someone: results not even
  int forfeits() const { return forfeits_; }
  // The matches the door has written: the door writes a result before it shows the pin,
  // so every match whose pin line the caller saw.
  const std::vector<MatchResult>& results() const { return results_; }
  // A match the caller's last move (or the opponent's turn after it) may have ended, its
  // pin line not yet seen: a door killed now may or may not have written it.
  const std::optional<MatchResult>& unconfirmed() const { return unconfirmed_; }

 private:
  std::string answer(int kind, std::string_view before);
  std::string pauseLabel(std::string_view before);
  int pickOpponent(std::string_view list);

  CallerPlan plan_;
  std::mt19937 rng_;
  size_t consumed_ = 0;
  std::string mode_ = "opening";
  int scriptMove_ = 0;
  int matchMove_ = 0;
  int played_ = 0, wins_ = 0, forfeits_ = 0;
  int opponent_ = 0;
  std::vector<MatchResult> results_;
  std::optional<MatchResult> unconfirmed_;
  bool inMatch_ = false;
  bool pinSeen_ = false;  // the current match's pin line has come
  bool instructionsRead_ = false;
  bool finished_ = false, hangUpNow_ = false, lost_ = false;
  size_t listStart_ = std::string::npos;
  std::vector<Answered> answered_;
};

// The text of ANSI/CP437 output with the escape sequences taken out.
std::string withoutEscapes(std::string_view bytes);

}  // namespace grapplon::bench
