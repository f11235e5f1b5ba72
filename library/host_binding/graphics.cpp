#include <string.h>

#include "host_binding/define_wrappers.h"
#include <rbplugin/graphics.inc>

// Shares the four-argument form's cell: whichever form comes first resolves the entry for both.
void REALDrawPicturePrimitive(REALgraphicsStruct* graphics, REALpictureStruct* picture, const RB::Rect* rect) {
  REALDrawPicturePrimitive(graphics, picture, rect, 0);
}

// The host takes the event record's second word in place of the record, which is read only once
// the entry is there.
void* REALGetEventInstance(REALcontrolInstanceStruct* instance, REALevent* event) {
  static rb::ByHandCell cell;
  using GetEventInstance = void* (*)(REALcontrolInstanceStruct*, uint32_t);
  GetEventInstance entry = rb::bound<GetEventInstance>(cell, rb::entryName::REALGetEventInstance);
  if (entry == nullptr) return nullptr;
  uint32_t secondWord;
  memcpy(&secondWord, reinterpret_cast<const unsigned char*>(event) + 4, sizeof secondWord);
  return entry(instance, secondWord);
}
