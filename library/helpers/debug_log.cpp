/*
 * Writes a host string as one UTF-8 line to standard error.
 */
#include <rbplugin/debug_log.h>

#include <stdio.h>

#include <rbplugin/strings.h>
#include <rbplugin/wrappers.h>

void DebugLog(REALstringStruct* string) {
  REALstringStruct* utf8 = REALConvertStringFast(string, kEncodingUTF8);
  const char* text = utf8 ? reinterpret_cast<const char*>(rb::textOf(utf8)) : "";
  fprintf(stderr, "%s\n", text);
  fflush(stderr);
  // Conversion added this lock, even on the caller's own handle.
  if (utf8 != nullptr) REALUnlockString(utf8);
}
