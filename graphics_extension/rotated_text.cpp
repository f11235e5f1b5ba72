// The library's one feature: DrawRotatedTextZQX on the host's Graphics class.
#include "graphics_extension/rotated_text.h"

#include "host/wrappers.h"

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
  // Both steps in extended precision; only the result is rounded to double.
  return double(static_cast<long double>(x) * static_cast<long double>(3.141592653589793) /
                static_cast<long double>(180.0f));
}
