// Pictures, Graphics objects that record what is drawn on them, controls, events, memory blocks.
#include <stdio.h>

#include "testkit/simulated_host/entry_support.h"

namespace sim {
namespace {

// Objects the host owns and hands over without a lock (a picture's graphics, a control's window).
REALobjectStruct* owned(Word parent, const char* kind) { return host().ownedChild(parent, kind); }

// The arguments go into the call record only: the new object is given its kind and no size or
// pixels. A programmed entry gives 0 and creates nothing.
template <Name entry>
Word newPictureFrom(std::vector<Arg> args) {
  Host& h = host();
  h.called(entry, std::move(args));
  if (h.programmed(entry.text)) return h.returned(entry, 0);
  return h.returned(entry, wordOf(h.handOut(h.newObject("Picture"))));
}

// These wrappers give each entry its own parameter list, which the shared template could not tell
// from the name.
Word newPicture(Word width, Word height, Word depth) { return newPictureFrom<"newPicture">({width, height, depth}); }
Word pictureFromBuffer(Word width, Word height, Word pixelType, Word buffer, Word rowBytes) {
  return newPictureFrom<"REALBuildPictureFromBuffer">({width, height, pixelType, buffer, rowBytes});
}
Word pictureFromGWorld(Word gworld, Word flag) { return newPictureFrom<"REALBuildPictureFromGWorld">({gworld, flag}); }

// Goes through owned and not handOut, so unlike the pictures made above this one leaves the caller
// no lock to release.
Word pictureGraphics(Word picture) {
  host().called("pluginPictureGraphicsGetter", {handle(picture)});
  return host().returned("pluginPictureGraphicsGetter", wordOf(owned(picture, "Graphics")));
}

// The mask is an object of kind Picture itself, so it can be passed on to the picture entries. The
// flag is recorded and changes nothing.
Word pictureMask(Word picture, Word flag) {
  host().called("REALGetPictureMask", {handle(picture), flag});
  return host().returned("REALGetPictureMask", wordOf(owned(picture, "Picture")));
}

// For entries that answer nothing and whose only effect is the call record.
template <Name entry>
void onPicture(Word picture) { host().called(entry, {handle(picture)}); }

// The description is recorded as a word and nothing is written through it, so the caller's memory
// stays as it was.
void lockDescription(Word picture, Word description) {
  host().called("lockPictureDescription", {handle(picture), description});
}

// Answers 1 whatever the picture is, again without filling in the description.
Word lockDescriptionWithOption(Word picture, Word description, Word option) {
  host().called("REALLockPictureDescription", {handle(picture), description, option});
  return host().returned("REALLockPictureDescription", 1);
}

// Recorded on a Graphics object; drawing on another of the host's objects is a fault (a handle
// that is not the host's is passed through as it is, for a test of the wrappers).
void drawn(const char* entry, Word graphics, const std::string& what) {
  Object* o = host().find(at(graphics));
  if (o == nullptr) return;
  if (o->kind != "Graphics") return host().fault(std::string(entry) + " was given " + host().nameOf(at(graphics)) + ", which is no Graphics object");
  // Appended, so a Graphics object keeps its drawings in the order they were made.
  o->drawn.push_back(what);
}

// The call is recorded before the target is checked, so a fault follows the call that caused it.
// The drawing is kept just as "picture"; which picture, rect and option stand in the call record.
void drawPicture(Word graphics, Word picture, Word rect, Word option) {
  host().called("REALDrawPicturePrimitive", {handle(graphics), handle(picture), rect, option});
  drawn("REALDrawPicturePrimitive", graphics, "picture");
}

void drawLine(Word graphics, Word x1, Word y1, Word x2, Word y2) {
  host().called("RuntimeGraphicsDrawLine", {handle(graphics), x1, y1, x2, y2});
  char line[80];
  // The words are shown as signed, so 0xFFFFFFFB reads as -5. Four numbers of at most 11
  // characters and the fixed text need 56 bytes with the NUL, within the 80.
  snprintf(line, sizeof line, "line %d,%d to %d,%d", int(x1), int(y1), int(x2), int(y2));
  drawn("RuntimeGraphicsDrawLine", graphics, line);
}

// The three values are kept as given: what they stand for is the host's own affair.
void drawString(Word graphics, Word text, Word first, Word second, Word third) {
  host().called("RuntimeGraphicsDrawString", {handle(graphics), handle(text), first, second, third});
  Object* string = host().find(at(text));
  // The kind is checked before textOf, which takes the handle as a string. With any other handle
  // and the values 1, 2 and 3, the drawing reads "string (no string) with 1, 2, 3".
  bool isString = string && string->kind == "String";
  char values[64];
  snprintf(values, sizeof values, " with %d, %d, %d", int(first), int(second), int(third));
  drawn("RuntimeGraphicsDrawString", graphics,
        "string " + (isString ? host().textOf(at<REALstringStruct>(text)) : std::string("(no string)")) + values);
}

// The DC is a child of the graphics handle, handed over without a lock like a picture's graphics.
Word graphicsDC(Word graphics) {
  host().called("REALGraphicsDC", {handle(graphics)});
  return host().returned("REALGraphicsDC", wordOf(owned(graphics, "DC")));
}

// A control's bounds, as the host writes them: left, top, right, bottom.
void controlBounds(Word control, Word rect) {
  host().called("GetControlBounds", {handle(control), rect});
  // The same for each control: 100 wide (110 - 10) and 50 high (70 - 20), with four different
  // numbers, so that swapped sides show up. A null rect is recorded and left alone.
  const int32_t bounds[4] = {10, 20, 110, 70};
  if (rect) memcpy(at(rect), bounds, sizeof bounds);
}

Word controlGraphics(Word control) {
  host().called("REALGetControlGraphics", {handle(control)});
  return host().returned("REALGetControlGraphics", wordOf(owned(control, "Graphics")));
}

Word controlWindow(Word control) {
  host().called("getControlWindow", {handle(control)});
  return host().returned("getControlWindow", wordOf(owned(control, "Window")));
}

// Answers 1 for whatever handle it is given, as the control is not looked up.
Word tabPanelVisible(Word control) {
  host().called("GetTabPanelVisible", {handle(control)});
  return host().returned("GetTabPanelVisible", 1);
}

// The event word is recorded but does not choose the object: whatever its value, the request is
// for the control's child of kind Event.
Word eventInstance(Word control, Word eventWord) {
  host().called("GetEventInstance", {handle(control), eventWord});
  return host().returned("GetEventInstance", wordOf(owned(control, "Event")));
}

Word newMemoryBlock(Word size) {
  Host& h = host();
  h.called("newMemoryBlock", {size});
  // The size is read as signed, so 0xFFFFFFFF counts as -1 and is refused before it could become a
  // 4 GiB allocation. A size of 0 passes and makes a block without bytes.
  if (h.programmed("newMemoryBlock") || int32_t(size) < 0) return h.returned("newMemoryBlock", 0);
  REALobjectStruct* block = h.newObject("MemoryBlock");
  h.object(block).bytes.assign(size, 0xEE);  // fresh host memory is not zeroed
  return h.returned("newMemoryBlock", wordOf(h.handOut(block)));
}

// The address points into the object's own byte vector, so it holds only while that object lives
// and its bytes are not reallocated. A block without bytes gives 0 explicitly, since data() of an
// empty vector need not be null.
Word memoryBlockPtr(Word block) {
  host().called("memoryBlockGetPtr", {handle(block)});
  Object* o = host().find(at(block));
  return host().returned("memoryBlockGetPtr", o && !o->bytes.empty() ? wordOf(o->bytes.data()) : 0);
}

// An answer of 0 can mean an empty block or a handle the host does not know.
Word memoryBlockSize(Word block) {
  host().called("memoryBlockGetSize", {handle(block)});
  Object* o = host().find(at(block));
  return host().returned("memoryBlockGetSize", o ? Word(o->bytes.size()) : 0);
}

// The pointer is recorded only: nothing is read through it, and the new block is not tied to the
// memory it names.
Word ptrToMemoryBlock(Word pointer) {
  Host& h = host();
  h.called("PtrToMemoryBlock", {pointer});
  if (h.programmed("PtrToMemoryBlock")) return h.returned("PtrToMemoryBlock", 0);
  return h.returned("PtrToMemoryBlock", wordOf(h.handOut(h.newObject("MemoryBlock"))));
}

// The two lock entries for picture descriptions need separate functions: one takes two words and
// answers nothing, the other takes an option too and answers a word.
EntryTable graphicsEntries{
    {"newPicture", (void*)&newPicture},
    {"REALBuildPictureFromBuffer", (void*)&pictureFromBuffer},
    {"REALBuildPictureFromGWorld", (void*)&pictureFromGWorld},
    {"pluginPictureGraphicsGetter", (void*)&pictureGraphics},
    {"REALGetPictureMask", (void*)&pictureMask},
    {"REALPictureClearCache", (void*)&onPicture<"REALPictureClearCache">},
    {"lockPictureDescription", (void*)&lockDescription},
    {"REALLockPictureDescription", (void*)&lockDescriptionWithOption},
    {"unlockPictureDescription", (void*)&onPicture<"unlockPictureDescription">},
    {"REALDrawPicturePrimitive", (void*)&drawPicture},
    {"RuntimeGraphicsDrawLine", (void*)&drawLine},
    {"RuntimeGraphicsDrawString", (void*)&drawString},
    {"REALGraphicsDC", (void*)&graphicsDC},
    {"GetControlBounds", (void*)&controlBounds},
    {"REALGetControlGraphics", (void*)&controlGraphics},
    {"getControlWindow", (void*)&controlWindow},
    {"GetTabPanelVisible", (void*)&tabPanelVisible},
    {"GetEventInstance", (void*)&eventInstance},
    {"newMemoryBlock", (void*)&newMemoryBlock},
    {"memoryBlockGetPtr", (void*)&memoryBlockPtr},
    {"memoryBlockGetSize", (void*)&memoryBlockSize},
    {"PtrToMemoryBlock", (void*)&ptrToMemoryBlock},
};

}  // namespace
}  // namespace sim
