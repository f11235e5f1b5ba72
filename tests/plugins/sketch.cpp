// A small plug-in for the tests of calls on more than one class: the class Sketch, whose Frame
// draws on a Graphics object it is given, an extension of the host's Graphics with Underline, and
// a global method after them.
// Built clean, and with FAULT_UNDERLINE_ABOVE_TOP: Underline crashes after drawing a string above
// the top (a negative second value), a fault only a call on a Graphics object reaches.
#include <stdint.h>

#include <rb_plugin.h>

namespace {

// Frame(g as Graphics, size as integer) as integer: a square of that size drawn on g; the number
// of sides drawn (none on nil).
int32_t Frame(REALobjectStruct*, REALgraphicsStruct* g, int32_t size) {
  if (g == nullptr) return 0;
  GraphicsDrawLine(g, 0, 0, size, 0);
  GraphicsDrawLine(g, size, 0, size, size);
  GraphicsDrawLine(g, size, size, 0, size);
  GraphicsDrawLine(g, 0, size, 0, 0);
  return 4;
}

// Underline(text as string, x as integer, y as integer): the text drawn at x, y on the Graphics
// object, and a line under it as long as the text's bytes.
void Underline(REALgraphicsStruct* g, REALstringStruct* text, int32_t x, int32_t y) {
  REALGraphicsDrawString(g, text, x, y, 0);
#ifdef FAULT_UNDERLINE_ABOVE_TOP
  if (y < 0) {
    volatile uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  }
#endif
  // The host's integers wrap: so does the line's place at the edge of their range.
  uint32_t length = text ? uint32_t(rb::fieldsOf(text).length) : 0;
  int32_t below = int32_t(uint32_t(y) + 1);
  GraphicsDrawLine(g, x, below, int32_t(uint32_t(x) + length), below);
}

// Sides(size as integer) as integer: the sides a Frame of that size draws, 0 for none. A global
// method, registered after the extension, so that it is read as no method of Graphics.
int32_t Sides(int32_t size) { return size > 0 ? 4 : 0; }

auto& sketchMethods = rb::methodTable<rb::method<&Frame, "Frame", "g", "size">()>;
auto& graphicsMethods = rb::methodTable<rb::method<&Underline, "Underline", "text", "x", "y">()>;
REALmethodDefinition& sides = rb::methodRecord<rb::globalMethod<&Sides, "Sides", "size">()>;

REALclassDefinition sketchClass = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Sketch",
    .methodEntries = sketchMethods,
    .methodCount = sizeof sketchMethods / sizeof sketchMethods[0],
};

REALclassDefinition graphicsExtension = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Graphics",
    .methodEntries = graphicsMethods,
    .methodCount = sizeof graphicsMethods / sizeof graphicsMethods[0],
};

}  // namespace

// Its class and extension, registered on their own or with the other test classes'
// (every_value.cpp).
void registerSketch() {
  REALRegisterClass(&sketchClass);
  REALRegisterClassExtension(&graphicsExtension);
  REALRegisterMethod(&sides);
}

#ifndef WITH_THE_OTHER_TEST_CLASSES
void PluginEntry() { registerSketch(); }
#endif
