// grapplon: builds the door and game contexts for one run, runs the screen loop, and
// turns the end of the session into the exit code. Started with the word EDITOR alone it
// is the sysop's roster editor instead.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <filesystem>
#include <optional>
#include <string>

#include "door/door_context.h"
#include "door/program_modes.h"
#include "door/session_end.h"
#include "door/startup.h"
#include "game/game_context.h"
#include "game/screen_loop.h"
#include "league/commands.h"
#include "platform/clock.h"
#include "platform/command_shell.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/hangup_signals.h"
#include "platform/local_console.h"
#include "monitor/client.h"
#include "monitor/front_end.h"
#include "platform/random.h"
#include "platform/terminal_front_end.h"
#include "game/editor.h"

namespace {

using namespace grapplon;

std::string commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

// Runs `body`; a run-time failure goes to the error report. Either way the run ends in
// a SessionEnd, whose exit code is returned.
template <typename Body>
int runSession(door::DoorContext& ctx, Body body) {
  try {
    try {
      body();
    } catch (const platform::SessionEnd&) {
      throw;
    } catch (const std::exception& e) {
      // A DoorError with its own code and location; any other failure by its kind.
      door::reportException(ctx, e);
    } catch (...) {
      door::errorReport(ctx, 0, 0);
    }
  } catch (const platform::SessionEnd& end) {
    return end.exitCode;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The modes a sysop runs by hand: no drop file is read and no line is opened.
  const std::string first = argc >= 2 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::fputs(door::usageText().c_str(), stdout);
    return 0;
  }
  if (first == "--version") {
    std::fputs(door::versionText().c_str(), stdout);
    return 0;
  }
  if (first == "--setup") {
    // --setup [HOST] DIR: the host's door configuration and what to enter on its side.
    const auto host = argc == 4 ? door::hostNamed(argv[2]) : std::optional(door::Host::generic);
    // A host's name alone is a directory forgotten, not a directory to make.
    if ((argc != 3 && argc != 4) || !host || (argc == 3 && door::hostNamed(argv[2]))) {
      std::fputs("Usage: grapplon --setup [wwiv|synchronet|enigma|mystic|generic] DIR\n", stderr);
      return 1;
    }
    const char* dir = argv[argc - 1];
    const int status = door::setupGameDirectory(*host, dir, door::runningProgram(), std::cout);
    if (status == 0) league::writeSetupSamples(dir, std::cout);
    return status;
  }
  // The league's runs for the mailer and cron, and the bulletins for the BBS.
  if (first == "--league")
    return league::leagueCommand({argv + 2, argv + argc}, std::filesystem::current_path(),
                                 static_cast<uint64_t>(std::time(nullptr)), std::cout, std::cerr);
  if (first == "--bulletin")
    return league::bulletinCommand({argv + 2, argv + argc}, std::filesystem::current_path(), std::cout, std::cerr);
  // The sysop's monitor of a node (or the list of nodes), run from any terminal.
  if (argc >= 2 && std::string(argv[1]) == "--monitor")
    return monitor::monitorCommand({argv + 2, argv + argc}, std::filesystem::current_path(), 0, 1);

  const std::string tail = commandTail(argc, argv);

  platform::SystemClock clock;
  platform::SystemEnvironment env;
  platform::MersenneRandom clockRandom(static_cast<uint64_t>(clock.now().secondsSinceMidnight() * 1000.0));
  // GRAPPLON_FIXED_RANDOM=N: the same chances on every run (measurements, reproducing a
  // match); never set by a BBS.
  std::optional<platform::FixedRandom> fixedRandom;
  if (auto seed = env.get("GRAPPLON_FIXED_RANDOM"); seed && !seed->empty())
    fixedRandom.emplace(std::strtoull(seed->c_str(), nullptr, 10));
  platform::RandomSource& rng = fixedRandom ? static_cast<platform::RandomSource&>(*fixedRandom) : clockRandom;

  if (game::isEditorCommand(tail)) {
    // The editor is the sysop's alone: always on the terminal, when there is one.
    platform::LocalConsole console(platform::makeTerminalFrontEnd());
    door::DoorContext ctx(clock, console, env, std::filesystem::current_path());
    return runSession(ctx, [&] { game::runEditor(ctx, rng); });
  }

  // SIGHUP and SIGTERM are a hang-up of the caller's line; SIGPIPE is ignored.
  platform::installHangupSignals();
  platform::LocalConsole console(std::make_unique<platform::HeadlessFrontEnd>());
  door::DoorContext ctx(clock, console, env, std::filesystem::current_path());
  game::GameContext game(ctx, rng);
  // A console left without a terminal is offered to the sysop's monitor on the node's
  // socket once the caller's line is chosen: by then the node number is known.
  bool monitored = false;
  ctx.makeLine = [&](const platform::LineRequest& request) {
    if (request.kind == platform::LineRequest::Kind::stdio) platform::silenceStandardError();
    if (!console.frontEnd().interactive()) {
      auto status = [&ctx] {
        return monitor::NodeStatus{ctx.session.NodeNumber, ctx.session.UserName,
                                             ctx.session.MinutesLeftNow};
      };
      if (auto monitor = monitor::makeMonitorFrontEnd(ctx.gameDir, ctx.session.NodeNumber, status)) {
        console.setFrontEnd(std::move(monitor));
        monitored = true;
      }
    }
    // GRAPPLON_WRITE_EACH_PIECE: every piece of output its own write, as the door once
    // wrote; the bench measures the gathered line against it. Never set by a BBS.
    platform::LineRequest line = request;
    if (env.get("GRAPPLON_WRITE_EACH_PIECE")) line.coding.writeEachPiece = true;
    return platform::makeCallerLine(line);
  };
  ctx.switches = door::parseCommandLine(tail, env);
  const int exitCode = runSession(ctx, [&] {
    if (ctx.switches.stdioMode) {
      // Standard input/output is the caller's line: the console stays headless, and
      // nothing may go to standard error, which is the caller's screen too.
      platform::silenceStandardError();
    } else {
      // The sysop's terminal when standard input/output is one; headless otherwise.
      console.setFrontEnd(platform::makeTerminalFrontEnd());
    }
    game::runGame(game);
  });
  // The monitor sees the end and its socket goes, while the session it reports on is
  // still there.
  if (monitored) console.setFrontEnd(nullptr);
  return exitCode;
}
