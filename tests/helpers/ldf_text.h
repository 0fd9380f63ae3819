// The opening every inline LDF of the traffic tests shares: a LIN 2.1
// description at 19.2 kbaud. The rest (nodes, signals, frames) is what
// each test is about.
#pragma once

#include <string>
#include <string_view>

namespace lindec::test_helpers {

inline constexpr std::string_view kLdfPreamble =
    "LIN_description_file;\n"
    "LIN_protocol_version = \"2.1\";\n"
    "LIN_language_version = \"2.1\";\n"
    "LIN_speed = 19.2 kbps;\n";

// kLdfPreamble followed by `body`.
inline std::string ldfWithPreamble(std::string_view body) {
  std::string text(kLdfPreamble);
  text.append(body);
  return text;
}

// A master and two slaves: Modern speaks LIN 2.1 and Legacy LIN 1.3, so the
// link pass gives the frame Legacy subscribes to (0x11) the classic
// checksum and the others the enhanced one; 0x3C is the master request.
inline const std::string kModernLegacyLdf = ldfWithPreamble(R"(Nodes {
  Master: Body, 10 ms, 0.1 ms;
  Slaves: Modern, Legacy;
}
Signals {
  Command: 16, 0, Body, Modern;
  OldCommand: 8, 0, Body, Legacy;
  Answer: 24, 0, Modern, Body;
}
Diagnostic_signals {
  MasterReqB0: 8, 0; MasterReqB1: 8, 0; MasterReqB2: 8, 0; MasterReqB3: 8, 0;
  MasterReqB4: 8, 0; MasterReqB5: 8, 0; MasterReqB6: 8, 0; MasterReqB7: 8, 0;
}
Frames {
  ModernCommand: 0x10, Body, 2 { Command, 0; }
  LegacyCommand: 0x11, Body, 1 { OldCommand, 0; }
  ModernAnswer: 0x20, Modern, 3 { Answer, 0; }
}
Diagnostic_frames {
  MasterReq: 0x3C {
    MasterReqB0, 0; MasterReqB1, 8; MasterReqB2, 16; MasterReqB3, 24;
    MasterReqB4, 32; MasterReqB5, 40; MasterReqB6, 48; MasterReqB7, 56;
  }
}
Node_attributes {
  Modern { LIN_protocol = "2.1"; }
  Legacy { LIN_protocol = "1.3"; }
}
)");

}  // namespace lindec::test_helpers
