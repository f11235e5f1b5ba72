// The example's functions and records that the guide's plug-in blocks name, declared only:
// a block is compiled, not linked.
#include <rb_plugin.h>

REALstringStruct* Repeat(REALobjectStruct* self, REALstringStruct* text, long times);
REALstringStruct* Scale(REALobjectStruct* self);
double CelsiusOf(double fahrenheit);
unsigned char Same(REALobjectStruct* self, REALobjectStruct* other);
extern REALclassDefinition myClass;
extern REALmethodDefinition myGlobalMethod;
