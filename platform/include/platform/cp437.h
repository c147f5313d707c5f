// Code page 437, the character set of the text adapter, and the Unicode
// glyphs a terminal shows for it. Bytes 1 to 31 and 127 are shown as the
// adapter's glyphs (smileys, card suits, arrows), not as control codes, and
// byte 0 as a blank, exactly as the screen of the PC shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace k4 {

// The Unicode code point the adapter shows for a CP437 byte.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte that shows a Unicode character, for typed characters; none
// when the code page has no such glyph. A few look-alike letters (Greek
// beta for the sharp s, the micro sign for mu, the ohm sign for omega, and
// the like) give the byte of their twin.
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void AppendUtf8(std::string& out, char32_t codePoint);
std::string Utf8(char32_t codePoint);

// Decodes the first UTF-8 character of text; length is set to the bytes it
// took (at least 1 for non-empty text). A malformed or truncated sequence
// (a byte that begins no character, a character cut short or written too
// long, a surrogate, a code point past U+10FFFF) gives U+FFFD and takes one
// byte; a U+FFFD written in the text takes its three.
char32_t DecodeUtf8(std::string_view text, std::size_t& length);
// Whether a DecodeUtf8 result stands for malformed bytes.
inline bool IsMalformedUtf8(char32_t code, std::size_t length) { return code == 0xFFFD && length == 1; }
// Where text first breaks the rules of UTF-8, or npos when it keeps them.
std::size_t FirstNonUtf8Byte(std::string_view text);

// Whether a CP437 byte is a letter: A to Z, a to z, and the accented
// letters of the code page (0x80 to 0x9A, 0xA0 to 0xA5, and the sharp s).
bool IsCp437Letter(std::uint8_t byte);

// CP437 text as UTF-8, each byte by its glyph.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace k4
