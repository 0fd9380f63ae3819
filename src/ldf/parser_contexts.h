// The grammar's contexts: the blocks and statements of an LDF, numbered as
// the parser state and the messages know them.
#pragma once

#include <cstdint>

namespace lindec {

// ORDER ParserContext: kContextNames follows it.
enum ParserContext : uint32_t {
  CtxGlobal = 0,
  CtxLinDescriptionFile = 1,
  CtxLinProtocolVersion = 2,
  CtxLinLanguageVersion = 3,
  CtxLinSpeed = 4,
  CtxChannelName = 5,
  CtxNodes = 6,
  CtxNodeAttributes = 7,
  CtxSignals = 8,
  CtxDiagnosticSignals = 9,
  CtxFrames = 10,
  CtxDiagnosticFrames = 11,
  CtxSporadicFrames = 12,
  CtxEventTriggeredFrames = 13,
  CtxSignalEncodingTypes = 14,
  CtxSignalRepresentation = 15,
  CtxComposite = 16,
  CtxScheduleTables = 17,
  CtxSignalGroups = 18,
  CtxDynamicFrames = 19,
  CtxNodesMaster = 20,
  CtxNodesSlaves = 21,
  CtxNodeAttributeDef = 22,
  CtxAttrLinProtocol = 23,
  CtxAttrConfiguredNad = 24,
  CtxAttrInitialNad = 25,
  CtxAttrProductId = 26,
  CtxAttrResponseError = 27,
  CtxAttrConfigurableFrames = 28,
  CtxAttrFaultStateSignals = 29,
  CtxAttrP2Min = 30,
  CtxAttrStMin = 31,
  CtxAttrNAsTimeout = 32,
  CtxAttrNCrTimeout = 33,
  CtxConfigurableFrames20 = 34,
  CtxConfigurableFrames21 = 35,
  CtxSignalDef = 36,
  CtxSignalInitValues = 37,
  CtxDiagnosticSignalDef = 38,
  CtxFrameDef = 39,
  CtxFrameSignals = 40,
  CtxDiagnosticFrameDef = 41,
  CtxDiagnosticFrameSignals = 42,
  CtxSporadicFrameDef = 43,
  CtxEventTriggeredFrameDef = 44,
  CtxEncodingTypeDef = 45,
  CtxEncodingLogicalValue = 46,
  CtxEncodingPhysicalValue = 47,
  CtxEncodingBcdValue = 48,
  CtxEncodingAsciiValue = 49,
  CtxSignalRepresentationDef = 50,
  CtxCompositeConfiguration = 51,
  CtxCompositeNodeDef = 52,
};

constexpr uint32_t kContextCount = 53;
constexpr uint32_t kContextNameSize = 61;

// ORDER ParserContext
inline constexpr char kContextNames[][kContextNameSize] = {
    "GLOBAL",
    "GLOBAL_LIN_DESCRIPTION_FILE",
    "GLOBAL_LIN_PROTOCOL_VERSION",
    "GLOBAL_LIN_LANGUAGE_VERSION",
    "GLOBAL_LIN_SPEED",
    "GLOBAL_CHANNEL_NAME",
    "NODES definition",
    "NODES_ATTRIBUTES",
    "SIGNALS",
    "DIAGNOSTIC_SIGNALS",
    "FRAMES",
    "DIAGNOSTIC_FRAMES",
    "SPORADIC_FRAMES",
    "EVENTTRIGGERED_FRAMES",
    "SIGNAL_ENCODING_TYPES",
    "SIGNAL_REPRESENTATION",
    "COMPOSITE_NODES",
    "SCHEDULE_TABLES",
    "SIGNAL_GROUPS",
    "DYNAMIC_FRAMES",
    "NODES_MASTERDEF",
    "NODES_SLAVESDEF",
    "NODE_ATTRIBUTE_DEF",
    "NODEATTRIBUTEDEF_LIN_PROTOCOL",
    "NODEATTRIBUTEDEF_CONFIGURED_NAD",
    "NODEATTRIBUTEDEF_INITIAL_NAD",
    "NODEATTRIBUTEDEF_PRODUCT_ID",
    "NODEATTRIBUTEDEF_RESPONSE_ERROR",
    "NODEATTRIBUTEDEF_CONFIGURABLE_FRAMES",
    "NODEATTRIBUTEDEF_FAULT_STATE_SIGNALS",
    "NODEATTRIBUTEDEF_P2_MIN",
    "NODEATTRIBUTEDEF_ST_MIN",
    "NODEATTRIBUTEDEF_N_AS_TIMEOUT",
    "NODEATTRIBUTEDEF_N_CR_TIMEOUT",
    "NODEATTRIBUTEDEF_CONFIGURABLEFRAMESDEF_v2.0",
    "NODEATTRIBUTEDEF_CONFIGURABLEFRAMESDEF_v2.1",
    "SIGNALDEF",
    "SIGNALDEF_INITVALUES",
    "DIAGNOSTIC_SIGNALDEF",
    "FRAMEDEF",
    "FRAMEDEF_INCLUDEDSIGNALS",
    "DIAGNOSTICFRAMEDEF",
    "DIAGNOSTICFRAMEDEF_INCLUDEDSIGNALS",
    "SPORADICFRAMEDEF",
    "EVENTTRIGGEREDFRAMEDEF",
    "SIGNALENCODINGTYPE_DEF",
    "SIGNALENCODINGTYPEDEF_LOGICAL_VALUE",
    "SIGNALENCODINGTYPEDEF_PHYSICAL_VALUE",
    "SIGNALENCODINGTYPEDEF_BCD_VALUE",
    "SIGNALENCODINGTYPEDEF_ASCII_VALUE",
    "SIGNALREPRESENTATION_DEF",
    "COMPOSITENODE_CONFIGURATION",
    "COMPOSITENODE_DEF",
};
static_assert(sizeof(kContextNames) / sizeof(kContextNames[0]) == kContextCount);

inline const char* contextName(uint32_t context) {
  return context < kContextCount ? kContextNames[context] : "UNKNOWN CONTEXT";
}

// How the grammar rejected a token: what the driver reports and skips.
enum ParserError : uint32_t {
  ERR_NONE = 0,        // dropped without a word
  ERR_UNEXPECTED = 1,  // the token does not fit: reported, then skipped
  ERR_VERSION = 2,     // a version string of the wrong form: reported, then skipped
  ERR_SKIP = 3,        // a definition skipped; its warning is logged already
  ERR_IGNORE = 4,      // a construct that is not read: skipped silently
};

}  // namespace lindec
