// One plug-in with a method for every kind of value a method takes: the classes of arrays.cpp (an
// array of each element type), encodings.cpp (text that branches on its encoding), blocks.cpp
// (memory blocks) and sketch.cpp (a class of its own and an extension of Graphics), registered
// together, so that one check and one fuzz run cover them all. Built clean, and with the fault
// planted in each of them (every_value_faults): an element read one past an array's end, a copy of
// a Windows-1252 text never given back, a crash behind a marked block, and one behind a Graphics
// call.
#include <rb_plugin.h>

void registerArrays();
void registerEncodings();
void registerBlocks();
void registerSketch();

void PluginEntry() {
  registerArrays();
  registerEncodings();
  registerBlocks();
  registerSketch();
}
