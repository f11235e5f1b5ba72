// String entries: building, labelling and converting host strings.
#include "testkit/simulated_host/entry_support.h"
#include "testkit/simulated_host/text_conversion.h"

namespace sim {
namespace {

// The label a new string has until the plug-in sets one (TextEncoding's "unknown").
constexpr Word kHostDefaultLabel = 0xFFFF;

Word buildString(Word data, Word length) {
  Host& h = host();
  h.called("REALBuildString", {data, length});
  // This comes before the argument check, so a programmed call reports no fault even for bad
  // arguments.
  if (h.programmed("REALBuildString")) return h.returned("REALBuildString", 0);
  // The length arrives unsigned, so 0xFFFFFFFF is read as -1 and refused. Null data with length 0
  // passes and makes an empty string.
  if (int32_t(length) < 0 || (data == 0 && length != 0)) {
    h.fault("REALBuildString was given a negative length or no bytes");
    return h.returned("REALBuildString", 0);
  }
  // The length rules, not a terminator, so NUL bytes inside the data are kept.
  auto* s = h.newString(std::string(at<const char>(data), length), kHostDefaultLabel);
  return h.returned("REALBuildString", wordOf(h.handOut(s)));
}

void setStringEncoding(Word string, Word encoding) {
  Host& h = host();
  h.called("REALSetStringEncoding", {handle(string), encoding});
  // Only the label changes, not the bytes. Null and unknown handles are ignored without a fault.
  if (string && h.find(at(string))) at<HostString>(string)->encoding = encoding;
}

Word convertString(Word string, Word encoding) {
  Host& h = host();
  h.called("REALConvertString", {handle(string), encoding});
  if (h.programmed("REALConvertString")) return h.returned("REALConvertString", 0);
  std::string text;
  // The order matters: textOf() reads through the handle, so null and unknown handles must be
  // ruled out first. A failed conversion also answers 0.
  if (string == 0 || !h.find(at(string)) ||
      !convertText(h.textOf(at<REALstringStruct>(string)), at<HostString>(string)->encoding, encoding, text))
    return h.returned("REALConvertString", 0);
  // The source string keeps its bytes and its locks; the result is a separate string labelled with
  // the requested encoding.
  return h.returned("REALConvertString", wordOf(h.handOut(h.newString(text, encoding))));
}

Word getFontEncoding(Word fontName) {
  host().called("REALGetFontEncoding", {text(fontName)});
  return host().returned("REALGetFontEncoding", kEncodingMacRoman);
}

EntryTable stringEntries{
    {"REALBuildString", (void*)&buildString},
    {"REALSetStringEncoding", (void*)&setStringEncoding},
    {"REALConvertString", (void*)&convertString},
    {"REALGetFontEncoding", (void*)&getFontEncoding},
};

}  // namespace
}  // namespace sim
