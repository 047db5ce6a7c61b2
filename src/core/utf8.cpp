/*
 * Checks, repairs, decodes and encodes UTF-8. The checking half rests on sequence_length, which
 * both valid_utf8_length and lossy_utf8 use to step through unknown bytes. The decoding half rests
 * on next_scalar, which trusts its input to be valid, so unknown bytes must pass the check or
 * lossy_utf8 before they reach it or the trimming and cutting functions built on it.
 */
#include "core/utf8.h"

#include <cstdint>

namespace qn {
namespace {

// Length of the valid sequence starting at `p` (at most `n` bytes available), or the
// length of its maximal invalid prefix negated (at least 1), per the Unicode rule for
// substituting U+FFFD.
long sequence_length(const unsigned char* p, std::size_t n) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t need;
  // Four lead bytes narrow the range of the second byte: e0 and f0 raise its lower end to bar
  // overlong forms, ed lowers its upper end to bar surrogates, and f4 lowers it to stay within
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    need = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    need = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    need = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    // A stray continuation byte, c0, c1 or anything from f5 up cannot start a sequence and counts
    // as one bad byte.
    return -1;
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= n) return -static_cast<long>(i);
    unsigned char b = p[i];
    // The bytes before `i` fitted, so they form the bad prefix: e2 82 41 gives -2, and 41 is then
    // read as a start of its own.
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xbf)) return -static_cast<long>(i);
  }
  return static_cast<long>(need);
}

}  // namespace

std::size_t valid_utf8_length(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    // Skip ASCII eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      __builtin_memcpy(&w, p + i, 8);
      // A set top bit in one of the eight bytes means that it is not ASCII; the single steps below
      // then walk up to it.
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    long len = sequence_length(p + i, n - i);
    if (len < 0) return i;
    i += static_cast<std::size_t>(len);
  }
  return n;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_length(bytes) == bytes.size(); }

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  std::string out;
  // A replacement takes three bytes, so the output can outgrow the input.
  out.reserve(n + 8);
  while (i < n) {
    long len = sequence_length(p + i, n - i);
    if (len > 0) {
      out.append(bytes.data() + i, static_cast<std::size_t>(len));
      i += static_cast<std::size_t>(len);
    } else {
      out += "\xEF\xBF\xBD";
      i += static_cast<std::size_t>(-len);
    }
  }
  return out;
}

// The lead byte alone decides how many bytes are read, so `pos` must be below the size and at the
// start of a character. For e2 82 ac the parts are 0x2000, 0x80 and 0x2c, giving U+20AC, and `pos`
// moves by 3.
char32_t next_scalar(std::string_view text, std::size_t& pos) {
  auto p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  unsigned char c = p[0];
  if (c < 0x80) {
    pos += 1;
    return c;
  }
  if (c < 0xe0) {
    pos += 2;
    return (char32_t(c & 0x1f) << 6) | (p[1] & 0x3f);
  }
  if (c < 0xf0) {
    pos += 3;
    return (char32_t(c & 0x0f) << 12) | (char32_t(p[1] & 0x3f) << 6) | (p[2] & 0x3f);
  }
  pos += 4;
  return (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3f) << 12) | (char32_t(p[2] & 0x3f) << 6) |
         (p[3] & 0x3f);
}

// The reverse of next_scalar: U+00E9 becomes c3 a9. The caller must pass a scalar value, as
// surrogates and values above U+10FFFF are not looked for.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

bool is_white_space(char32_t cp) {
  if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0d);
  switch (cp) {
    case 0x85: case 0xa0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202f: case 0x205f: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200a;
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    // A copy is advanced, so that `begin` stays put when the character is not white space.
    std::size_t next = begin;
    if (!is_white_space(next_scalar(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Continuation bytes have the form 10xxxxxx; stepping back over them finds where the last
    // character starts.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    std::size_t probe = start;
    if (!is_white_space(next_scalar(text, probe))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count && pos < text.size(); ++i) next_scalar(text, pos);
  return text.substr(0, pos);
}

}  // namespace qn
