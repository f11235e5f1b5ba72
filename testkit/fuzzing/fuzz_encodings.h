// Fuzzed strings in the encodings other than UTF-8: text that reads in its label, and bytes that
// do not, whole units of the encoding at a time.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include <rbplugin/testkit/value.h>

namespace sim {

// The bytes of one unit of text in the encoding: 2 for UTF-16, 4 for UTF-32, else 1.
size_t unitOf(uint32_t encoding);
// The letter a in the encoding: the plainest unit, that shrinking puts in place of others.
std::string plainUnit(uint32_t encoding);

// The edge strings: in each encoding, a text beyond ASCII that reads in it, and, where it has
// any, bytes that no text in it has (a lone surrogate, a code past U+10FFFF, a byte of 0x80 in
// ASCII, one Windows-1252 leaves undefined).
std::vector<Argument> encodedEdges();

// A random string in an encoding other than UTF-8, drawn with `below` (a number below its
// argument): a character for each of `seeds`' bytes, one in four times with a unit no text in
// the label has put in.
EncodedString randomEncoded(const std::string& seeds, const std::function<uint32_t(uint32_t)>& below);

}  // namespace sim
