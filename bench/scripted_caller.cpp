// The scripted caller's questions and answers.
#include "scripted_caller.h"

#include <array>
#include <cctype>

namespace grapplon::bench {
namespace {

// Each value doubles as the index of its text in kEndings, so the two lists must keep the same
// order: kMenu is 9 and entry 9 is "Quit to BBS". kKinds stays last because it sizes the array and
// bounds the search in next().
enum Kind {
  kPause, kName, kAlignment, kCrowd, kOpponentPhrase, kObject, kScriptMove, kObjectTurn, kRestTurn,
  kMenu, kOpponentNumber, kMove, kScoreboard, kFarewell, kError, kKinds
};

// What each question ends with on the caller's screen. Every one is the last thing the
// door sends before it waits.
constexpr std::array<std::string_view, kKinds> kEndings = {
    "to Continue ",
    "call Yourself? ",
    "alignment you wish to have: ",
    "say to the crowd :",
    "say to your opponent :",
    "Chain                  60%                        5",
    "Move You Want To Make : ",
    "Object :",
    "ring and rest :",
    "Quit to BBS",
    "Wish to Wrestle : ",
    "Please Select Move : ",
    "Scoreboard (Y/N): ",
    "reloads.",
    "ERROR",
};

}  // namespace

// Drops an escape sequence from ESC [ through its final byte in '@' to '~', so "\x1b[1;33mHi"
// gives "Hi". An ESC without '[' is dropped alone, and a sequence cut off by the end of the input
// swallows the rest.
std::string withoutEscapes(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      out.push_back(bytes[i]);
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
    }
  }
  return out;
}

// The seed is read from plan_, which works because the class declares plan_ before rng_.
ScriptedCaller::ScriptedCaller(CallerPlan plan) : plan_(std::move(plan)), rng_(plan_.seed) {}

// The first phrase found wins. When none is found mode_ keeps its value, so later pages of a
// scoreboard, or of the instructions chosen at the menu, carry the same label as the first.
std::string ScriptedCaller::pauseLabel(std::string_view before) {
  const std::string text = withoutEscapes(before);
  if (text.find("SCORE") != std::string::npos) mode_ = "scoreboard page";
  else if (text.find("WINS LOSS") != std::string::npos) mode_ = "records page";
  else if (text.find("Wrestle....") != std::string::npos) mode_ = "opponent list page";
  else if (text.find("Refs Counting") != std::string::npos) mode_ = "pin count";
  else if (text.find("WON the Match") != std::string::npos) mode_ = "match result";
  else if (text.find("Here Comes") != std::string::npos) mode_ = "introduction";
  else if (text.find("Welcome Back") != std::string::npos) mode_ = "welcome back";
  else if (inMatch_ && mode_ != "pin count" && mode_ != "match result") mode_ = "match pause";
  return "pause: " + mode_;
}

// Sees only the text since the last answered question, so after a paged list the choice is among
// the numbers shown since the last pause. Brackets holding anything but blanks and digits are
// passed over, and with no number found the answer is record 1.
int ScriptedCaller::pickOpponent(std::string_view list) {
  const std::string text = withoutEscapes(list);
  std::vector<int> numbers;
  for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
    // "[ 12]": the number as the door writes numbers, with its leading blank.
    size_t digits = at + 1;
    while (digits < text.size() && text[digits] == ' ') ++digits;
    size_t end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > digits && end < text.size() && text[end] == ']') numbers.push_back(std::stoi(text.substr(digits, end - digits)));
  }
  if (numbers.empty()) return 1;
  return numbers[std::uniform_int_distribution<size_t>(0, numbers.size() - 1)(rng_)];
}

std::string ScriptedCaller::answer(int kind, std::string_view before) {
  std::string label;
  std::string reply;
  std::optional<MatchResult> result;
  // A question in the match: the move before it did not end the match (or its pin line
  // came first).
  if (inMatch_) unconfirmed_.reset();
  switch (kind) {
    case kPause:
      label = pauseLabel(before);
      reply = "\r";
      break;
    case kName: label = "wrestler name"; reply = plan_.wrestlerName + "\r"; break;
    case kAlignment: label = "alignment"; reply = std::to_string(1 + rng_() % 2) + "\r"; break;
    case kCrowd: label = "crowd phrase"; reply = "Boo!\r"; break;
    case kOpponentPhrase: label = "opponent phrase"; reply = "You are toast\r"; break;
    case kObject: label = "illegal object"; reply = std::to_string(1 + rng_() % 6); break;
    case kScriptMove:
      label = "script move " + std::to_string(++scriptMove_);
      reply = std::to_string(1 + rng_() % 10) + "\r";
      break;
    case kObjectTurn: label = "object turn"; reply = std::to_string(1 + rng_() % 80) + "\r"; break;
    case kRestTurn: label = "rest turn"; reply = std::to_string(1 + rng_() % 80) + "\r"; break;
    case kMenu:
      label = "main menu";
      mode_ = "menu";
      // With matches = 1 this is "2" until the scoreboard question after the match raises played_
      // to 1, then "3". The instructions, if planned, take the place of that answer once.
      reply = played_ < plan_.matches ? "2" : "3";
      if (plan_.readInstructions && !instructionsRead_) {
        instructionsRead_ = true;
        mode_ = "instructions";
        reply = "1";
      }
      break;
    case kOpponentNumber:
      label = "opponent number";
      opponent_ = pickOpponent(before);
      reply = std::to_string(opponent_) + "\r";
      inMatch_ = true;
      matchMove_ = 0;
      break;
    case kMove: {
      label = "move";
      mode_ = "match";
      std::uniform_real_distribution<double> chance(0, 1);
      // The counter rises on every move, but the chance is drawn only at the first, so a forfeit
      // can come nowhere else in a match.
      if (matchMove_++ == 0 && chance(rng_) < plan_.forfeitChance) {
        reply = "13\r";
        ++forfeits_;
        result = MatchResult{opponent_, false};
      } else {
        // Rolls 0 to 17 give moves 1 to 10, with 9 and 10 half as likely as the others (only rolls
        // 8 and 9 reach them). Rolls 18 and 19 give 11 and 12, so the forfeit's 13 never comes
        // from here.
        const int roll = static_cast<int>(rng_() % 20);
        reply = std::to_string(roll < 18 ? 1 + roll % 10 : 11 + roll % 2) + "\r";
        result = MatchResult{opponent_, false, false};  // this move, or the turn after it, may end it
      }
      break;
    }
    case kScoreboard: {
      label = "scoreboard question";
      // The same question outside a match must not count as one played. Clearing pinSeen_ lets
      // next() look for the following match's pin line.
      if (inMatch_) {
        // The question after a match.
        ++played_;
        inMatch_ = false;
        pinSeen_ = false;
      }
      std::uniform_real_distribution<double> chance(0, 1);
      reply = chance(rng_) < plan_.scoreboardChance ? "y" : "n";
      mode_ = "scoreboard";
      break;
    }
    default: break;
  }
  // Tested after the switch, since the label is known only then. The pending result is not stored:
  // a move that was never typed cannot have ended the match.
  if (!plan_.hangUpAt.empty() && label == plan_.hangUpAt) {
    hangUpNow_ = true;
    answered_.push_back({label, consumed_});
    return {};
  }
  answered_.push_back({label, consumed_});
  if (result) unconfirmed_ = result;
  return reply;
}

std::string ScriptedCaller::next(const std::string& received) {
  std::string typed;
  // The pin line: "Announcer :" W " has " L " shoulders Pinned!". The door wrote the
  // result before it sent the line.
  if (inMatch_ && !pinSeen_) {
    // Must run before the loop below, which moves consumed_ past the line. A line that has only
    // partly arrived is found on a later call.
    const size_t pin = received.find(" shoulders Pinned!", consumed_);
    const size_t announcer = pin == std::string::npos ? pin : received.rfind("Announcer :", pin);
    if (announcer != std::string::npos && announcer >= consumed_) {
      const std::string line = withoutEscapes(std::string_view(received).substr(announcer, pin - announcer));
      pinSeen_ = true;
      // Left set, the match would be reported both as seen and as uncertain.
      unconfirmed_.reset();
      // A prefix test: the caller won if its own name comes first. The " has " after the name
      // keeps "Soaker 1" from matching "Soaker 10".
      results_.push_back({opponent_, line.rfind("Announcer :" + plan_.wrestlerName + " has ", 0) == 0});
    }
  }
  if (!plan_.hangUpOnText.empty() && received.find(plan_.hangUpOnText, consumed_) != std::string::npos) {
    hangUpNow_ = true;
    answered_.push_back({"text: " + plan_.hangUpOnText, consumed_});
    return typed;
  }
  while (!finished_ && !hangUpNow_ && !lost_) {
    size_t best = std::string::npos;
    int kind = -1;
    // The earliest ending in the buffer is answered first, whatever its kind. An absent one yields
    // npos, which is never below best.
    for (int k = 0; k < kKinds; ++k) {
      const size_t at = received.find(kEndings[static_cast<size_t>(k)], consumed_);
      if (at < best) {
        best = at;
        kind = k;
      }
    }
    if (kind < 0) break;
    const std::string_view before(received.data() + consumed_, best - consumed_);
    if (kind == kPause && before.find("has WON the Match") != std::string_view::npos) ++wins_;
    // Advanced before answer() so that the recorded offset is the question's end and no question
    // is answered twice.
    consumed_ = best + kEndings[static_cast<size_t>(kind)].size();
    if (kind == kFarewell) {
      finished_ = true;
      answered_.push_back({"farewell", consumed_});
      break;
    }
    if (kind == kError) {
      lost_ = true;
      break;
    }
    // Several questions may have arrived together, so replies add up in order. At a hang-up
    // answer() adds nothing, but earlier replies are still returned and sent first.
    typed += answer(kind, before);
  }
  return typed;
}

}  // namespace grapplon::bench
