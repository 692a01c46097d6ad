/*
 * Lays out roster records by hand, without the codec, so that tests can check the codec against
 * bytes it did not make. A RawRecord goes through two field writers in file order, and whole files
 * are those records joined with no header or separator.
 */
#include "support/roster_bytes.h"

#include <fstream>
#include <stdexcept>

namespace grapplon::testing {

namespace {

// Cuts before padding, so every field takes exactly its width and later offsets never shift.
void text(std::string& out, const std::string& s, size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  out += f;
}

void int16(std::string& out, int16_t v) {
  // Through unsigned, so negative values split cleanly: 300 gives 2C 01 and -1 gives FF FF.
  auto u = static_cast<uint16_t>(v);
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}

}  // namespace

std::string rawRecordBytes(const RawRecord& r) {
  std::string out;
  text(out, r.owner, 30);
  text(out, r.name, 50);
  text(out, r.wins, 4);
  text(out, r.losses, 4);
  text(out, r.score, 4);
  int16(out, r.alignment);
  int16(out, r.object);
  text(out, r.crowd, 30);
  text(out, r.opponent, 30);
  for (int16_t m : r.moves) int16(out, m);
  int16(out, r.objectTurn);
  int16(out, r.restTurn);
  // 30 + 50 + 3 * 4 + 2 * 2 + 2 * 30 + 10 * 2 + 2 * 2 = 180; a changed field width stops here.
  if (out.size() != 180) throw std::logic_error("raw record is not 180 bytes");
  return out;
}

RawRecord rawWrestler(const std::string& owner, const std::string& name, const std::string& score) {
  // Fields not set here keep the struct's defaults, such as alignment 2 and moves 1 to 10.
  RawRecord r;
  r.owner = owner;
  r.name = name;
  r.score = score;
  return r;
}

RawRecord theBullet() {
  RawRecord r;
  r.owner = "WDPOP7";
  r.name = "The Bullet";
  r.alignment = 2;
  r.object = 3;
  r.crowd = "You Red Neck Hicks Shut Up!!";
  r.opponent = "I'm gonna kick your butt boy!";
  r.moves = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  r.objectTurn = 75;
  r.restTurn = 25;
  return r;
}

RawRecord heartThrob() {
  RawRecord r;
  r.owner = "GOUYQ5";
  r.name = "Universal Heart Throb";
  r.alignment = 1;
  r.object = 1;
  // This phrase is 31 characters, so the 30-byte field drops its last exclamation mark.
  r.crowd = "Get Out Of My Face You Idiots!!";
  r.opponent = "You're Going Down !";
  r.moves = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  r.objectTurn = 25;
  r.restTurn = 75;
  return r;
}

void writeRawRoster(const std::filesystem::path& path, const std::vector<RawRecord>& records) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  for (const RawRecord& r : records) f << rawRecordBytes(r);
  // A failed open leaves the stream failed through the writes, so this one check catches it too.
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace grapplon::testing
