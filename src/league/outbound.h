// Handing files to binkd through its BinkleyTerm-style outbound: for a link of address
// zone:net/node.point, the flow file is <outbound>/<net><node>.<f>lo with net and node
// as four hex digits (a point's in <net><node>.pnt/0000<point>.<f>lo; another zone's
// outbound is <outbound>.<zone, 3 hex>), and each line of it names a file to send; a
// leading '^' has binkd delete the file once it has been sent. While binkd is in a
// session with the link it holds <same name>.bsy; a flow file is changed only while this
// program holds that busy flag itself, made with O_EXCL.
#pragma once

#include <filesystem>
#include <string>

#include "league/config.h"
#include "platform/system_calls.h"

namespace grapplon::league {

// The flow file (without the flavour letter and "lo") for a link: ".../00010065."
std::filesystem::path flowStem(const std::filesystem::path& outbound, const FtnAddress& self,
                               const FtnAddress& link);
std::filesystem::path flowFile(const std::filesystem::path& outbound, const FtnAddress& self,
                               const FtnAddress& link, Flavour flavour);

// Appends "^file" to the link's flow file under its busy flag. False, changing nothing,
// when the link is busy (binkd is in a session with it); the caller tries again later.
bool attachFile(const std::filesystem::path& outbound, const FtnAddress& self, const FtnAddress& link,
                Flavour flavour, const std::filesystem::path& file,
                platform::SystemCalls& calls = platform::realSystemCalls());

}  // namespace grapplon::league
