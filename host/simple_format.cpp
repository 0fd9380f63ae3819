/*
 * Formats in two passes over the format string. The first parses each conversion and gives up
 * before an argument is read or text is appended; the second copies the literal runs and converts
 * the arguments in order. Both use the same parser, so the second meets only conversions the first
 * accepted. Integers of every length are reduced to a sign and a 64-bit magnitude, which one
 * routine pads and prints.
 */
#include "host/simple_format.h"

#include <cstdint>
#include <cstring>

namespace lindec::host {

namespace {

enum class Length { Int, Char, Short, Long, LongLong };

// The -1 keeps an absent precision apart from an explicit 0: for the value 0, %d prints "0" but
// %.0d prints nothing.
struct Conversion {
  bool zeroFlag = false;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  Length length = Length::Int;
  char kind = 0;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads the conversion after a '%' at *p; false when it is not one we do.
bool parseConversion(const char** p, Conversion* c) {
  const char* s = *p;
  // Only a directly following '%' counts; "%5%" runs on to the switch and is refused.
  if (*s == '%') {
    c->kind = '%';
    *p = s + 1;
    return true;
  }
  if (*s == '0') {
    c->zeroFlag = true;
    ++s;
  }
  // A '*' would take an argument of its own, and the other flags change sign, prefix or alignment,
  // which appendInteger does not handle.
  if (*s == '-' || *s == '+' || *s == ' ' || *s == '#' || *s == '0' || *s == '*') return false;
  auto number = [&s]() {
    int n = 0;
    while (isDigit(*s)) {
      // Testing before the multiplication keeps n at 10009 or less, so the int cannot overflow.
      if (n > 1000) return -2;  // absurd widths go the usual way
      n = n * 10 + (*s++ - '0');
    }
    return n;
  };
  if (isDigit(*s)) c->width = number();
  if (*s == '.') {
    ++s;
    if (*s == '*' || *s == '-') return false;
    // A '.' without digits yields 0, which is what printf takes it to mean.
    c->precision = number();
  }
  if (c->width == -2 || c->precision == -2) return false;
  // The doubled letters are tested first, or "hh" would be taken for a single 'h' followed by an
  // unknown kind.
  if (s[0] == 'h' && s[1] == 'h') {
    c->length = Length::Char, s += 2;
  } else if (s[0] == 'h') {
    c->length = Length::Short, s += 1;
  } else if (s[0] == 'l' && s[1] == 'l') {
    c->length = Length::LongLong, s += 2;
  } else if (s[0] == 'l') {
    c->length = Length::Long, s += 1;
  }
  // When the format ends inside a conversion this is the terminator, which the switch refuses; the
  // caller then stops and does not use *p.
  c->kind = *s;
  *p = s + 1;
  switch (c->kind) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
      return true;
    case 'c':
    case 's':
      // %lc and %ls take wide-character arguments, so a length is refused here along with width
      // and precision.
      return !c->zeroFlag && c->width < 0 && c->precision < 0 && c->length == Length::Int;
    default:
      return false;
  }
}

// The value of an integer conversion as its sign and magnitude, read with
// the type the length names and narrowed as printf narrows it.
void integerArgument(const Conversion& c, va_list* args, bool* negative, uint64_t* magnitude) {
  const bool isSigned = c.kind == 'd' || c.kind == 'i';
  int64_t s = 0;
  uint64_t u = 0;
  switch (c.length) {
    case Length::Int:
      if (isSigned)
        s = va_arg(*args, int);
      else
        u = va_arg(*args, unsigned);
      break;
    // Arguments narrower than int arrive promoted, so they are read as int and then cut down: %hhd
    // of 300 gives 44.
    case Length::Char:
      if (isSigned)
        s = static_cast<signed char>(va_arg(*args, int));
      else
        u = static_cast<unsigned char>(va_arg(*args, unsigned));
      break;
    case Length::Short:
      if (isSigned)
        s = static_cast<short>(va_arg(*args, int));
      else
        u = static_cast<unsigned short>(va_arg(*args, unsigned));
      break;
    case Length::Long:
      if (isSigned)
        s = va_arg(*args, long);
      else
        u = va_arg(*args, unsigned long);
      break;
    case Length::LongLong:
      if (isSigned)
        s = va_arg(*args, long long);
      else
        u = va_arg(*args, unsigned long long);
      break;
  }
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude no int64_t
  // can hold.
  if (isSigned) {
    *negative = s < 0;
    *magnitude = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
  } else {
    *negative = false;
    *magnitude = u;
  }
}

void appendInteger(const Conversion& c, va_list* args, std::string* out) {
  bool negative = false;
  uint64_t magnitude = 0;
  integerArgument(c, args, &negative, &magnitude);
  const unsigned base = c.kind == 'x' || c.kind == 'X' ? 16 : 10;
  const char* digitsOf = c.kind == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  // Filled from the lowest digit up; the largest 64-bit value needs 20 decimal digits. Zero yields
  // none, and its "0" comes from the minimum-digits padding.
  char digits[24];
  int n = 0;
  for (uint64_t m = magnitude; m != 0; m /= base)
    digits[n++] = digitsOf[m % base];
  // No precision means at least one digit; precision 0 prints no digit for 0.
  const int minimumDigits = c.precision >= 0 ? c.precision : 1;
  const int zeros = n < minimumDigits ? minimumDigits - n : 0;
  const int body = (negative ? 1 : 0) + zeros + n;
  // For -42, %6.3d has one zero and a body of 4, so 2 spaces precede "-042"; %05d has a body of 3
  // and puts its 2 zeros after the sign, giving "-0042".
  int pad = c.width > body ? c.width - body : 0;
  // The 0 flag pads with zeros after the sign, unless a precision is given.
  const bool zeroPad = c.zeroFlag && c.precision < 0;
  if (!zeroPad) out->append(static_cast<size_t>(pad), ' ');
  if (negative) out->push_back('-');
  if (zeroPad) out->append(static_cast<size_t>(pad), '0');
  out->append(static_cast<size_t>(zeros), '0');
  while (n > 0)
    out->push_back(digits[--n]);
}

}  // namespace

bool formatSimple(const char* format, va_list args, std::string* out) {
  // Every conversion is checked before any argument is read.
  for (const char* p = format; (p = std::strchr(p, '%')) != nullptr;) {
    ++p;
    Conversion c;
    if (!parseConversion(&p, &c)) return false;
  }
  va_list next;
  // Reading from a copy leaves the caller's list where it was. It also gives appendInteger a true
  // va_list to point at, since a parameter of that type may have decayed to a pointer.
  va_copy(next, args);
  for (const char* p = format; *p != '\0';) {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      out->append(p);
      break;
    }
    out->append(p, static_cast<size_t>(percent - p));
    p = percent + 1;
    Conversion c;
    parseConversion(&p, &c);
    if (c.kind == '%') {
      out->push_back('%');
    } else if (c.kind == 'c') {
      out->push_back(static_cast<char>(static_cast<unsigned char>(va_arg(next, int))));
    } else if (c.kind == 's') {
      const char* text = va_arg(next, const char*);
      out->append(text != nullptr ? text : "(null)");
    } else {
      appendInteger(c, &next, out);
    }
  }
  va_end(next);
  return true;
}

}  // namespace lindec::host
