/*
 * Plays a scripted game session by reacting to prompts instead of following a fixed sequence. Each
 * turn takes the earliest known prompt in the output not yet consumed, and its place in the list
 * picks the reply. Flags and counters kept between turns choose the main menu key and, at the
 * farewell, tell whether the visit covered what it had to. Failures come back as assertion results
 * with a message.
 */
#include "caller_visit.h"

#include <algorithm>
#include <vector>

#include "support/bytes.h"

namespace grapplon::testing {

::testing::AssertionResult playWholeVisit(CallerEnd& caller, const Visit& v) {
  // A text's position here is both the number expectAny returns and the case label below, so
  // inserting one in the middle means renumbering the cases after it.
  const std::vector<std::string> prompts = {
      "to Continue",               // 0 every pause
      "call Yourself? ",           // 1
      "wish to have: ",            // 2
      "to the crowd :",            // 3
      "your opponent :",           // 4
      "Chain",                     // 5 the last object of the table
      "Move You Want To Make : ",  // 6
      "Object :",                  // 7
      "ring and rest :",           // 8
      "Quit to BBS",               // 9 the main menu's last line
      "Wish to Wrestle : ",        // 10
      "Please Select Move : ",     // 11
      "Scoreboard (Y/N): ",        // 12
      "reloads.",                  // 13 the farewell
  };
  bool wrestled = false, sawScoreboard = false, menuSeen = false;
  int moves = 0;
  size_t objectTables = 0;
  // Bounds a visit in which the same questions keep coming; a silent door already fails in
  // expectAny after 20 seconds.
  for (int guard = 0; guard < 200; ++guard) {
    const int found = caller.expectAny(prompts, 20);
    switch (found) {
      case -1:
        return ::testing::AssertionFailure() << "no known question came; the caller saw:\n"
                                             << visible(caller.unconsumed());
      case 0:
        caller.send(v.enter);
        break;
      case 1:
        caller.send(v.wrestlerName);
        break;
      case 2:
        caller.send("1" + v.enter);
        break;
      case 3:
        caller.send("Boo!" + v.enter);
        break;
      case 4:
        caller.send("You are toast" + v.enter);
        break;
      case 5:
        // Sent as it stands, with no ENTER added. Two answers are used at indexes 0, 1, 1 and so
        // on.
        caller.send(v.objectAnswers[std::min(objectTables++, v.objectAnswers.size() - 1)]);
        break;
      case 6:
        caller.send(std::to_string(++moves) + v.enter);
        break;
      case 7:
        caller.send("40" + v.enter);
        break;
      case 8:
        caller.send("30" + v.enter);
        break;
      case 9:
        if (!menuSeen && v.atFirstMainMenu) v.atFirstMainMenu(caller);
        menuSeen = true;
        // "2" until the forfeit in case 11 has set wrestled, "3" at later menus.
        caller.send(wrestled ? "3" : "2");
        break;
      case 10:
        caller.send("1" + v.enter);
        break;
      case 11:
        caller.send("13" + v.enter);
        wrestled = true;
        // Returns before the farewell, so the checks in case 13 do not apply to such a visit.
        if (v.stopAtThePin) {
          if (caller.expect("shoulders Pinned!", 20)) return ::testing::AssertionSuccess();
          return ::testing::AssertionFailure() << "no pin after the forfeit:\n" << visible(caller.unconsumed());
        }
        break;
      case 12:
        caller.send("y");
        sawScoreboard = true;
        break;
      case 13:
        if (moves != 10 || !wrestled || !sawScoreboard)
          return ::testing::AssertionFailure()
                 << moves << " moves, wrestled " << wrestled << ", scoreboard " << sawScoreboard;
        return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "the visit did not end";
}


}  // namespace grapplon::testing
