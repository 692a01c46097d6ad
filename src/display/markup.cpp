// The in-line colour mark-up and the colour sequences: a pure translation of a text and
// its options into the coloured form for an ANSI caller and the plain form for the rest.
// Nothing here touches the line, the console or the clock.
#include "display/markup.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "display/ansi_codes.h"
#include "platform/colours.h"

namespace grapplon::display {

namespace {

constexpr std::string_view kMarkers = "@^|{}~`";

bool isMarker(char c) { return c != '\0' && kMarkers.find(c) != std::string_view::npos; }
bool isPrefix(char c) { return c == '*' || c == '%'; }

// Caller text put through literalText: each character the mark-up reads (a marker, a
// prefix, and this byte itself) becomes this byte and a digit, which the mark-up passes
// over as ordinary text; the digits say which character goes back in its place once the
// mark-up has been read.
constexpr char kLiteral = '\x1f';
constexpr std::string_view kLiteralChars = "@^|{}~`*%\x1f";

std::string stripMarkupKeepingLiterals(std::string_view text);
MarkedText renderMarkupKeepingLiterals(std::string_view text, const TextOptions& o, bool colorWanted);

void restoreLiterals(std::string& s) {
  if (s.find(kLiteral) == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == kLiteral && i + 1 < s.size() && s[i + 1] >= '0' &&
        static_cast<size_t>(s[i + 1] - '0') < kLiteralChars.size()) {
      out += kLiteralChars[static_cast<size_t>(s[++i] - '0')];
    } else {
      out += c;
    }
  }
  s = std::move(out);
}

// The bright colour a marker stands for; "*" in front takes 8 away for the dark one.
int markerColour(char m) {
  switch (m) {
    case '@':
      return pc::kLightCyan;
    case '^':
      return pc::kLightRed;
    case '|':
      return pc::kLightMagenta;
    case '{':
      return pc::kYellow;
    case '}':
      return pc::kBrightWhite;
    case '~':
      return pc::kLightBlue;
    default:
      return pc::kLightGreen;  // the grave accent
  }
}

// Makes a text that starts with a colour sequence of `colour` blink. The attribute digit
// of that sequence becomes 5; a bright colour keeps its brightness by a second copy of
// the sequence in front, whose digit stays 1, so the blinking one is the second.
void makeBlink(std::string& s, int colour, int background, bool colorWanted) {
  if (colour > pc::kWhite) {
    s.insert(0, colourSequence(colour, background, colorWanted));
    s[12] = '5';
  } else {
    s[2] = '5';
  }
}

void eraseFirst(std::string& s, char c) {
  auto at = s.find(c);
  if (at != std::string::npos) s.erase(at, 1);
}

void applyLetterCase(std::string& s, LetterCase letterCase) {
  for (char& c : s) {
    if (letterCase == LetterCase::upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (letterCase == LetterCase::lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

ColourHalves colourCode(int foreground, int background, bool colorWanted) {
  static constexpr std::array<const char*, 16> kFront = {
      "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
      "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static constexpr std::array<const char*, 8> kBack = {"40m", "44m", "42m", "46m",
                                                       "41m", "45m", "43m", "47m"};
  if (!colorWanted) return {"[1;37;", "40m"};
  ColourHalves h;
  h.front = (foreground >= 0 && foreground <= 15) ? kFront[foreground] : kFront[15];
  h.back = (background >= 0 && background <= 7) ? kBack[background] : kBack[0];
  return h;
}

std::string colourSequence(int foreground, int background, bool colorWanted) {
  ColourHalves h = colourCode(foreground, background, colorWanted);
  return std::string(ansi::kEsc) + h.front + h.back;
}

std::string literalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const size_t at = kLiteralChars.find(c);
    if (at == std::string_view::npos) {
      out += c;
    } else {
      out += kLiteral;
      out += static_cast<char>('0' + at);
    }
  }
  return out;
}

std::string stripMarkup(std::string_view text) {
  std::string p = stripMarkupKeepingLiterals(text);
  restoreLiterals(p);
  return p;
}

namespace {
std::string stripMarkupKeepingLiterals(std::string_view text) {
  std::string p(text);
  // Only the prefix characters go: the markers are taken out pair by pair as the pairs
  // are read, and a marker with no partner behind it is an ordinary character, so a
  // prefix in front of it is ordinary too.
  auto pairOpensAt = [&p](size_t at) {
    return at < p.size() && isMarker(p[at]) && p.find(p[at], at + 1) != std::string::npos;
  };
  size_t d = std::min(p.find('*'), p.find('%'));
  for (; d < p.size(); ++d) {
    if (d + 1 < p.size() && isPrefix(p[d]) && isPrefix(p[d + 1]) && p[d] != p[d + 1] && pairOpensAt(d + 2))
      p.erase(d, 2);
    if (isPrefix(p[d]) && pairOpensAt(d + 1)) p.erase(d, 1);
  }
  return p;
}

}  // namespace

MarkedText renderMarkup(std::string_view text, const TextOptions& o, bool colorWanted) {
  MarkedText out = renderMarkupKeepingLiterals(text, o, colorWanted);
  restoreLiterals(out.coloured);
  restoreLiterals(out.plain);
  return out;
}

namespace {
MarkedText renderMarkupKeepingLiterals(std::string_view text, const TextOptions& o, bool colorWanted) {
  std::string body(text);
  applyLetterCase(body, o.letterCase);

  MarkedText out;
  out.coloured = colourSequence(o.foreground, o.background, colorWanted) + body;
  if (o.blink) makeBlink(out.coloured, o.foreground, o.background, colorWanted);
  out.plain = body;
  if (!o.markup) return out;

  out.plain = stripMarkupKeepingLiterals(out.plain);
  if (o.echoRaw) return out;

  std::string& coloured = out.coloured;
  size_t from = 0;
  for (;;) {
    size_t p = std::string::npos, q = std::string::npos;
    for (size_t i = from; i < coloured.size(); ++i) {
      if (!isMarker(coloured[i])) continue;
      size_t next = coloured.find(coloured[i], i + 1);
      if (next != std::string::npos) {
        p = i;
        q = next;
        break;
      }
    }
    if (p == std::string::npos) break;

    const char m = coloured[p];
    int c = markerColour(m);
    eraseFirst(out.plain, m);
    eraseFirst(out.plain, m);

    // The prefix in front of the opening marker: dark, blinking, or both.
    bool pairBlinks = false;
    size_t headLength = p;
    if (p >= 2 && isPrefix(coloured[p - 2]) && isPrefix(coloured[p - 1]) &&
        coloured[p - 2] != coloured[p - 1]) {
      headLength = p - 2;
      pairBlinks = true;
      c -= 8;
    } else if (p >= 1 && coloured[p - 1] == '*') {
      headLength = p - 1;
      c -= 8;
    } else if (p >= 1 && coloured[p - 1] == '%') {
      headLength = p - 1;
      pairBlinks = true;
    }

    std::string mid = colourSequence(c, o.background, colorWanted) + coloured.substr(p + 1, q - p - 1);
    // After a pair the text goes back to the line's own colour, also after an inner pair.
    std::string tail = colourSequence(o.foreground, o.background, colorWanted) + coloured.substr(q + 1);
    if (o.blink) makeBlink(tail, o.foreground, o.background, colorWanted);
    if (pairBlinks) makeBlink(mid, c, o.background, colorWanted);

    std::string next = coloured.substr(0, headLength);
    next += ansi::kReset;
    next += mid;
    next += ansi::kReset;
    next += tail;
    coloured = std::move(next);
    // Reading goes on just behind the opening marker's old place, so pairs inside the
    // marked text are found too.
    from = p + 1;
  }
  return out;
}

}  // namespace

}  // namespace grapplon::display
