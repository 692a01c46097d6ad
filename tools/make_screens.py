#!/usr/bin/env python3
"""Writes the game's four screen files into screens/: open.ans and instruct.ans (CP437
art with ANSI colour and cursor moves, one screen row per line) and open.asc and
instruct.asc (plain text). Lines end in CR LF. Run from the repository root."""

import os
import sys

ESC = "\x1b"
WIDTH = 78          # the frame spans columns 2-79
INNER = WIDTH - 2   # text columns 3-78

# PC colour number -> ANSI SGR
ANSI_FG = [30, 34, 32, 36, 31, 35, 33, 37]


def sgr(colour):
    bright = 1 if colour >= 8 else 0
    return f"{ESC}[0;{bright};{ANSI_FG[colour & 7]};40m"


def encode_row(row, segments, first_col=2):
    """One line of an ANSI file: the cursor to the row, the row wiped, then the coloured
    segments. Runs of blanks become cursor moves right (the row is already blank)."""
    out = [f"{ESC}[{row};1H{ESC}[0m{ESC}[K"]
    col = 1
    if first_col > 1:
        skip = first_col - 1
        out.append(f"{ESC}[C" if skip == 1 else f"{ESC}[{skip}C")
        col = first_col
    current = None
    for colour, text in segments:
        i = 0
        while i < len(text):
            if text[i] == " ":
                j = i
                while j < len(text) and text[j] == " ":
                    j += 1
                n = j - i
                out.append(f"{ESC}[C" if n == 1 else f"{ESC}[{n}C")
                i = j
                continue
            j = i
            while j < len(text) and text[j] != " ":
                j += 1
            if colour != current:
                out.append(sgr(colour))
                current = colour
            out.append(text[i:j])
            i = j
        col += len(text)
    assert col - 1 <= 79, (row, col)
    return "".join(out)


def seg_len(segments):
    return sum(len(t) for _, t in segments)


def framed(segments, frame=3, left="║", right="║"):
    """Segments inside the frame's two side bars, padded to the inner width."""
    pad = INNER - seg_len(segments)
    assert pad >= 0, segments
    return [(frame, left)] + segments + [(7, " " * pad), (frame, right)]


def centred(text, colour):
    left = (INNER - len(text)) // 2
    return [(colour, " " * left + text + " " * (INNER - len(text) - left))]


def rule_with_title(title, frame, title_colour, l="╔", r="╗", fill="═"):
    inner = f" {title} " if title else ""
    left = (INNER - len(inner)) // 2
    right = INNER - len(inner) - left
    return [(frame, l + fill * left), (title_colour, inner), (frame, fill * right + r)]


# ---------------------------------------------------------------- big letters
FONT = {
    "G": [" #### ", "#     ", "#  ###", "#    #", " #### "],
    "R": ["##### ", "#    #", "##### ", "#   # ", "#    #"],
    "A": [" #### ", "#    #", "######", "#    #", "#    #"],
    "P": ["##### ", "#    #", "##### ", "#     ", "#     "],
    "L": ["#     ", "#     ", "#     ", "#     ", "######"],
    "O": [" #### ", "#    #", "#    #", "#    #", " #### "],
    "N": ["#    #", "##   #", "# #  #", "#  # #", "#   ##"],
}
ROW_COLOURS = [14, 14, 12, 12, 4]


def banner(word):
    """The word in blocks, with a dark shadow one cell right and one row down."""
    rows = []
    for r in range(5):
        rows.append("  ".join(FONT[ch][r] for ch in word))
    width = len(rows[0])
    grid = [[" "] * (width + 1) for _ in range(6)]
    colours = [[7] * (width + 1) for _ in range(6)]
    for r in range(5):
        for c, ch in enumerate(rows[r]):
            if ch == "#":
                grid[r][c] = "█"
                colours[r][c] = ROW_COLOURS[r]
    for r in range(5):
        for c, ch in enumerate(rows[r]):
            if ch == "#" and grid[r + 1][c + 1] == " ":
                grid[r + 1][c + 1] = "░"
                colours[r + 1][c + 1] = 8
    lines = []
    for r in range(6):
        segs = []
        for c in range(width + 1):
            colour = colours[r][c] if grid[r][c] != " " else 7
            if segs and segs[-1][0] == colour:
                segs[-1] = (colour, segs[-1][1] + grid[r][c])
            else:
                segs.append((colour, grid[r][c]))
        lines.append(segs)
    return lines, width + 1


def pad_centre(segments, width_used):
    left = (INNER - width_used) // 2
    return [(7, " " * left)] + segments + [(7, " " * (INNER - width_used - left))]


# ---------------------------------------------------------------- open.ans
def open_ans():
    rows = {}
    rows[5] = rule_with_title("Quillhaven's Grapplon", 3, 11)
    letters, w = banner("GRAPPLON")
    for i, segs in enumerate(letters):
        rows[6 + i] = framed(pad_centre(segs, w))
    rows[12] = framed(centred("~ The Multi-Node Wrestling Door ~", 11))
    rows[13] = [(3, "╟" + "─" * INNER + "╢")]
    # The ring: two corner posts, three ropes (red, white, blue), the apron below.
    ring_w = 56
    lpad = (INNER - ring_w) // 2
    rpad = INNER - ring_w - lpad

    def ring_row(segs):
        return framed([(7, " " * lpad)] + segs + [(7, " " * rpad)])

    rows[14] = ring_row([(15, "▄█▄"), (8, " " * (ring_w - 6)), (15, "▄█▄")])
    rows[15] = ring_row([(15, " █"), (12, "═" * (ring_w - 4)), (15, "█ ")])
    inside = "TONIGHT: YOU  vs.  THE WHOLE ROSTER"
    il = (ring_w - 4 - len(inside)) // 2
    ir = ring_w - 4 - len(inside) - il
    rows[16] = ring_row([(15, " █"), (7, " " * il), (14, inside), (7, " " * ir), (15, "█ ")])
    rows[17] = ring_row([(15, " █"), (15, "═" * (ring_w - 4)), (15, "█ ")])
    rows[18] = ring_row([(15, " █"), (9, "═" * (ring_w - 4)), (15, "█ ")])
    rows[19] = ring_row([(6, "▀" * ring_w)])
    rows[20] = framed(centred("Build a wrestler  -  Write its script  -  Pin them all!", 10))
    rows[21] = framed(centred("Version 2.0   *   Any number of nodes, one roster", 5))
    rows[22] = rule_with_title("", 3, 3, "╚", "╝")
    lines = [encode_row(r, rows[r]) for r in sorted(rows)]
    lines[-1] += f"{ESC}[0m"
    return lines


OPEN_ASC = r"""
      ####   #####    ####   #####   #####   #       ####   #    #
     #       #    #  #    #  #    #  #    #  #      #    #  ##   #
     #  ###  #####   ######  #####   #####   #      #    #  # #  #
     #    #  #   #   #    #  #       #       #      #    #  #  # #
      ####   #    #  #    #  #       #       ######  ####   #   ##

                  ~ The Multi-Node Wrestling Door ~

           o==========================================o
           ||                                        ||
           ||   TONIGHT:  YOU  vs.  THE WHOLE ROSTER  ||
           ||                                        ||
           o==========================================o

          Build a wrestler  -  Write its script  -  Pin them all!
""".strip("\n").split("\n")

# ---------------------------------------------------------------- instructions
MOVES = [
    ("Tasmanian Toe Hold", 90, 2), ("Jaw Jacker", 80, 3), ("Clothes Line", 70, 4),
    ("Drop Kick", 60, 5), ("Atomic Pile Driver", 50, 6), ("Jump off Top Rope", 40, 7),
    ("Camel", 30, 8), ("Sleeper", 20, 9), ("Full Nelson", 10, 10), ("Leg Lock", 100, 1),
]
OBJECTS = [
    ("Brass Knuckle", 90, 2), ("Powder", 80, 3), ("Chair", 20, 9),
    ("Acid", 10, 10), ("Club", 70, 4), ("Chain", 60, 5),
]

INTRO = [
    "Your first visit: name your wrestler, pick Evil [1] or Good [2], a phrase",
    "for the crowd, one for your opponent, and an illegal object to sneak in.",
    "Then write your SCRIPT: ten moves that fight for you while you are away.",
    "A match starts at strength 80 and every hit takes some away. Your script",
    "uses its object, and rests outside the ring, once its strength has fallen",
    "to the levels of 1 to 80 that you gave it: higher levels act sooner.",
]
RULES = [
    ("[11] Rest", "once: +10, up to 80"),
    ("[12] Object", "once; ref may catch it"),
    ("[13] Quit", "forfeit: counts lost"),
]
SCORE_LINE = "Win or lose, it goes on the roster: score = wins - losses, best on top."


def instruct_ans():
    rows = {}
    rows[1] = rule_with_title("HOW TO PLAY GRAPPLON", 3, 14)
    for i, text in enumerate(INTRO):
        rows[2 + i] = framed([(11, " " + text)])
    rows[8] = framed([])
    head_l = " MOVES".ljust(24) + "CHANCE DAMAGE"
    head_r = "   ILLEGAL OBJECTS".ljust(22) + "CHANCE DAMAGE"
    rows[9] = [(3, "╟" + "─" * INNER + "╢")]
    rows[10] = framed([(12, head_l), (8, " │"), (12, head_r)])
    left_w = len(head_l)
    for i in range(10):
        name, pct, dmg = MOVES[i]
        left = [(8, " ["), (12, f"{i + 1}"), (8, "]" + (" " if i < 9 else "")), (10, f" {name:<18}"),
                (15, f"{pct:>5}%"), (14, f"{dmg:>7}")]
        assert seg_len(left) <= left_w, left
        left.append((7, " " * (left_w - seg_len(left))))
        right = []
        if i < 6:
            oname, opct, odmg = OBJECTS[i]
            right = [(8, "   ["), (12, f"{i + 1}"), (8, "]"), (10, f" {oname:<15}"), (15, f"{opct:>5}%"),
                     (14, f"{odmg:>7}")]
        elif i == 6:
            right = [(8, "  " + "─" * 33)]
        else:
            label, text = RULES[i - 7]
            right = [(13, f"  {label:<12}"), (7, text)]
        rows[11 + i] = framed(left + [(8, " │")] + right)
    rows[21] = framed(centred(SCORE_LINE, 14))
    rows[22] = rule_with_title("Good luck in the ring!", 3, 11, "╚", "╝")
    lines = [encode_row(r, rows[r]) for r in sorted(rows)]
    lines[-1] += f"{ESC}[0m"
    return lines


def instruct_asc():
    # At most 20 lines, so that the plain screen needs no page pause of its own.
    lines = ["                          HOW TO PLAY GRAPPLON"]
    lines += [" " + t for t in INTRO]
    lines += ["", " MOVES".ljust(24) + "CHANCE DAMAGE" + "   ILLEGAL OBJECTS".ljust(24) + "CHANCE DAMAGE"]
    for i in range(10):
        name, pct, dmg = MOVES[i]
        left = f" [{i + 1}]{' ' if i < 9 else ''} {name:<18}{pct:>5}%{dmg:>7}"
        right = ""
        if i < 6:
            oname, opct, odmg = OBJECTS[i]
            right = f"     [{i + 1}] {oname:<15}{opct:>5}%{odmg:>7}"
        elif i >= 7:
            label, text = RULES[i - 7]
            right = f"     {label:<12}{text}"
        lines.append((left + right).rstrip())
    lines += [" " + SCORE_LINE]
    assert len(lines) <= 20
    return lines


def write(path, lines, codec="cp437"):
    data = "".join(l + "\r\n" for l in lines).encode(codec)
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "screens"
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "open.ans"), open_ans())
    write(os.path.join(out, "open.asc"), OPEN_ASC, "ascii")
    write(os.path.join(out, "instruct.ans"), instruct_ans())
    write(os.path.join(out, "instruct.asc"), instruct_asc(), "ascii")
    for l in OPEN_ASC + instruct_asc():
        assert len(l) <= 79, l


if __name__ == "__main__":
    main()
