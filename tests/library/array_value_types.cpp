// Calls of the array families, one per compile: WRONG_CALL names a value type the interface does
// not have and must not compile; without it the file holds only calls that must.
#include <rbplugin/wrappers.h>

void callsOfTheArrayFamilies(REALarrayStruct* array) {
  double real = 1.5;
  float single = 1.5f;
  unsigned char boolean = 1;
  bool flag = true;
  long integer = 0;
  REALSetArrayValue(array, 0, real);
  REALSetArrayValue(array, 0, integer);
  REALInsertArrayValue(array, 0, single);
  REALGetArrayValue(array, 0, &single);
  REALGetArrayValue(array, 0, &boolean);
#ifdef WRONG_CALL
  WRONG_CALL;
#endif
  (void)flag;
}
