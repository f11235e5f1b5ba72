#include <rbplugin/exceptions.h>

#include <rbplugin/strings.h>
#include "helpers/text_bytes.h"
#include <rbplugin/wrappers.h>

void RaiseException(const char* className, const char* message) {
  REALobjectStruct* exception = REALnewInstance(className);
  // The message's bytes go over as they are, labelled ASCII whatever they hold.
  REALstringStruct* text = message ? REALBuildUnicodeString(message, rb::measureText(message), kEncodingASCII) : nullptr;
  REALRaiseException(exception);
  // The host's raise returns to its caller: the message is set on the raised object afterwards.
  REALSetPropValue(exception, "Message", text);
  if (text != nullptr) REALUnlockString(text);
}

void RaiseOutOfMemoryException(const char* message) { RaiseException("OutOfMemoryException", message); }
void RaiseNilObjectException(const char* message) { RaiseException("NilObjectException", message); }
void RaiseOutOfBoundsException(const char* message) { RaiseException("OutOfBoundsException", message); }
void RaiseRuntimeException(const char* message) { RaiseException("RuntimeException", message); }
