// A capture read and run through every layer of the plug-in, with the
// decode options `lindec report` takes (the plug-in's options, the channel,
// the plug-in and progress).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture.h"
#include "cli/arguments.h"
#include "decoder_access/instance_view.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/plugin_loader.h"
#include "host/sample_source.h"

namespace lindec::cli {

// The flags of these decode options, to be joined with a command's own.
const std::vector<FlagSpec>& decodeOptionFlags();

struct SessionRequest {
  std::string capturePath;
  std::string pluginPath;
  std::string channel;
  std::string progress = "auto";
  // Plug-in option values by descriptor, in the order given.
  std::vector<std::pair<std::string, std::string>> options;

  // The value given for a plug-in option, or "" when none was.
  std::string optionValue(const std::string& descriptor) const;
};

// Reads the shared options from `parsed`. False with a message for the
// usage error.
bool parseSessionRequest(const ParsedArguments& parsed, SessionRequest* request,
                         std::string* error);

// Everything a decode leaves: the capture's facts, the host holding the
// plug-in's memory and the records of every layer. Not movable: the records
// point into the host's memory and into one another.
struct DecodeSession {
  SessionRequest request;
  host::PluginLoader plugin;
  host::Host host;
  capture::Capture capture;  // its transitions moved into `samples`
  host::TransitionSource samples;
  std::set<std::string> fromResolution;  // options the host filled from the capture
  std::vector<host::LayerResult> results;
  bool passed = false;  // every layer returned a record count
  std::string error;    // why a layer failed, when !passed

  // The view of the instance that registered `layer`'s decoder: empty
  // unless the plug-in is the one built with this command.
  access::InstanceView instanceOf(uint32_t layer) const;
  const host::LayerResult* layer(uint32_t number) const;
};

// Reads the capture, loads the plug-in and runs the decode pass, with a
// progress line on stderr as the request asks. `command` names the command
// in messages, `usage` is printed after a usage error, and `quietNotes`
// keeps the note on the filled jitter option off stderr. Returns -1 when
// the pass ran (even if a layer failed: see session->passed), else the
// exit code after the message was printed.
int runDecodeSession(const std::string& command, const char* usage, bool quietNotes,
                     DecodeSession* session);

// 130 after Ctrl-C, 3 with the message when a layer failed, else 0.
int finishDecodeSession(const DecodeSession& session);

}  // namespace lindec::cli
