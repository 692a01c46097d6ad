// The bodies of the fuzz targets beyond the drop files, shared with the corpus replay
// test: the input loop fed arbitrary caller bytes, the colour mark-up, the roster file
// and its record codec, and the console device's ANSI.SYS interpreter. The door must
// come through each one with the session ended as it should be or the input turned
// away; a crash, a sanitizer report, a stray exception or a broken invariant is a
// finding (std::abort, so the fuzzer keeps the input).
#pragma once

#include <cstddef>
#include <cstdint>

namespace grapplon::fuzz {

// Longer inputs teach these targets nothing new and only slow them down.
inline constexpr size_t kMaxSessionInput = 4096;

// readAnswer over caller bytes (after the telnet filter when the first byte says so),
// with the call's options taken from the first bytes, until the line runs dry.
int runReadAnswer(const uint8_t* data, size_t size);
// displayText of arbitrary mark-up with options from the first bytes, ANSI on and off.
int runDisplayText(const uint8_t* data, size_t size);
// Arbitrary bytes as player.dat: counted, every record read, one by one and all at
// once, an owner looked up, a result recorded; and the codec round trip of each record.
int runRosterFile(const uint8_t* data, size_t size);
// The console device fed arbitrary bytes: the cursor stays on the screen.
int runAnsiSys(const uint8_t* data, size_t size);
// A node's answer to the monitor's list query, as any process on the socket might send
// it, decoded and listed for the sysop: nothing in the list is a terminal command.
int runMonitorStatus(const uint8_t* data, size_t size);

}  // namespace grapplon::fuzz
