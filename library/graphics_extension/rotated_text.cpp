// The library's one feature: DrawRotatedTextZQX on the host's Graphics class.
#include "graphics_extension/rotated_text.h"

#include <rbplugin/wrappers.h>

namespace {

// The method's function. The host calls it with the Graphics object first, then the declared
// parameters; on this platform it gathers the text style and draws nothing.
void DrawRotatedText(REALobjectStruct* graphics, double /*rotation*/, REALstringStruct* /*text*/,
                     long /*x*/, long /*y*/) {
  // Each local keeps its preset when the host does not deliver the property.
  unsigned char bold = 0, italic = 0, underline = 0;
  long foreColor = 0, textUnit = 1, textSize = 12;
  REALstringStruct* textFont = nullptr;
  REALGetPropValue(graphics, "Bold", &bold);
  REALGetPropValue(graphics, "Italic", &italic);
  REALGetPropValue(graphics, "Underline", &underline);
  REALGetPropValue(graphics, "ForeColor", &foreColor);
  REALGetPropValue(graphics, "TextUnit", &textUnit);
  REALGetPropValue(graphics, "TextSize", &textSize);
  REALGetPropValue(graphics, "TextFont", &textFont);
  if (textFont != nullptr) REALUnlockString(textFont);  // it arrived locked
}

REALmethodDefinition drawRotatedTextMethod = {
    reinterpret_cast<REALproc>(&DrawRotatedText), 0,
    "DrawRotatedTextZQX(Rotation as double, text as string, x as integer, y as integer)", 0};

// Kept in the file for whoever inspects the binary; nothing reads it.
[[gnu::used]] const char kVersionMarker[] = "$$ Plugin version: 11.2 (2011) $$";

}  // namespace

REALclassDefinition GraphicsClass = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Graphics",
    .methodEntries = &drawRotatedTextMethod,
    .methodCount = 1,
    .classFlags = kConsoleFlagA,
};

void PluginEntry() { REALRegisterClassExtension(&GraphicsClass); }

double degreesToRadian(double x) {
  // Both steps in extended precision; only the result is rounded to double. The x87 unit rounds
  // every step to the precision its control word selects, and a caller may have lowered that (some
  // runtimes run at 53 bits): the steps run under the caller's word with the precision field set
  // to 64 bits, and the caller's word is put back as it was.
  static const double pi = 3.141592653589793;
  static const float halfTurn = 180.0f;  // exact as a single
  uint16_t callers, extended;
  double radians;
  asm("fnstcw %[callers]\n\t"
      "movzwl %[callers], %%eax\n\t"
      "orl $0x300, %%eax\n\t"  // precision control: 64-bit significand
      "movw %%ax, %[extended]\n\t"
      "fldcw %[extended]\n\t"
      "fldl %[x]\n\t"
      "fmull %[pi]\n\t"
      "fdivs %[halfTurn]\n\t"
      "fstpl %[radians]\n\t"
      "fldcw %[callers]"
      : [callers] "=m"(callers), [extended] "=m"(extended), [radians] "=m"(radians)
      : [x] "m"(x), [pi] "m"(pi), [halfTurn] "m"(halfTurn)
      : "eax", "st", "cc");
  return radians;
}
