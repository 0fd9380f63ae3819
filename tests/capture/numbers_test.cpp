/*
 * Checks that samplerates convert between text and whole hertz without rounding. Parsing has to
 * give the exact 64-bit value or refuse, and formatted text has to parse back to the number it
 * came from.
 */
#include <gtest/gtest.h>

#include "capture/numbers.h"

namespace lindec::capture {
namespace {

// A fraction is fine as long as the product is whole: 0.000001 GHz is 1000 Hz. The last case is
// 2^64 - 1, the largest value that fits.
TEST(Samplerate, ParsesUnitsAndDecimalsExactly) {
  struct {
    const char* text;
    uint64_t hz;
  } cases[] = {
      {"200 kHz", 200000},
      {"10 MHz", 10000000},
      {"1.5 MHz", 1500000},
      {"10MHz", 10000000},
      {"48000", 48000},
      {"48000 Hz", 48000},
      {"2 GHz", 2000000000},
      {"0.000001 GHz", 1000},
      {" 3 mhz ", 3000000},
      {"12.5 kHz", 12500},
      {"18446744073709551615", 18446744073709551615u},
  };
  for (const auto& c : cases) {
    uint64_t hz = 0;
    EXPECT_TRUE(parseSamplerate(c.text, &hz)) << c.text;
    EXPECT_EQ(hz, c.hz) << c.text;
  }
}

// 1.0005 kHz would be 1000.5 Hz. 20000000000 GHz is 2e19 Hz, which overflows 64 bits only once the
// unit is applied.
TEST(Samplerate, RefusesWhatIsNotAWholePositiveNumberOfHertz) {
  for (const char* text : {"", "fast", "0 Hz", "0.5 Hz", "1.0005 kHz", "10 THz", "-1 MHz", "1e6",
                           "1..5 MHz", "MHz", "18446744073709551616", "20000000000 GHz"}) {
    uint64_t hz = 0;
    EXPECT_FALSE(parseSamplerate(text, &hz)) << text;
  }
}

// 1500000 is no whole number of MHz, so it is given in kHz; 44100 is not even whole kHz and stays
// in Hz.
TEST(Samplerate, FormatsInTheLargestExactUnit) {
  EXPECT_EQ(formatSamplerate(200000), "200 kHz");
  EXPECT_EQ(formatSamplerate(1500000), "1500 kHz");
  EXPECT_EQ(formatSamplerate(3000000000), "3 GHz");
  EXPECT_EQ(formatSamplerate(44100), "44100 Hz");
  for (uint64_t hz : {1u, 999u, 1000u, 12500u, 1000000u, 250000000u}) {
    uint64_t back = 0;
    EXPECT_TRUE(parseSamplerate(formatSamplerate(hz), &back));
    EXPECT_EQ(back, hz);
  }
}

}  // namespace
}  // namespace lindec::capture
