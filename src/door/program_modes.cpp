/*
 * Produces the help and version texts and prepares a game directory. Preparation first locates the
 * shared data, then creates the directory, copies the screen files, writes the host's
 * configuration files and finally prints what the sysop must enter. Files already in the directory
 * are skipped, so a run that stopped halfway can be repeated. Failures that stop the preparation
 * are written to the given stream and returned as 1.
 */
#include "door/program_modes.h"

#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/version.h"

namespace grapplon::door {
namespace fs = std::filesystem;

// The adjacent literals join into one string, so every line has to carry its own "\n".
std::string usageText() {
  return
      "Usage: grapplon CONFIG-FILE [switches]   a door session for the caller the BBS named\n"
      "       grapplon LOCAL                     a local session at this terminal\n"
      "       grapplon EDITOR                    the roster editor\n"
      "       grapplon --setup [HOST] DIR        prepare a game directory, with the set-up for\n"
      "                                          HOST: wwiv, synchronet, enigma, mystic or\n"
      "                                          generic (the default)\n"
      "       grapplon --monitor [N|PATH] [/GAMEDIR:DIR]  watch and steer node N (alone, or with\n"
      "                                          a game directory: list the nodes)\n"
      "       grapplon --league import|export|status [DIR]   the inter-BBS league's runs\n"
      "       grapplon --league setup hub|member DIR ...     join or start a league (grapplon\n"
      "                                          --league alone lists its commands)\n"
      "       grapplon --bulletin [DIR [OUT]]    write the scoreboards as bulletins for the BBS\n"
      "       grapplon --help | --version\n"
      "\n"
      "Switches (whole words, any letter case):\n"
      "  /STDIO     standard input/output is the caller's line (BBS pseudo-terminals)\n"
      "  /TELNET    with /STDIO: be the telnet server (socat, inetd); on a socket:\n"
      "             telnet processing even for Synchronet and /CONNECT\n"
      "  /NOTELNET  no telnet processing on a socket\n"
      "  /CONNECT:PORT  the caller's line is a connection to 127.0.0.1:PORT (ENiGMA's io: socket)\n"
      "  /NODE:N    the node number, for %NODE% in the configuration's drop-file path\n"
      "  /DROPFILE:PATH  the drop file, in place of the configuration's line 1\n"
      "  /GAMEDIR:PATH   the game directory (default: the directory the door starts in)\n"
      "  /UTF8      send the door's CP437 text as UTF-8\n"
      "  /LEAN      send an ANSI caller only what changes the screen (default at a connect\n"
      "             rate of 9600 bit/s or less); /NOLEAN: never\n"
      "  /SHELL     let the sysop's F5 start a command shell\n"
      "  /CONSOLE   draw the sysop's console on this terminal while the caller is on a\n"
      "             serial line or socket (otherwise: headless, see --monitor)\n"
      "  /FD        FOSSIL mode: check that the line opened\n"
      "  /n, /%IRQ%  the serial port's interrupt line, kept for old command lines (no effect)\n"
      "  /IDLE:MINUTES  end the session of a caller who presses no key for that long, even\n"
      "             while questions give up and ask again (default: only the game's own\n"
      "             keyboard time-out, 250 minutes without a key at one question)\n"
      "\n"
      "The game directory is the working directory, or the one /GAMEDIR names. See\n"
      "grapplon(6) and the sysop guide.\n";
}

std::string versionText() { return "grapplon " + std::string(platform::kVersion) + "\n"; }

SharedData findSharedData() {
  // The error_code overloads make a path that cannot be examined count as absent instead of
  // throwing; the search then moves on to the next place.
  std::error_code ec;
  std::vector<fs::path> candidates;
  const fs::path exe = platform::runningProgram();
  // The Windows zip: the screens and the sample beside the program.
  if (fs::exists(exe.parent_path() / "open.ans", ec)) return {exe.parent_path(), exe.parent_path() / "door.cfg.sample"};
  // Two levels up from the binary: /usr/local/bin/grapplon gives /usr/local/share/grapplon. It is
  // tried before the directory fixed at build time.
  if (exe.has_parent_path()) candidates.push_back(exe.parent_path().parent_path() / "share" / "grapplon");
  candidates.push_back(GRAPPLON_DATA_DIR);
  for (const fs::path& data : candidates)
    if (fs::is_directory(data / "screens", ec)) return {data / "screens", data / "door.cfg.sample"};
  // The last resort is returned without a look at the disk, so a caller has to check that the
  // screens directory exists, as setupGameDirectory does.
  const fs::path source = GRAPPLON_SOURCE_DIR;
  return {source / "screens", source / "docs" / "door.cfg.sample"};
}

fs::path runningProgram() { return platform::runningProgram(); }

int setupGameDirectory(const fs::path& dir, std::ostream& out) {
  return setupGameDirectory(Host::generic, dir, runningProgram(), out);
}

// Nothing is rolled back on failure: files copied or written before the error stay, and the next
// run passes over them.
int setupGameDirectory(Host host, const fs::path& dir, const fs::path& program, std::ostream& out) {
  std::error_code ec;
  const SharedData data = findSharedData();
  const fs::path& screens = data.screens;
  // Checked before the directory is created, so missing screen files leave no empty game directory
  // behind. The path named is the last place searched.
  if (!fs::is_directory(screens, ec)) {
    out << "grapplon: the screen files are not installed (looked in " << screens.string() << ")\n";
    return 1;
  }
  // A directory that already exists is no error here; ec is set only when the path cannot be made
  // a directory.
  fs::create_directories(dir, ec);
  if (ec) {
    out << "grapplon: cannot create " << dir.string() << ": " << ec.message() << "\n";
    return 1;
  }
  int copied = 0;
  for (const auto& entry : fs::directory_iterator(screens, ec)) {
    if (!entry.is_regular_file()) continue;
    fs::path target = dir / entry.path().filename();
    // A screen file the sysop has changed survives a repeated run. Skipped files are not counted,
    // so a second run over a complete directory reports 0 copied.
    if (fs::exists(target, ec)) continue;
    fs::copy_file(entry.path(), target, ec);
    if (ec) {
      out << "grapplon: cannot copy " << entry.path().filename().string() << ": " << ec.message() << "\n";
      return 1;
    }
    ++copied;
  }
  // The host's text names the game directory as the host must be given it: whole.
  HostSetup setup = hostSetup(host, fs::absolute(dir, ec).lexically_normal(), program);
  if (host == Host::generic) {
    auto sample = platform::readWholeFile(data.sampleConfig);
    if (!sample) {
      out << "grapplon: cannot read " << data.sampleConfig.string() << "\n";
      return 1;
    }
    // Only the file list is replaced; the instructions from hostSetup are kept and printed below.
    setup.files = {{"door.cfg", *sample}};
  }
  // Collects one line per file instead of printing at once, so that the "is ready" line comes
  // first and a failure prints only its own message.
  std::string written;
  for (const SetupFile& f : setup.files) {
    const fs::path path = dir / f.name;
    try {
      // A false result means the file was already there, and is reported as kept; a configuration
      // the sysop has edited is therefore not overwritten.
      written += platform::createFileWhole(path, f.content) ? "Wrote " + path.string() + "\n"
                                                             : "Kept " + path.string() + " as it was.\n";
    } catch (const std::exception& e) {
      out << "grapplon: cannot write " << f.name << ": " << e.what() << "\n";
      return 1;
    }
  }
  out << "Game directory " << dir.string() << " is ready (" << copied << " screen files copied).\n";
  // The generic host ends here: its instructions are printed, but no text file is kept and the
  // list of written files is not shown.
  if (host == Host::generic) {
    out << setup.instructions;
    return 0;
  }
  // The text is kept beside the files, for the sysop who comes back to it.
  const fs::path text = dir / ("setup-" + std::string(hostName(host)) + ".txt");
  try {
    // Unlike the configuration files, this text is replaced on each run, so it matches the paths
    // given last. If that fails, the run still returns 0: the "Wrote" line is left out, and the
    // same instructions are printed below anyway.
    platform::replaceFileAtomically(text, setup.instructions);
    written += "Wrote " + text.string() + " (what follows)\n";
  } catch (const std::exception&) {
  }
  out << written << "\n" << setup.instructions;
  return 0;
}

}  // namespace grapplon::door
